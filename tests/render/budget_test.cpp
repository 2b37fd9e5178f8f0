/*
** The memory a file's largest image takes to make, by format, held
** against the picture budget before any image is made: at the budget and
** one byte under it, enlarged, as a sheet or a swatch grid, and as a share
** of the batch's jobs. Where the canvas cannot be made or the format
** cannot hold the size, the writers' own lines speak instead.
*/
#include <allegro.h>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "render/render_steps.h"
#include "support/headless.h"

namespace {

const std::string LINE = "the animation's box is ";

TEST(RenderBudget, LargestImageInsideThePictureBudget) {
  headless_allegro();
  const struct {
    const char *what;
    int format, w, h, frames, scale, sheet, swatches, files, jobs;
    int64_t budget;
    std::string line;  /* "": taken */
  } rows[] = {
      /* PNG: the canvas, and 3 bytes a pixel of the image */
      {"png at the budget", RENDER_PNG, 1000, 1000, 2, 1, 0, 0, 1, 1, 4000000, ""},
      {"png a byte under", RENDER_PNG, 1000, 1000, 2, 1, 0, 0, 1, 1, 3999999,
       LINE + "1000 x 1000 pixels: its PNG images take about 4 MiB each to make, over the 3 MiB "
              "of memory there is for one file\n"},
      {"pcx at the budget", RENDER_PCX, 1000, 1000, 2, 1, 0, 0, 1, 1, 5000000, ""},
      {"gif a byte under", RENDER_GIF, 1000, 1000, 2, 1, 0, 0, 1, 1, 5999999,
       LINE + "1000 x 1000 pixels: its GIF images take about 6 MiB each to make, over the 5 MiB "
              "of memory there is for one file\n"},
      /* WebP: 17 bytes a pixel of the enlarged image */
      {"webp enlarged at the budget", RENDER_WEBP, 1000, 1000, 2, 2, 0, 0, 1, 1, 69000000, ""},
      {"webp enlarged under", RENDER_WEBP, 1000, 1000, 2, 2, 0, 0, 1, 1, 64 << 20,
       LINE + "1000 x 1000 pixels: its WebP images take about 66 MiB each to make, over the 64 MiB "
              "of memory there is for one file\n"},
      /* the sheet of two frames side by side */
      {"sheet a byte under", RENDER_PNG, 1000, 1000, 2, 1, 1, 0, 1, 1, 7999999,
       LINE + "1000 x 1000 pixels: its PNG images take about 8 MiB each to make, over the 7 MiB "
              "of memory there is for one file\n"},
      /* 20 rows of 100 x 112 cells, 10 a line: 1022 x 230 true-colour pixels */
      {"swatch grid at the budget", RENDER_PNG, 100, 100, 2, 1, 0, 1, 1, 1, 2830720, ""},
      {"swatch grid a byte under", RENDER_PNG, 100, 100, 2, 1, 0, 1, 1, 1, 2830719,
       LINE + "100 x 100 pixels: its PNG images take about 3 MiB each to make, over the 2 MiB "
              "of memory there is for one file\n"},
      /* a child's share of the batch's memory */
      {"four jobs", RENDER_PNG, 1000, 1000, 2, 1, 0, 0, 9, 4, 3999999,
       LINE + "1000 x 1000 pixels: its PNG images take about 4 MiB each to make, over the 3 MiB "
              "of memory there is for each of 4 files at once\n"},
      {"more jobs than files", RENDER_PNG, 1000, 1000, 2, 1, 0, 0, 2, 8, 3999999,
       LINE + "1000 x 1000 pixels: its PNG images take about 4 MiB each to make, over the 3 MiB "
              "of memory there is for each of 2 files at once\n"},
      /* others speak: no canvas, a WebP wider than it may be */
      {"no canvas", RENDER_PNG, 1000, 1000, 2, 1, 0, 0, 1, 1, 999999, ""},
      {"webp too wide", RENDER_WEBP, 16384, 1, 2, 1, 0, 0, 1, 1, 100000, ""},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    BYTES bytes = bamw_dots_box(r.w, r.h, r.frames);
    RENDER_OPTS_S opts = RENDER_OPTS_S();
    opts.dir = opts.frame = -1;
    opts.format = r.format;
    opts.scale = r.scale;
    opts.sheet = r.sheet;
    opts.swatches = r.swatches;
    opts.files.assign((size_t)r.files, "a.bam");
    opts.jobs = r.jobs;
    opts.max_pixels = (int64_t)1 << 40;
    RENDER_RUN_S *run = new RENDER_RUN_S();
    run->opts = &opts;
    run->anim.bam = decode_bam(bytes.data(), (int32_t)bytes.size());
    ASSERT_NE(run->anim.bam, nullptr);
    run->pal32 = create_bitmap_ex(32, 32, 20);  /* a library of 20 rows */
    bam_set_picture_budget(r.budget);
    int status = RENDER_OK;
    std::string said = capture_messages([&] { status = render_check_pixels(run); });
    bam_set_picture_budget(0);
    EXPECT_EQ(said, r.line);
    EXPECT_EQ(status, r.line.empty() ? RENDER_OK : RENDER_FAILED);
    destroy_bitmap(run->pal32);
    free_bam(run->anim.bam);
    delete run;
  }
}

}  // namespace
