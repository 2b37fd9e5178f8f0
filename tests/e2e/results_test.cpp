/*
** What S, N and B came to shows on the screen as soon as it is known,
** with no further key to bring it there.
*/
#include <gtest/gtest.h>
#include "e2e/shot.h"
#include "shell/layout.h"
#include "support/headless.h"

namespace {

TEST(ResultsOnScreen, ShowWithoutAnotherKey) {
  headless_allegro();
  std::string anim = scratch_sample();
  VIEWER_S v;
  ASSERT_EQ(viewer_start(&v, {anim}), 0);
  ASSERT_EQ(viewer_wait_window(), 0);
  viewer_key("s");
  EXPECT_TRUE(window_shows_text(CORNER_LEFT, NOTE_Y + CORNER_PITCH, "33 images written", SHOT_YELLOW));
  viewer_key("n");
  EXPECT_TRUE(window_shows_text(CORNER_LEFT, NOTE_Y + CORNER_PITCH, "no other animation in this folder",
                                SHOT_YELLOW));
  viewer_send("Escape");
  std::string out;
  EXPECT_EQ(viewer_wait(&v, &out), 0) << out;
}

}  // namespace
