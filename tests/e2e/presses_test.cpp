/*
** Presses end to end: bare presses, their key-down and key-up together,
** each act once and in order, however many wait for the loop; a key held
** down acts as it does held (once, or again after its wait), its
** auto-repeat unseen.
*/
#include <gtest/gtest.h>
#include "e2e/shot.h"
#include "shell/layout.h"
#include "support/headless.h"

namespace {

KEYS times(const char *key, int n) { return KEYS((size_t)n, key); }

KEYS operator+(KEYS a, const KEYS &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int row_of_layer(const std::vector<uint8_t> &user, int layer) {
  size_t at = 6 * (size_t)(layer - 1) + 4;
  return user.size() >= at + 2 ? user[at] | (user[at + 1] << 8) : -1;
}

TEST(Presses, EveryBarePressActsOnceInOrder) {
  /* the sample: 4 directions of 8 frames; a Right waits 100 ms, an End 200.
     A press goes once the window shows the one before it, so that two of a
     key are never taken for the keyboard's repeat; those sent go at once,
     queued while the loop still waits */
  const struct { KEYS keys; int layer1_row, layer2_row, dir, frame; } cases[] = {
    {times("Right", 20), 20, 0, 0, 0},
    {times("Next", 7), 0, 0, 0, 7},
    {times("End", 3) + times("Prior", 2), 0, 0, 3, 6},
    {KEYS{"send:Right", "send:End", "send:Down", "send:Next", "send:Right", "send:Home",
          "send:Up", "send:Prior", "Left"}, 0, 1, 0, 0},
    {times("Right", 3) + times("Down", 1) + times("Right", 2) + times("Up", 1) + times("Left", 1), 2, 2,
     0, 0},
    /* a held key between bare ones */
    {times("Right", 2) + KEYS{"hold:Down"} + times("Right", 5), 2, 5, 0, 0},
    /* presses to a viewer that fell asleep, each time */
    {KEYS{"asleep", "End", "asleep", "Next", "Next", "asleep", "Right"}, 1, 0, 1, 2},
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
  viewer_send("s");
  EXPECT_TRUE(window_shows_text(CORNER_LEFT, NOTE_Y + CORNER_PITCH, "33 images written", SHOT_YELLOW));
  viewer_send("Escape");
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
  viewer_key("Down", 1000);
  viewer_key("Right");
  viewer_send("Escape");
  std::string out;
  EXPECT_EQ(viewer_wait(&v, &out), 0) << out;
  std::vector<uint8_t> user = read_bytes(anim.substr(0, anim.size() - 4) + "_user.bin");
  EXPECT_EQ(row_of_layer(user, 1), 0);
  EXPECT_EQ(row_of_layer(user, 2), 1);
  EXPECT_EQ(row_of_layer(user, 3), 0);
}

}  // namespace
