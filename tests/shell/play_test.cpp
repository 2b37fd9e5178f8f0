/*
** Playback's clock: the frame a given time names, across rate changes,
** the end of the direction and a pause.
*/
#include <gtest/gtest.h>
#include "shell/play_steps.h"
#include "shell/shell.h"

namespace {

/* One step of a session: at time `at`, do `what`, then expect `frame`. */
enum { SHOW, TOGGLE, FASTER, SLOWER };
struct Step { int64_t at; int what; int frame; };

/* The frame the view holds is carried from step to step, as the loop does. */
void run(const std::vector<Step> &steps, int count, int start_frame) {
  PLAY_S p;
  play_init(&p);
  int frame = start_frame;
  for (const Step &s : steps) {
    if (s.what == TOGGLE) play_toggle(&p, s.at, frame);
    if (s.what == FASTER) play_step_rate(&p, 1, s.at, frame);
    if (s.what == SLOWER) play_step_rate(&p, -1, s.at, frame);
    frame = play_frame(&p, s.at, frame, count);
    EXPECT_EQ(frame, s.frame) << "at " << s.at << " ms";
  }
}

TEST(Play, FrameFollowsTheClockAt15) {
  /* 15 fps: frame k from k * 66.7 ms; the loop's pace plays no part */
  run({{1000, TOGGLE, 0}, {1066, SHOW, 0}, {1067, SHOW, 1}, {1134, SHOW, 2},
       {1500, SHOW, 7}, {1533, SHOW, 7}, {1534, SHOW, 8}},
      20, 0);
}

TEST(Play, WrapsAtTheEndOfTheDirection) {
  /* 4 frames from frame 2: 3, then 0, 1 ...; a long gap skips whole loops */
  run({{0, TOGGLE, 2}, {67, SHOW, 3}, {134, SHOW, 0}, {200, SHOW, 1},
       {10000 + 0, SHOW, (2 + 150) % 4}},
      4, 2);
}

TEST(Play, PauseHoldsTheFrameAndPlayResumesFromIt) {
  run({{0, TOGGLE, 0}, {200, SHOW, 3}, {210, TOGGLE, 3}, {5000, SHOW, 3},
       {6000, TOGGLE, 3}, {6066, SHOW, 3}, {6067, SHOW, 4}},
      10, 0);
}

TEST(Play, RateChangeKeepsTheFrameShown) {
  /* 15 -> 20 at 1000 ms on frame 14: one frame every 50 ms from there;
     back to 15 at 1100 on frame 16 */
  run({{0, TOGGLE, 0}, {999, SHOW, 14}, {1000, FASTER, 14}, {1049, SHOW, 14},
       {1050, SHOW, 15}, {1100, SHOW, 16}, {1100, SLOWER, 16}, {1166, SHOW, 16},
       {1167, SHOW, 17}},
      100, 0);
}

TEST(Play, RatesStepOneAtATimeAndStopAtTheEnds) {
  PLAY_S p;
  play_init(&p);
  EXPECT_EQ(p.fps, 15);
  const int up[] = {20, 30, 60, 60};
  for (int want : up) EXPECT_EQ(play_step_rate(&p, 1, 0, 0), want);
  const int down[] = {30, 20, 15, 10, 5, 2, 1, 1};
  for (int want : down) EXPECT_EQ(play_step_rate(&p, -1, 0, 0), want);
}

TEST(Play, PausedOrEmptyShowsTheFrameGiven) {
  PLAY_S p;
  play_init(&p);
  EXPECT_EQ(play_frame(&p, 5000, 3, 8), 3);
  EXPECT_EQ(play_wait_ms(&p, 5000), -1);
  play_toggle(&p, 0, 0);
  EXPECT_EQ(play_frame(&p, 5000, 0, 0), 0) << "a direction without frames";
  /* the wait ends where the next frame starts */
  EXPECT_EQ(play_wait_ms(&p, 0), 67);
  EXPECT_EQ(play_wait_ms(&p, 66), 1);
  EXPECT_EQ(play_wait_ms(&p, 67), 67);
}

}  // namespace
