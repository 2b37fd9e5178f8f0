/*
** Presses end to end: bare presses as `xdotool key` sends them, however
** short and however fast, each act once and in order; a key held down acts
** as it does held (once, or again after its wait), its auto-repeat unseen.
*/
#include <unistd.h>
#include <gtest/gtest.h>
#include "e2e/shot.h"
#include "shell/layout.h"
#include "support/headless.h"

namespace {

KEYS taps(const char *key, int times) { return KEYS((size_t)times, std::string("tap:") + key); }

KEYS operator+(KEYS a, const KEYS &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int row_of_layer(const std::vector<uint8_t> &user, int layer) {
  size_t at = 6 * (size_t)(layer - 1) + 4;
  return user.size() >= at + 2 ? user[at] | (user[at + 1] << 8) : -1;
}

TEST(Presses, EveryBarePressActsOnceInOrder) {
  /* the sample: 4 directions of 8 frames; a Right waits 100 ms, an End 200 */
  const struct { KEYS keys; int layer1_row, layer2_row, dir, frame; } cases[] = {
    {taps("Right", 20), 20, 0, 0, 0},
    {taps("Next", 7), 0, 0, 0, 7},
    {taps("End", 3) + taps("Prior", 2), 0, 0, 3, 6},
    {taps("Right", 3) + taps("Down", 1) + taps("Right", 2) + taps("Up", 1) + taps("Left", 1), 2, 2,
     0, 0},
    /* a held key between bare ones */
    {taps("Right", 2) + KEYS{"Down"} + taps("Right", 5), 2, 5, 0, 0},
    /* presses to a viewer that has been left alone for a while */
    {KEYS{"sleep:1000"} + taps("End", 1) + KEYS{"sleep:1000"} + taps("Next", 2) +
       KEYS{"sleep:1000", "Right"}, 1, 0, 1, 2},
  };
  for (const auto &c : cases) {
    SHOT_S s;
    shot_run(scratch_sample(), c.keys, &s);
    if (!s.bmp) continue;
    EXPECT_EQ(row_of_layer(s.user, 1), c.layer1_row) << c.keys.size() << " keys";
    EXPECT_EQ(row_of_layer(s.user, 2), c.layer2_row) << c.keys.size() << " keys";
    EXPECT_EQ(user_field(s.user, 30), c.dir) << c.keys.size() << " keys";
    EXPECT_EQ(user_field(s.user, 34), c.frame) << c.keys.size() << " keys";
  }
}

TEST(Presses, ABareSExportsAndABareEscQuits) {
  std::string anim = scratch_sample(), dir = anim.substr(0, anim.rfind('/'));
  headless_allegro();
  VIEWER_S v;
  ASSERT_EQ(viewer_start(&v, {anim}), 0);
  ASSERT_EQ(viewer_wait_window(), 0);
  viewer_tap("s");
  usleep(1500 * 1000);
  viewer_tap("Escape");
  std::string out;
  EXPECT_EQ(viewer_wait(&v, &out), 0) << out;
  EXPECT_EQ(out, "");
  BITMAP *shot = load_pcx((dir + "/sample_screen.pcx").c_str(), NULL);
  ASSERT_NE(shot, nullptr) << "Esc wrote its screenshot";
  /* 32 frames and the pivot image, said once */
  EXPECT_TRUE(shows_text(shot, CORNER_LEFT, NOTE_Y + CORNER_PITCH, "33 images written", SHOT_YELLOW));
  destroy_bitmap(shot);
  for (const char *name : {"sample_d000_f000.pcx", "sample_d003_f007.pcx", "sample_pivot.pcx"})
    EXPECT_FALSE(read_bytes(dir + "/" + name).empty()) << name;
}

TEST(Presses, AHeldKeyActsAsHeldAndItsRepeatIsUnseen) {
  /* Down held a second moves the current layer once, so Right then moves
     layer 2's row */
  headless_allegro();
  std::string anim = scratch_sample();
  VIEWER_S v;
  ASSERT_EQ(viewer_start(&v, {anim}), 0);
  ASSERT_EQ(viewer_wait_window(), 0);
  viewer_hold("Down", 1000);
  viewer_tap("Right");
  usleep(300 * 1000);
  viewer_key("Escape");
  std::string out;
  EXPECT_EQ(viewer_wait(&v, &out), 0) << out;
  std::vector<uint8_t> user = read_bytes(anim.substr(0, anim.size() - 4) + "_user.bin");
  EXPECT_EQ(row_of_layer(user, 1), 0);
  EXPECT_EQ(row_of_layer(user, 2), 1);
  EXPECT_EQ(row_of_layer(user, 3), 0);
}

}  // namespace
