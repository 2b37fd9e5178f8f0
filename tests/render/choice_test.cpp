/*
** The frames --dir and --frame choose, walked by render_next_chosen, held
** against a plain loop over every direction and frame: directions without
** frames before, between and after the others, --dir naming an empty one,
** --frame past some directions' ends.
*/
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "render/render_steps.h"
#include "support/headless.h"

namespace {

typedef std::vector<std::pair<int, int>> PAIRS;

/* An animation of only its directions' frame counts: all the walk looks at. */
struct COUNTS_S {
  std::vector<BAM_DIR_S> dirs;
  BAM_ANIM_S anim;
  BAM_ANIMATION_S bam;
  explicit COUNTS_S(const std::vector<int> &counts) : anim(), bam() {
    for (int n : counts) {
      BAM_DIR_S d = {};
      d.frame_count = n;
      dirs.push_back(d);
    }
    anim.dir_count = (int)dirs.size();
    anim.dirs = dirs.data();
    bam.anim = &anim;
  }
};

/* The oracle: every (direction, frame) in order, kept when both are chosen. */
PAIRS plain_walk(const std::vector<int> &counts, int dir, int frame) {
  PAIRS out;
  for (int d = 0; d < (int)counts.size(); d++)
    for (int f = 0; f < counts[(size_t)d]; f++)
      if ((dir < 0 || dir == d) && (frame < 0 || frame == f)) out.push_back({d, f});
  return out;
}

TEST(RenderChoice, WalkAndChecksAgainstAPlainLoop) {
  const std::vector<std::vector<int>> animations = {
      {2, 0, 3, 0, 1}, {0, 0, 4}, {3, 0, 0}, {0, 0}, {1}, {5, 1, 5}};
  for (const std::vector<int> &counts : animations) {
    COUNTS_S a(counts);
    for (int dir = -1; dir < (int)counts.size(); dir++)
      for (int frame = -1; frame <= 5; frame++) {
        SCOPED_TRACE("direction " + std::to_string(dir) + " frame " + std::to_string(frame) +
                     " of " + std::to_string(counts.size()) + " directions");
        RENDER_OPTS_S opts = RENDER_OPTS_S();
        opts.dir = dir;
        opts.frame = frame;
        PAIRS walked;
        for (int d = 0, f = -1; render_next_chosen(&a.bam, &opts, &d, &f) == 0;) walked.push_back({d, f});
        PAIRS want = plain_walk(counts, dir, frame);
        EXPECT_EQ(walked, want);
        int any_frames = !plain_walk(counts, dir, -1).empty();
        EXPECT_EQ(render_frames_chosen(&a.anim, &opts), any_frames);
        for (int d = 0; d < (int)counts.size(); d++)
          EXPECT_EQ(render_dir_chosen(&opts, d), dir < 0 || dir == d) << d;
        EXPECT_EQ(render_all_chosen(&opts), dir < 0 && frame < 0);
        /* the check refuses exactly the choices with nothing to walk */
        int status = -1;
        std::string lines = capture_messages([&] { status = render_check_choice(&a.anim, &opts); });
        int has = frame < 0 || !want.empty();
        EXPECT_EQ(status, has ? RENDER_OK : RENDER_FAILED) << lines;
        EXPECT_EQ(lines, has ? "" : "no frame " + std::to_string(frame) + " there\n");
      }
  }
}

TEST(RenderChoice, DirectionPastTheLastIsRefused) {
  COUNTS_S a({2, 0});
  RENDER_OPTS_S opts = RENDER_OPTS_S();
  opts.dir = 2;
  opts.frame = -1;
  int status = -1;
  std::string lines = capture_messages([&] { status = render_check_choice(&a.anim, &opts); });
  EXPECT_EQ(status, RENDER_FAILED);
  EXPECT_EQ(lines, "no direction 2 (the animation has 2)\n");
  PAIRS walked;
  for (int d = 0, f = -1; render_next_chosen(&a.bam, &opts, &d, &f) == 0;) walked.push_back({d, f});
  EXPECT_TRUE(walked.empty());
}

}  // namespace
