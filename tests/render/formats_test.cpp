/*
** What every image format of kav_render does alike: an animation with no
** frames to draw writes nothing, says so in the format's word and
** succeeds; a direction of one picture is a still WebP (one GIF image) at
** every scale, its picture the PNG frame's.
*/
#include <strings.h>
#include "render_support.h"

namespace {

const char *const FORMATS[][2] = {{"png", "PNG"}, {"pcx", "PCX"}, {"gif", "GIF"}, {"webp", "WebP"}};

/* Small animations with nothing to draw, and the corpus's numtest.bam
   (one direction of no frames) when it is there: the same status, the
   same line and no file in each format. */
TEST(RenderFormats, NoFramesIsNoFailure) {
  std::string dir = scratch_dir();
  BAMW_S one = bamw_new();  /* a frame entry that no frame shows */
  bamw_add_entry(&one, 2, 2, 0, 0, BYTES{1, 2, 3, 4}, 1);
  one.cycles.push_back({0, 0});
  BAMW_S three = one;
  three.cycles.push_back({0, 0});
  three.cycles.push_back({0, 0});
  BAMW_S none = bamw_new();  /* the entry, and no cycle */
  bamw_add_entry(&none, 2, 2, 0, 0, BYTES{1, 2, 3, 4}, 1);
  write_bytes(dir + "/one.bam", bamw_build(one));
  write_bytes(dir + "/three.bam", bamw_build(three));
  write_bytes(dir + "/none.bam", bamw_build(none));
  const struct {
    std::string file;
    std::vector<std::string> more;
    const char *line;  /* %s: the format's word */
  } rows[] = {
      {dir + "/one.bam", {}, "direction 0 has no frames; no %s written for it"},
      {dir + "/three.bam", {}, "directions 0, 1 and 2 have no frames; no %s written for them"},
      {dir + "/three.bam", {"--dir", "1"}, "direction 1 has no frames; no %s written for it"},
      {dir + "/none.bam", {}, "the animation has no directions; no %s written"},
      {KAV_CORPUS "/numtest.bam", {}, "direction 0 has no frames; no %s written for it"},
  };
  int n = 0;
  for (const auto &row : rows) {
    if (!file_exists(row.file)) continue;  /* the corpus is not beside the project */
    for (const auto &format : FORMATS) {
      std::string out = dir + "/out" + std::to_string(n++);
      std::vector<std::string> args = {row.file, "--format", format[0], "--out", out};
      args.insert(args.end(), row.more.begin(), row.more.end());
      RUN_RESULT_S r = render(args);
      char line[256];
      snprintf(line, sizeof line, row.line, format[1]);
      EXPECT_EQ(r.status, 0) << row.file << " " << format[0];
      EXPECT_EQ(r.err, std::string("kav_render: ") + line + "\n") << row.file << " " << format[0];
      EXPECT_TRUE(names_in(out).empty()) << row.file << " " << format[0];
    }
  }
}

/* Non-zero when a WebP file is a still image: a lone VP8L or VP8 bitstream,
   or VP8X without the animation flag. */
int webp_is_still(const std::vector<uint8_t> &bytes) {
  if (bytes.size() < 21) return 0;
  std::string first(bytes.begin() + 12, bytes.begin() + 16);
  if (first == "VP8L" || first == "VP8 ") return 1;
  return first == "VP8X" && (bytes[20] & 2) == 0;
}

/* Directions of one frame, of one frame entry repeated, of two entries
   with the same picture at the same place, of two pictures, of frames
   without a picture, and of a dot far away: at every scale all but the
   fourth are stills showing their PNG frame (frames without a picture: the
   clear canvas) and GIFs of one image, the fourth an animation. */
TEST(RenderFormats, OnePictureIsAStillAtEveryScale) {
  std::string dir = scratch_dir();
  BAMW_S b = bamw_new();
  BYTES px(12 * 10, 0);
  unsigned seed = 7;
  for (uint8_t &p : px) {
    seed = seed * 1103515245u + 12345u;
    p = (uint8_t)((seed >> 16) % 5 == 0 ? 0 : 20 + (seed >> 16) % 90);
  }
  int a = bamw_add_entry(&b, 12, 10, 6, 5, px, 1);
  int twin = bamw_add_entry(&b, 12, 10, 6, 5, px, 0);  /* the same picture, stored again */
  px[40] = 200;
  int other = bamw_add_entry(&b, 12, 10, 6, 5, px, 1);
  int empty = bamw_add_entry(&b, 0, 0, 0, 0, BYTES{}, 1);
  /* a box far larger than the pictures: libwebp's animation encoder alone
     keeps the picture's own rectangle, in an animation, at --scale 3 */
  int far = bamw_add_entry(&b, 1, 1, -100, -100, BYTES{9}, 1);
  bamw_add_cycle(&b, {a});
  bamw_add_cycle(&b, {a, a, a});
  bamw_add_cycle(&b, {a, twin, a});
  bamw_add_cycle(&b, {a, other});
  bamw_add_cycle(&b, {empty, empty});
  bamw_add_cycle(&b, {far});
  write_bytes(dir + "/still.bam", bamw_build(b));
  const int still[] = {1, 1, 1, 0, 1, 1};
  for (const char *scale : {"1", "2", "3", "5"}) {
    std::string png = dir + "/png" + scale, webp = dir + "/webp" + scale, gif = dir + "/gif" + scale;
    ASSERT_EQ(render({dir + "/still.bam", "--out", png, "--scale", scale}).status, 0);
    ASSERT_EQ(render({dir + "/still.bam", "--out", webp, "--scale", scale, "--format", "webp"}).status, 0);
    ASSERT_EQ(render({dir + "/still.bam", "--out", gif, "--scale", scale, "--format", "gif"}).status, 0);
    for (int d = 0; d < 6; d++) {
      char name[64];
      snprintf(name, sizeof name, "still_d%03d", d);
      std::string what = std::string(name) + " at --scale " + scale;
      EXPECT_EQ(webp_is_still(read_bytes(webp + "/" + name + ".webp")), still[d]) << what;
      WEBP_S w = read_webp(webp + "/" + name + ".webp");
      ASSERT_TRUE(w.ok) << what;
      GIF_S g;
      read_gif(gif + "/" + name + ".gif", &g);
      if (!still[d]) continue;
      EXPECT_EQ(g.gif->ImageCount, 1) << what;
      PNG_S p = read_png_rgba(png + "/" + name + "_f000.png");  /* none: the clear canvas */
      ASSERT_EQ(w.frames.size(), 1u) << what;
      for (int y = 0; y < w.h; y++)
        for (int x = 0; x < w.w; x++)
          ASSERT_EQ(w.at(0, x, y), p.ok ? png_seen(p, x * p.w / w.w, y * p.h / w.h) : 0u)
              << what << " " << x << "," << y;
    }
  }
}

}  // namespace
