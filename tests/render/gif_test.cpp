/*
** kav_render --format gif, read back with giflib: every frame is the PNG
** frame, the direction's frames all there, shown for round(100 / fps)
** hundredths, looping for ever and disposed to the background.
*/
#include "render_support.h"
#include "render/render.h"

namespace {

/* The NETSCAPE2.0 block before the first frame, with its loop count. */
int loop_count(const GIF_S &g) {
  const SavedImage &first = g.gif->SavedImages[0];
  for (int i = 0; i + 1 < first.ExtensionBlockCount; i++) {
    const ExtensionBlock &e = first.ExtensionBlocks[i], &next = first.ExtensionBlocks[i + 1];
    if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
        memcmp(e.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 && next.Bytes[0] == 1)
      return next.Bytes[1] | next.Bytes[2] << 8;
  }
  return -1;
}

/* Every GIF of `stem` in gif_dir against the PNG frames of png_dir. */
void check_against_png(const std::string &gif_dir, const std::string &png_dir,
                       const std::string &stem, const std::vector<int> &frame_counts, int delay,
                       int scale, uint32_t background = 0) {
  for (size_t d = 0; d < frame_counts.size(); d++) {
    char name[64];
    snprintf(name, sizeof name, "%s_d%03zu.gif", stem.c_str(), d);
    if (frame_counts[d] == 0) {
      EXPECT_FALSE(file_exists(gif_dir + "/" + name)) << name;
      continue;
    }
    GIF_S g;
    read_gif(gif_dir + "/" + name, &g);
    if (!g.gif) return;
    ASSERT_EQ(g.gif->ImageCount, frame_counts[d]) << name;
    EXPECT_EQ(loop_count(g), 0) << name;
    std::vector<uint8_t> bytes = read_bytes(gif_dir + "/" + name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a") << name;
    for (int f = 0; f < g.gif->ImageCount; f++) {
      GraphicsControlBlock gcb;
      ASSERT_EQ(DGifSavedExtensionToGCB(g.gif, f, &gcb), GIF_OK) << name << " frame " << f;
      EXPECT_EQ(gcb.DelayTime, delay) << name << " frame " << f;
      EXPECT_EQ(gcb.DisposalMode, DISPOSE_BACKGROUND) << name << " frame " << f;
      EXPECT_NE(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
      const GifImageDesc &desc = g.gif->SavedImages[f].ImageDesc;
      ASSERT_EQ(desc.Left, 0);
      ASSERT_EQ(desc.Top, 0);
      ASSERT_EQ(desc.Width, g.gif->SWidth);
      ASSERT_EQ(desc.Height, g.gif->SHeight);
      char frame_name[64];
      snprintf(frame_name, sizeof frame_name, "%s_d%03zu_f%03d.png", stem.c_str(), d, f);
      PNG_S png = read_png_rgba(png_dir + "/" + frame_name);
      if (!png.ok) {  /* a frame without a picture: background only */
        for (int y = 0; y < desc.Height; y++)
          for (int x = 0; x < desc.Width; x++)
            ASSERT_EQ(gif_rgba(g, f, x, y), background) << frame_name << " " << x << "," << y;
        continue;
      }
      ASSERT_EQ(desc.Width, png.w * scale) << frame_name;
      ASSERT_EQ(desc.Height, png.h * scale) << frame_name;
      for (int y = 0; y < desc.Height; y++)
        for (int x = 0; x < desc.Width; x++)
          ASSERT_EQ(gif_rgba(g, f, x, y), png_seen(png, x / scale, y / scale))
              << frame_name << " " << x << "," << y;
    }
  }
}

TEST(RenderGif, SampleFramesAreThePngFrames) {
  std::string dir = scratch_dir();
  std::vector<std::string> rows = {"--layer", "1=17", "--layer", "3=56", "--off", "4"};
  std::vector<std::string> png = {SAMPLE_PATH, "--out", dir + "/png"};
  std::vector<std::string> gif = {SAMPLE_PATH, "--out", dir + "/gif", "--format", "gif"};
  png.insert(png.end(), rows.begin(), rows.end());
  gif.insert(gif.end(), rows.begin(), rows.end());
  ASSERT_EQ(render(png).status, 0);
  RUN_RESULT_S r = render(gif);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  check_against_png(dir + "/gif", dir + "/png", "sample", {8, 8, 8, 8}, 7, 1);

  gif = {SAMPLE_PATH, "--out", dir + "/slow", "--format", "gif", "--fps", "40", "--scale", "3",
         "--dir", "2"};
  gif.insert(gif.end(), rows.begin(), rows.end());
  ASSERT_EQ(render(gif).status, 0);
  EXPECT_EQ(names_in(dir + "/slow"), std::vector<std::string>{"sample_d002.gif"});
  GIF_S g;
  read_gif(dir + "/slow/sample_d002.gif", &g);
  ASSERT_NE(g.gif, nullptr);
  GraphicsControlBlock gcb;
  DGifSavedExtensionToGCB(g.gif, 0, &gcb);
  EXPECT_EQ(gcb.DelayTime, 3) << "2.5 hundredths round up";
  char frame_name[64];
  for (int f = 0; f < 8; f++) {
    snprintf(frame_name, sizeof frame_name, "/png/sample_d002_f%03d.png", f);
    PNG_S p = read_png_rgba(dir + frame_name);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(g.gif->SWidth, 3 * p.w);
    for (int y = 0; y < 3 * p.h; y++)
      for (int x = 0; x < 3 * p.w; x++)
        ASSERT_EQ(gif_rgba(g, f, x, y), png_seen(p, x / 3, y / 3)) << frame_name;
  }
}

/* A frame without a picture is a frame of background; a direction of no
   frames writes no file and says so. */
TEST(RenderGif, EmptyFramesAndDirections) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/walk.bam", bamw_build(layered_fixture(1)));
  ASSERT_EQ(render({dir + "/walk.bam", "--out", dir + "/png"}).status, 0);
  RUN_RESULT_S r = render({dir + "/walk.bam", "--out", dir + "/gif", "--format", "gif",
                           "--fps", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kav_render: direction 2 has no frames; no GIF written for it\n");
  check_against_png(dir + "/gif", dir + "/png", "walk", {2, 3, 0}, 100, 1);

  BAMW_S only_empty = bamw_new();  /* its box is empty too: still no failure */
  bamw_add_entry(&only_empty, 1, 1, 0, 0, BYTES{1}, 1);  /* named by no frame */
  only_empty.cycles.push_back({0, 0});
  only_empty.lookup.push_back(0);
  write_bytes(dir + "/none.bam", bamw_build(only_empty));
  r = render({dir + "/none.bam", "--out", dir + "/none", "--format", "gif"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "kav_render: direction 0 has no frames; no GIF written for it\n");
  EXPECT_TRUE(names_in(dir + "/none").empty());
}

/* Pure green at index 1 and no black: the canvas background is index 0,
   opaque as in the PNG, while index 1 is the transparent one. */
TEST(RenderGif, OpaqueBackgroundStaysOpaque) {
  std::string dir = scratch_dir();
  BAMW_S b = layered_fixture(0);
  b.pal[0][0] = 10, b.pal[0][1] = 20, b.pal[0][2] = 30;
  b.pal[1][0] = 0, b.pal[1][1] = 255, b.pal[1][2] = 0;
  b.pal[70][0] = b.pal[70][1] = b.pal[70][2] = 70;
  write_bytes(dir + "/odd.bam", bamw_build(b));
  ASSERT_EQ(render({dir + "/odd.bam", "--out", dir + "/png"}).status, 0);
  ASSERT_EQ(render({dir + "/odd.bam", "--out", dir + "/gif", "--format", "gif"}).status, 0);
  PNG_S p = read_png_rgba(dir + "/png/odd_d000_f000.png");
  ASSERT_TRUE(p.ok);
  uint32_t around = p.at(2, 0);  /* the canvas beside the frame: index 0 */
  EXPECT_EQ(around & 255, 255u) << "index 0 is opaque";
  check_against_png(dir + "/gif", dir + "/png", "odd", {2, 3}, 7, 1, around);
}

TEST(RenderGif, DelayIsHundredthsRounded) {
  const struct { int fps, delay; } cases[] = {{1, 100}, {3, 33}, {15, 7}, {30, 3}, {40, 3},
                                              {50, 2}, {7, 14}, {8, 13}};
  for (const auto &c : cases) EXPECT_EQ(render_gif_delay(c.fps), c.delay) << c.fps;
}

TEST(RenderGif, CorpusCreature) {
  std::string creature = corpus_file("CHMB1G11.BAM");
  if (creature.empty()) GTEST_SKIP() << "no corpus beside the project";
  std::string dir = scratch_dir();
  ASSERT_EQ(render({creature, "--out", dir + "/png", "--layer", "2=12", "--dir", "4"}).status, 0);
  RUN_RESULT_S r = render({creature, "--out", dir + "/gif", "--layer", "2=12", "--dir", "4",
                           "--format", "gif"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(names_in(dir + "/gif"), std::vector<std::string>{"CHMB1G11_d004.gif"});
  GIF_S g;
  read_gif(dir + "/gif/CHMB1G11_d004.gif", &g);
  ASSERT_NE(g.gif, nullptr);
  int frames = g.gif->ImageCount;
  EXPECT_EQ(frames, (int)names_in(dir + "/png").size());
  std::vector<int> counts(4, 0);
  counts.push_back(frames);
  check_against_png(dir + "/gif", dir + "/png", "CHMB1G11", counts, 7, 1);
}

}  // namespace
