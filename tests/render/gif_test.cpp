/*
** kav_render --format gif, read back with giflib and with a reader of the
** test's own and played: every picture shown is the PNG frame, each for
** round(100 / fps) hundredths a frame, looping for ever.
*/
#include <zlib.h>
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
      return (int)test_le16(next.Bytes, (size_t)next.ByteCount, 1);
  }
  return -1;
}

/* One image of a GIF as its bytes say it: where it goes, how long it
   shows, how it goes, and its pixels with the colours they index. */
struct STORED_S {
  int x = 0, y = 0, w = 0, h = 0, disposal = 0, delay = 0, transparent = -1;
  std::vector<uint8_t> px;
  std::vector<uint32_t> colours;  /* RGBA */
};

struct SHOWN_S {  /* a picture as a viewer shows it, and for how long */
  int delay;
  std::vector<uint32_t> rgba;
};

std::vector<uint32_t> rgba_of(const ColorMapObject *map) {
  std::vector<uint32_t> out;
  for (int i = 0; map && i < map->ColorCount; i++)
    out.push_back((uint32_t)map->Colors[i].Red << 24 | map->Colors[i].Green << 16 |
                  map->Colors[i].Blue << 8 | 255);
  return out;
}

/* The images as giflib reads them. */
std::vector<STORED_S> stored_by_giflib(const GIF_S &g) {
  std::vector<STORED_S> out;
  for (int f = 0; f < g.gif->ImageCount; f++) {
    const SavedImage &im = g.gif->SavedImages[f];
    STORED_S s;
    GraphicsControlBlock gcb;
    EXPECT_EQ(DGifSavedExtensionToGCB(g.gif, f, &gcb), GIF_OK) << "frame " << f;
    s.x = im.ImageDesc.Left, s.y = im.ImageDesc.Top;
    s.w = im.ImageDesc.Width, s.h = im.ImageDesc.Height;
    s.disposal = gcb.DisposalMode, s.delay = gcb.DelayTime, s.transparent = gcb.TransparentColor;
    s.px.assign(im.RasterBits, im.RasterBits + (size_t)s.w * s.h);
    s.colours = rgba_of(im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g.gif->SColorMap);
    out.push_back(s);
  }
  return out;
}

/* A reader of this file's own, sharing nothing with giflib: the blocks of
   a GIF89a and its variable-width LZW codes, each image's pixels in full.
   False where the bytes are not a well-formed GIF. */
