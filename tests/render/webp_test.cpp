/*
** kav_render --format webp, read back with libwebp's demuxer and decoder:
** at every moment of the animation the canvas is the PNG frame of that
** moment, alpha included; round(1000 / fps) ms a frame, looping for ever
** (one picture all along: a still image).
** The translucent shadow: entry 1 as (0, 0, 0, 128) in PNG and WebP only.
*/
#include <stdlib.h>
#include "render_support.h"
#include "render/render.h"

namespace {

/* Every WebP of `stem` in webp_dir against the PNG frames of png_dir: frame
   f of direction d is on the canvas from f * ms to (f + 1) * ms. */
void check_against_png(const std::string &webp_dir, const std::string &png_dir,
                       const std::string &stem, const std::vector<int> &frame_counts, int ms,
                       int scale) {
  for (size_t d = 0; d < frame_counts.size(); d++) {
    char name[512];
    snprintf(name, sizeof name, "%s_d%03zu.webp", stem.c_str(), d);
    if (frame_counts[d] == 0) {
      EXPECT_FALSE(file_exists(webp_dir + "/" + name)) << name;
      continue;
    }
    WEBP_S w = read_webp(webp_dir + "/" + name);
    ASSERT_TRUE(w.ok) << name;
    std::vector<uint8_t> bytes = read_bytes(webp_dir + "/" + name);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WEBP") << name;
    ASSERT_FALSE(w.ends.empty()) << name;
    /* libwebp stores an animation of one picture (frames all alike) as a
       still image: no loop, no time */
    int still = w.frames.size() == 1 && w.ends[0] == 0;
    if (!still) {
      EXPECT_EQ(w.loops, 0) << name << ": for ever";
      EXPECT_EQ(w.ends.back(), frame_counts[d] * ms) << name;
    }
    for (int f = 0, k = 0; f < frame_counts[d]; f++) {
      while (!still && k < (int)w.ends.size() && w.ends[k] <= f * ms) k++;
      ASSERT_LT(k, (int)w.ends.size()) << name << " frame " << f;
      char frame_name[512];
      snprintf(frame_name, sizeof frame_name, "%s_d%03zu_f%03d.png", stem.c_str(), d, f);
      PNG_S png = read_png_rgba(png_dir + "/" + frame_name);
      if (!png.ok) {  /* a frame without a picture: the clear canvas only */
        for (int y = 0; y < w.h; y++)
          for (int x = 0; x < w.w; x++) ASSERT_EQ(w.at(k, x, y), 0u) << frame_name;
        continue;
      }
      ASSERT_EQ(w.w, png.w * scale) << frame_name;
      ASSERT_EQ(w.h, png.h * scale) << frame_name;
      for (int y = 0; y < w.h; y++)
        for (int x = 0; x < w.w; x++)
          ASSERT_EQ(w.at(k, x, y), png_seen(png, x / scale, y / scale))
              << frame_name << " " << x << "," << y;
    }
  }
}

TEST(RenderWebp, SampleFramesAreThePngFrames) {
  std::string dir = scratch_dir();
  std::vector<std::string> rows = {"--layer", "1=17", "--layer", "3=56", "--off", "4"};
  std::vector<std::string> png = {SAMPLE_PATH, "--out", dir + "/png"};
  std::vector<std::string> webp = {SAMPLE_PATH, "--out", dir + "/webp", "--format", "webp"};
  png.insert(png.end(), rows.begin(), rows.end());
  webp.insert(webp.end(), rows.begin(), rows.end());
  ASSERT_EQ(render(png).status, 0);
  RUN_RESULT_S r = render(webp);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  check_against_png(dir + "/webp", dir + "/png", "sample", {8, 8, 8, 8}, 67, 1);

  webp = {SAMPLE_PATH, "--out", dir + "/slow", "--format", "webp", "--fps", "40", "--scale", "3",
          "--dir", "2"};
  webp.insert(webp.end(), rows.begin(), rows.end());
  ASSERT_EQ(render(webp).status, 0);
  EXPECT_EQ(names_in(dir + "/slow"), std::vector<std::string>{"sample_d002.webp"});
  check_against_png(dir + "/slow", dir + "/png", "sample", {0, 0, 8}, 25, 3);
}

TEST(RenderWebp, DurationIsMillisecondsRounded) {
  const struct { int fps, ms; } cases[] = {{1, 1000}, {3, 333}, {6, 167}, {7, 143}, {15, 67},
                                           {40, 25}, {48, 21}, {50, 20}};
  for (const auto &c : cases) EXPECT_EQ(render_webp_duration(c.fps), c.ms) << c.fps;
}

/* A frame without a picture is a clear frame; the directions of no frames
   write no file and are told in one line, in the format's word. */
TEST(RenderWebp, EmptyFramesAndDirections) {
  std::string dir = scratch_dir();
  BAMW_S b = layered_fixture(1);
  b.cycles.insert(b.cycles.begin() + 1, {0, 0});
  b.cycles.push_back({0, 0});  /* directions 1, 3 and 4 are empty */
  write_bytes(dir + "/walk.bam", bamw_build(b));
  ASSERT_EQ(render({dir + "/walk.bam", "--out", dir + "/png"}).status, 0);
  const struct { const char *format, *line; } cases[] = {
      {"webp", "kav_render: directions 1, 3 and 4 have no frames; no WebP written for them\n"},
      {"gif", "kav_render: directions 1, 3 and 4 have no frames; no GIF written for them\n"},
  };
  for (const auto &c : cases) {
    RUN_RESULT_S r = render({dir + "/walk.bam", "--out", dir + "/" + c.format, "--format", c.format,
                             "--fps", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.line);
  }
  EXPECT_EQ(names_in(dir + "/webp"), (std::vector<std::string>{"walk_d000.webp", "walk_d002.webp"}));
  check_against_png(dir + "/webp", dir + "/png", "walk", {2, 0, 3, 0, 0}, 1000, 1);
  RUN_RESULT_S r = render({dir + "/walk.bam", "--out", dir + "/two", "--format", "webp", "--dir", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "kav_render: direction 3 has no frames; no WebP written for it\n");
}

/* The layered fixture draws entry 1 in its first picture, at the pixel
   (0, 0) of the picture. */
TEST(RenderWebp, TranslucentShadowIsEntryOneOnly) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/walk.bam", bamw_build(layered_fixture(0)));
  BAMW_S green = layered_fixture(0);  /* entry 1 clear: no shadow to draw */
  green.pal[1][0] = 0, green.pal[1][1] = 255, green.pal[1][2] = 0;
  write_bytes(dir + "/green.bam", bamw_build(green));
  for (const char *stem : {"walk", "green"}) {
    std::string in = dir + "/" + stem + ".bam", base = dir + "/" + stem;
    for (const char *shadow : {"opaque", "translucent"})
      for (const char *format : {"png", "webp"}) {
        RUN_RESULT_S r = render({in, "--out", base + "/" + shadow + "_" + format, "--format",
                                 format, "--shadow", shadow, "--dir", "0"});
        ASSERT_EQ(r.status, 0) << r.err;
      }
    check_against_png(base + "/translucent_webp", base + "/translucent_png", stem, {2}, 67, 1);
    check_against_png(base + "/opaque_webp", base + "/opaque_png", stem, {2}, 67, 1);
    /* every pixel as it is opaque, but entry 1's */
    PNG_S opaque = read_png_rgba(base + "/opaque_png/" + stem + "_d000_f000.png");
    PNG_S shadowed = read_png_rgba(base + "/translucent_png/" + stem + "_d000_f000.png");
    ASSERT_TRUE(opaque.ok && shadowed.ok);
    int changed = 0;
    for (int y = 0; y < opaque.h; y++)
      for (int x = 0; x < opaque.w; x++) {
        if (opaque.at(x, y) == shadowed.at(x, y)) continue;
        changed++;
        EXPECT_EQ(shadowed.at(x, y), 0x00000080u) << stem << " " << x << "," << y;
        EXPECT_EQ(opaque.at(x, y) & 255, 255u);
      }
    EXPECT_EQ(changed, strcmp(stem, "walk") == 0 ? 1 : 0) << stem;
  }
}

std::vector<int> frame_counts(const std::string &path) {
  headless_allegro();
  int32_t size = 0;
  unsigned char *buf = read_file_in_mem(path.c_str(), &size);
  BAM_ANIMATION_S *bam = buf ? decode_bam(buf, size) : nullptr;
  std::vector<int> counts;
  for (int d = 0; bam && d < bam->anim->dir_count; d++) counts.push_back(bam->anim->dirs[d].frame_count);
  free_bam(bam);
  free(buf);
  return counts;
}

/* Every WebP of every corpus animation is its PNG frames, scaled and not. */
TEST(RenderWebp, CorpusEveryDirection) {
  std::string corpus = KAV_CORPUS;
  std::vector<std::string> files;
  for (const std::string &name : bams_in(corpus)) files.push_back(corpus + "/" + name);
  if (files.empty()) GTEST_SKIP() << "no corpus beside the project";
  std::string dir = scratch_dir();
  std::vector<std::string> png = {"--out", dir + "/png", "--layer", "2=12", "--shadow", "translucent"};
  std::vector<std::string> webp = {"--out", dir + "/webp", "--layer", "2=12", "--shadow",
                                   "translucent", "--format", "webp"};
  png.insert(png.end(), files.begin(), files.end());
  webp.insert(webp.end(), files.begin(), files.end());
  RUN_RESULT_S p = render(png), w = render(webp);
  EXPECT_EQ(p.status, w.status) << p.err << w.err;
  int checked = 0;
  for (const std::string &path : files) {
    std::vector<int> counts = frame_counts(path);
    std::string stem = path.substr(corpus.size() + 1, path.size() - corpus.size() - 5);
    check_against_png(dir + "/webp", dir + "/png", stem, counts, 67, 1);
    for (int n : counts) checked += n > 0;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace

namespace {

/* The outside world's faults: what is printed, the status, the files left. */
TEST(RenderWebp, FaultRows) {
  std::string dir = scratch_dir();
  BAMW_S wide = bamw_new();  /* a box 2048 wide: 16384 at --scale 8, one more than a WebP holds */
  bamw_add_entry(&wide, 1, 1, 0, 0, BYTES{1}, 1);
  bamw_add_entry(&wide, 1, 1, -2047, 0, BYTES{2}, 1);
  bamw_add_cycle(&wide, {0, 1});
  write_bytes(dir + "/wide.bam", bamw_build(wide));
  ASSERT_EQ(test_make_folders(dir + "/taken/index.html"), 0);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::vector<std::string> left;  /* in the output folder */
  } rows[] = {
      {{dir + "/wide.bam", "--format", "webp", "--scale", "8", "--out", dir + "/wide"}, 1,
       "kav_render: can't write " + dir + "/wide/wide_d000.webp : a WebP is at most 16383 pixels "
       "a side, this one would be 16384 x 8\nkav_render: 0 of 1 images written\n", {}},
      {{SAMPLE_PATH, "--format", "webp", "--dir", "1", "--gallery", "--out", dir + "/taken"}, 2,
       "kav_render: the gallery page would be " + dir + "/taken/index.html, which is a folder\n",
       {"index.html"}},
  };
  for (const auto &r : rows) {
    RUN_RESULT_S got = render(r.args);
    EXPECT_EQ(got.status, r.status) << got.err;
    EXPECT_EQ(got.err, r.err);
    std::string out = r.args[r.args.size() - 1];
    EXPECT_EQ(names_in(out), r.left) << out;
    if (r.left == std::vector<std::string>{"index.html"}) {
      EXPECT_TRUE(names_in(out + "/index.html").empty()) << "the folder in its place is left alone";
    }
  }
}

}  // namespace