bool stored_by_own_reader(const std::vector<uint8_t> &b, int *screen_w, int *screen_h,
                          std::vector<STORED_S> *out) {
  size_t i = 13;
  auto u16 = [&](size_t at) { return at + 1 < b.size() ? (int)test_le16(b, at) : -1; };
  auto table = [&](int flags, std::vector<uint32_t> *colours) {
    size_t n = (flags & 0x80) ? (size_t)2 << (flags & 7) : 0;
    if (i + 3 * n > b.size()) return false;
    for (size_t k = 0; k < n; k++, i += 3)
      colours->push_back((uint32_t)b[i] << 24 | b[i + 1] << 16 | b[i + 2] << 8 | 255);
    return true;
  };
  auto sub_blocks = [&](std::vector<uint8_t> *data) {
    while (i < b.size() && b[i]) {
      size_t n = b[i++];
      if (i + n > b.size()) return false;
      if (data) data->insert(data->end(), b.begin() + i, b.begin() + i + n);
      i += n;
    }
    return i++ < b.size();
  };
  if (b.size() < 13 || memcmp(b.data(), "GIF89a", 6) != 0) return false;
  *screen_w = u16(6), *screen_h = u16(8);
  std::vector<uint32_t> global;
  if (!table(b[10], &global)) return false;
  STORED_S next;
  while (i < b.size()) {
    int kind = b[i++];
    if (kind == 0x3b) return true;
    if (kind == 0x21 && i < b.size()) {
      int label = b[i++];
      std::vector<uint8_t> data;
      if (!sub_blocks(&data)) return false;
      if (label == 0xf9 && data.size() == 4) {
        next.disposal = data[0] >> 2 & 7, next.delay = (int)test_le16(data, 1);
        next.transparent = (data[0] & 1) ? data[3] : -1;
      }
      continue;
    }
    if (kind != 0x2c || i + 9 > b.size()) return false;
    STORED_S s = next;
    next = STORED_S();
    s.x = u16(i), s.y = u16(i + 2), s.w = u16(i + 4), s.h = u16(i + 6);
    int flags = b[i + 8];
    i += 9;
    if (flags & 0x40) return false;  /* interlaced: never written */
    if (!table(flags, &s.colours)) return false;
    if (s.colours.empty()) s.colours = global;
    if (i >= b.size()) return false;
    int least = b[i++];
    std::vector<uint8_t> data;
    if (least < 2 || least > 8 || !sub_blocks(&data)) return false;
    int clear = 1 << least, width = least + 1, codes = clear + 2, prev = -1;
    std::vector<int> prefix(4096, -1), first(4096), length(4096);
    std::vector<uint8_t> last(4096);
    for (int c = 0; c < clear; c++) last[c] = (uint8_t)c, first[c] = c, length[c] = 1;
    size_t bit = 0, want = (size_t)s.w * s.h;
    std::vector<uint8_t> str;
    while (s.px.size() < want && bit + width <= 8 * data.size()) {
      int code = 0;
      for (int k = 0; k < width; k++, bit++) code |= (data[bit / 8] >> (bit % 8) & 1) << k;
      if (code == clear) {
        width = least + 1, codes = clear + 2, prev = -1;
        continue;
      }
      if (code == clear + 1) break;
      if (prev < 0) {
        if (code >= clear) return false;
        s.px.push_back((uint8_t)code);
        prev = code;
        continue;
      }
      if (code > codes) return false;
      if (codes < 4096) {  /* the new entry: prev's string and the first pixel of this one */
        prefix[codes] = prev, first[codes] = first[prev], length[codes] = length[prev] + 1;
        last[codes] = (uint8_t)first[code == codes ? prev : code];
        codes++;
        if (codes == 1 << width && width < 12) width++;
      }
      str.assign((size_t)length[code], 0);
      for (int c = code, k = length[code] - 1; k >= 0; c = prefix[c], k--) str[k] = last[c];
      s.px.insert(s.px.end(), str.begin(), str.end());
      prev = code;
    }
    if (s.px.size() < want) return false;
    s.px.resize(want);
    out->push_back(s);
  }
  return false;
}

/* The pictures shown when the images play `rounds` times over on one
   canvas, never cleared between rounds, as the GIF89a rules say:
   transparent pixels leave the canvas as it is, disposal 2 clears the
   image's rectangle, 3 puts back what was under it. */
std::vector<SHOWN_S> play(const std::vector<STORED_S> &images, int w, int h, int rounds) {
  std::vector<SHOWN_S> shown;
  std::vector<uint32_t> canvas((size_t)w * h, 0), under;
  for (int round = 0; round < rounds; round++)
    for (const STORED_S &s : images) {
      under = canvas;
      for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
          int c = s.px[(size_t)y * s.w + x];
          if (c == s.transparent || s.x + x >= w || s.y + y >= h) continue;
          canvas[(size_t)(s.y + y) * w + s.x + x] = c < (int)s.colours.size() ? s.colours[c] : 1;
        }
      shown.push_back({s.delay, canvas});
      for (int y = s.y; y < s.y + s.h && y < h; y++)
        for (int x = s.x; x < s.x + s.w && x < w; x++) {
          size_t at = (size_t)y * w + x;
          if (s.disposal == DISPOSE_BACKGROUND) canvas[at] = 0;
          if (s.disposal == DISPOSE_PREVIOUS) canvas[at] = under[at];
        }
    }
  return shown;
}

/* Every GIF of `stem` in gif_dir against the PNG frames of png_dir: read by
   giflib and by the reader above, played twice over, each picture is the
   PNG frame it stands for, an image shown n times as long standing for n
   frames in a row. `images` (when given) is how many images each holds. */
void check_against_png(const std::string &gif_dir, const std::string &png_dir,
                       const std::string &stem, const std::vector<int> &frame_counts, int delay,
                       int scale, uint32_t background = 0,
                       const std::vector<int> &images = {}) {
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
    EXPECT_EQ(loop_count(g), 0) << name;
    std::vector<uint8_t> bytes = read_bytes(gif_dir + "/" + name);
    int w = 0, h = 0;
    std::vector<STORED_S> own;
    ASSERT_TRUE(stored_by_own_reader(bytes, &w, &h, &own)) << name;
    ASSERT_EQ(w, g.gif->SWidth) << name;
    ASSERT_EQ(h, g.gif->SHeight) << name;
    std::vector<STORED_S> by_giflib = stored_by_giflib(g);
    if (!images.empty()) {
      EXPECT_EQ((int)own.size(), images[d]) << name;
    }
    std::vector<SHOWN_S> seen = play(by_giflib, w, h, 2), seen_own = play(own, w, h, 2);
    ASSERT_EQ(seen.size(), seen_own.size()) << name;
    size_t at = 0;  /* the picture frame f is in */
    for (int f = 0, left = 0; f < 2 * frame_counts[d]; f++, left -= delay) {
      if (left == 0) {
        ASSERT_LT(at, seen.size()) << name << ": too few images for frame " << f;
        ASSERT_EQ(seen[at].delay % delay, 0) << name;
        ASSERT_EQ(seen[at].delay, seen_own[at].delay) << name;
        ASSERT_TRUE(seen[at].rgba == seen_own[at].rgba) << name << " image " << at;
        left = seen[at++].delay;
      }
      const std::vector<uint32_t> &pic = seen[at - 1].rgba;
      char frame_name[64];
      snprintf(frame_name, sizeof frame_name, "%s_d%03zu_f%03d.png", stem.c_str(), d,
               f % frame_counts[d]);
      PNG_S png = read_png_rgba(png_dir + "/" + frame_name);
      if (!png.ok) {  /* a frame without a picture: background only */
        for (size_t k = 0; k < pic.size(); k++)
          ASSERT_EQ(pic[k], background) << frame_name << " pixel " << k << ", round " << f;
        continue;
      }
      ASSERT_EQ(w, png.w * scale) << frame_name;
      ASSERT_EQ(h, png.h * scale) << frame_name;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          ASSERT_EQ(pic[(size_t)y * w + x], png_seen(png, x / scale, y / scale))
              << frame_name << " " << x << "," << y << ", frame " << f << " of two rounds";
    }
    EXPECT_EQ(at, seen.size()) << name << ": images after the last frame";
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
  check_against_png(dir + "/slow", dir + "/png", "sample", {0, 0, 8}, 3 /* 2.5 rounded up */, 3);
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

namespace {

/* Frames that repeat, change one pixel, and clear one: the repeats are one
   image shown twice as long, and the cleared pixel is clear when shown,
   also when the loop comes round again. */
TEST(RenderGif, RepeatsMergedAndClearedPixelsCleared) {
  std::string dir = scratch_dir();
  BAMW_S b = layered_fixture(0);
  b.cycles.clear();
  b.lookup.clear();
  BYTES whole = {3, 3, 3, 3, 3, 7, 7, 3, 3, 7, 7, 3, 3, 3, 3, 3};
  BYTES one = whole, gap = whole;
  one[5] = 9;
  gap[10] = 0;  /* clear */
  int w = bamw_add_entry(&b, 4, 4, 0, 0, whole, 1);
  int o = bamw_add_entry(&b, 4, 4, 0, 0, one, 1);
  int g = bamw_add_entry(&b, 4, 4, 0, 0, gap, 1);
  bamw_add_cycle(&b, {w, w, o, g, g, w});
  bamw_add_cycle(&b, {g, w, w, w});
  bamw_add_cycle(&b, {o, o});
  write_bytes(dir + "/steps.bam", bamw_build(b));
  ASSERT_EQ(render({dir + "/steps.bam", "--out", dir + "/png"}).status, 0);
  ASSERT_EQ(render({dir + "/steps.bam", "--out", dir + "/gif", "--format", "gif"}).status, 0);
  check_against_png(dir + "/gif", dir + "/png", "steps", {6, 4, 2}, 7, 1, 0, {4, 2, 1});
}

/* Every direction of every animation of the corpus that loads. */
TEST(RenderGif, CorpusEveryDirection) {
  if (corpus_file("CHMB1G11.BAM").empty()) GTEST_SKIP() << "no corpus beside the project";
  headless_allegro();
  const char *const files[] = {"CHMB1G11.BAM", "FOGOWAR.BAM", "backpack.bam", "btnhor.bam",
                               "btnplsmn.bam", "btnsqr.bam",  "btnsqr2.bam",  "carot.bam",
                               "colgrad.bam",  "contgrnd.bam", "cursarrs.bam", "grndloot.bam",
                               "invslotb.bam", "loading.bam", "mapicon0.bam", "rabbG11.bam",
                               "ruby32.bam",   "scrlbar1.bam", "toolscrl.bam", "wmdag.bam"};
  for (const char *file : files) {
    std::string path = corpus_file(file), dir = scratch_dir();
    if (path.empty()) continue;
    int32_t size = 0;
    unsigned char *buf = read_file_in_mem(path.c_str(), &size);
    BAM_ANIMATION_S *bam = buf ? decode_bam(buf, size) : nullptr;
    ASSERT_NE(bam, nullptr) << file;
    std::vector<int> counts;
    for (int d = 0; d < bam->anim->dir_count; d++) counts.push_back(bam->anim->dirs[d].frame_count);
    free_bam(bam);
    free(buf);
    ASSERT_EQ(render({path, "--out", dir + "/png"}).status, 0) << file;
    ASSERT_EQ(render({path, "--out", dir + "/gif", "--format", "gif"}).status, 0) << file;
    std::string stem = std::string(file).substr(0, strlen(file) - 4);
    check_against_png(dir + "/gif", dir + "/png", stem, counts, 7, 1);
    if (HasFatalFailure()) return;
  }
}

}  // namespace

namespace {

/* Pictures of different sizes at different places in the box, a frame
   without a picture between them, one picture coming back: each frame is
   read where its picture lies, the rest of the box is background. */
BAMW_S scattered_fixture(int opaque) {
  BAMW_S b = layered_fixture(0);
  b.cycles.clear();
  b.lookup.clear();
  if (opaque) {  /* the background index 0 opaque, the one green at 1, no black */
    b.pal[0][0] = 10, b.pal[0][1] = 20, b.pal[0][2] = 30;
    b.pal[1][0] = 0, b.pal[1][1] = 255, b.pal[1][2] = 0;
    b.pal[70][0] = b.pal[70][1] = b.pal[70][2] = 70;
  }
  int wide = bamw_add_entry(&b, 5, 4, 0, 0, BYTES{3, 3, 4, 5, 6, 7, 0, 0, 9, 9, 3, 3, 4, 5, 6,
                                                  7, 0, 7, 7, 9}, 1);
  int tall = bamw_add_entry(&b, 3, 6, -4, 2, BYTES{40, 41, 42, 0, 0, 0, 43, 3, 3, 44, 45, 46,
                                                   0, 4, 0, 9, 9, 9}, 0);
  int none = bamw_add_entry(&b, 0, 0, 0, 0, BYTES{}, 1);
  int flat = bamw_add_entry(&b, 7, 2, 3, -3, BYTES{5, 5, 5, 5, 5, 5, 5, 6, 0, 6, 0, 6, 0, 6}, 1);
  bamw_add_cycle(&b, {wide, tall, none, flat, tall, wide});
  bamw_add_cycle(&b, {flat, flat, none, none, wide});
  return b;
}

/* One picture shown by two entries with their centres apart: the frames
   of one bitmap at two places are not the same frame. */
BYTES shared_at_two_places(void) {
  BAMW_S b = layered_fixture(0);
  b.cycles.clear();
  b.lookup.clear();
  int first = bamw_add_entry(&b, 4, 3, 0, 0, BYTES{3, 4, 5, 6, 0, 7, 8, 0, 9, 9, 3, 3}, 1);
  b.entries.push_back(BAMW_ENTRY_S{4, 3, 2, -1, 1, BYTES{}, -1});  /* pointed at first's below */
  bamw_add_cycle(&b, {first, first + 1, first, first + 1});
  BAMW_LAYOUT_S l;
  BYTES d = bamw_build(b, &l);
  size_t entry = (size_t)l.frames_off + 12 * (size_t)first;
  bamw_put32(d, entry + 12 + 8, (int64_t)test_le32(d, entry + 8));
  return d;
}

TEST(RenderGif, FramesReadWhereTheirPicturesLie) {
  const struct {
    const char *name;
    BYTES bam;
    std::vector<int> frames;
    int scale;
    uint32_t background;  /* a frame without a picture: index 0 (10, 20, 30) as the PNG shows it */
  } cases[] = {
    {"scattered", bamw_build(scattered_fixture(0)), {6, 5}, 1, 0},
    {"scattered", bamw_build(scattered_fixture(0)), {6, 5}, 2, 0},
    {"opaque", bamw_build(scattered_fixture(1)), {6, 5}, 1, 0x08141cff},
    {"opaque", bamw_build(scattered_fixture(1)), {6, 5}, 3, 0x08141cff},
    {"shared", shared_at_two_places(), {4}, 1, 0},
    {"shared", shared_at_two_places(), {4}, 2, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(c.scale));
    std::string dir = scratch_dir(), bam = dir + "/" + c.name + ".bam";
    write_bytes(bam, c.bam);
    ASSERT_EQ(render({bam, "--out", dir + "/png"}).status, 0);
    RUN_RESULT_S r = render({bam, "--out", dir + "/gif", "--format", "gif", "--scale",
                             std::to_string(c.scale)});
    ASSERT_EQ(r.status, 0) << r.err;
    check_against_png(dir + "/gif", dir + "/png", c.name, c.frames, 7, c.scale, c.background);
    if (HasFatalFailure()) return;
  }
}

/* Noise of twenty colours in three pictures of 90 x 70 at three places,
   runs of clear among them: images long enough for the encoder to start
   its table again, pixels that stay as shown in every row, frames that
   clear what the last one showed. */
BYTES noisy_fixture(void) {
  BAMW_S b = bamw_new();
  for (int i = 1; i < 21; i++) b.pal[i][0] = (uint8_t)(12 * i), b.pal[i][1] = (uint8_t)(255 - 9 * i);
  uint32_t seed = 29;
  auto next = [&](int n) { return (int)((seed = seed * 1103515245u + 12345u) >> 16) % n; };
  const int centres[3][2] = {{0, 0}, {-17, 9}, {30, -12}};
  for (const auto &at : centres) {
    BYTES px(90 * 70);
    for (uint8_t &p : px) p = (uint8_t)(next(6) == 0 ? 0 : 1 + next(20));
    bamw_add_entry(&b, 90, 70, at[0], at[1], px, next(2));
  }
  bamw_add_cycle(&b, {0, 1, 1, 2, 0, 2});
  bamw_add_cycle(&b, {2, 2, 0});
  return bamw_build(b);
}

/* The GIFs of the noisy frames are these bytes: how the frames are read,
   compared and counted changes no file. */
TEST(RenderGif, NoisyFramesWriteTheseBytes) {
  const struct {
    int scale;
    const char *leaf;
    size_t size;
    uint32_t crc;
  } cases[] = {
    {1, "noisy_d000.gif", 21036, 0xe642e5fd},
    {1, "noisy_d001.gif", 8484, 0x092dffb2},
    {3, "noisy_d000.gif", 96236, 0xc345b2e5},
    {3, "noisy_d001.gif", 38576, 0x9d953b48},
  };
  std::string dir = scratch_dir();
  write_bytes(dir + "/noisy.bam", noisy_fixture());
  for (const auto &c : cases) {
    std::string out = dir + "/x" + std::to_string(c.scale);
    if (!file_exists(out + "/" + c.leaf)) {
      ASSERT_EQ(render({dir + "/noisy.bam", "--out", out, "--format", "gif", "--scale",
                        std::to_string(c.scale)}).status, 0);
    }
    std::vector<uint8_t> gif = read_bytes(out + "/" + c.leaf);
    uint32_t crc = (uint32_t)crc32(0, gif.data(), (uInt)gif.size());
    EXPECT_EQ(gif.size(), c.size) << c.leaf << " at scale " << c.scale;
    EXPECT_EQ(crc, c.crc) << c.leaf << " at scale " << c.scale << std::hex << ": 0x" << crc;
  }
}

}  // namespace
