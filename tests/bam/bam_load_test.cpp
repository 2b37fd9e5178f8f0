/*
** Loader: the tree it builds, and the line it prints for each bad file.
*/
#include <string.h>
#include <random>
#include <gtest/gtest.h>
#include "bam/bam.h"
#include "bam/bam_steps.h"
#include "bam_write.h"
#include "support/headless.h"

namespace {

// Builds BAM files with the bamw_ helpers, decodes them, and checks the resulting tree or the
// exact complaint. load() pairs the decoded animation with the text printed meanwhile, and most
// tests go through it; the run-length tests call decode_rle() and bam_decode_entry() directly and
// compare them with a plain bytewise reader. The memory tests change a picture budget that
// outlives a single decode, so they set it before the call and put it back to 0 straight after.
// The caller frees each tree with free_bam().
struct Loaded {
  BAM_ANIMATION_S *bam;
  std::string out;
};

Loaded load(const BYTES &d) {
  Loaded r{nullptr, ""};
  r.out = capture_messages([&] { r.bam = decode_bam(d.data(), (int32_t)d.size()); });
  return r;
}

// Reads a byte per pixel, so it fits 8-bit bitmaps only, and x and y must lie inside, as nothing
// checks them.
int pixel(BITMAP *bmp, int x, int y) { return bmp->line[y][x]; }

class Loader : public ::testing::Test {
 protected:
  void SetUp() override { headless_allegro(); }
};

TEST_F(Loader, BuildsFramesDirectionsAndBoxes) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 10, 20, 4, 18, BYTES(200, 9), 1);
  bamw_add_entry(&b, 10, 20, -5, -5, BYTES(200, 9), 0);
  bamw_add_cycle(&b, {0, 0});
  bamw_add_cycle(&b, {1});
  Loaded r = load(bamw_build(b));
  ASSERT_NE(r.bam, nullptr) << r.out;
  EXPECT_EQ(r.out, "");
  const BAM_ANIM_S *a = r.bam->anim;
  ASSERT_EQ(a->dir_count, 2);
  ASSERT_EQ(a->bmp_count, 2);
  const BAM_FRAME_S &f = a->dirs[0].frames[0];
  EXPECT_EQ(f.header, 0);
  EXPECT_EQ(f.x_off, -4);
  EXPECT_EQ(f.y_off, -18);
  EXPECT_EQ(f.w, 10);
  EXPECT_EQ(f.h, 20);
  // An offset is the entry's centre negated, and a maximum is offset plus size, one past the last
  // pixel: centre (4, 18) and size 10 x 20 give -4 + 10 = 6 and -18 + 20 = 2.
  EXPECT_EQ(f.x_max, 6);
  EXPECT_EQ(f.y_max, 2);
  const BAM_DIR_S &d0 = a->dirs[0];
  EXPECT_EQ(d0.x_min, -4);
  EXPECT_EQ(d0.y_min, -18);
  EXPECT_EQ(d0.w, 10);
  EXPECT_EQ(d0.h, 20);
  const BAM_DIR_S &d1 = a->dirs[1];
  // A centre of (-5, -5) lies outside the picture and moves it right and down, so this box runs
  // from (5, 5) to (15, 25) without touching the pivot.
  EXPECT_EQ(d1.x_min, 5);
  EXPECT_EQ(d1.y_min, 5);
  EXPECT_EQ(d1.x_max, 15);
  EXPECT_EQ(d1.y_max, 25);
  /* overall box spans (-4, -18) .. (15, 25) */
  EXPECT_EQ(a->x_min, -4);
  EXPECT_EQ(a->y_min, -18);
  EXPECT_EQ(a->x_max, 15);
  EXPECT_EQ(a->y_max, 25);
  EXPECT_EQ(a->w, 19);
  EXPECT_EQ(a->h, 43);
  /* two frames of one entry show the same bitmap */
  EXPECT_EQ(a->dirs[0].frames[1].header, 0);
  free_bam(r.bam);
}

/* An empty direction, first or second, pulls the overall box to the pivot. */
TEST_F(Loader, EmptyDirectionContainsThePivot) {
  // The empty direction counts as the box (0, 0) .. (0, 0), which stretches (5, 5) .. (15, 25) to
  // start at 0. Both orders are tried because the overall box must not depend on which direction
  // is seen first.
  for (int empty_first = 0; empty_first < 2; empty_first++) {
    BAMW_S b = bamw_new();
    bamw_add_entry(&b, 10, 20, -5, -5, BYTES(200, 1), 1);
    if (empty_first) bamw_add_cycle(&b, {});
    bamw_add_cycle(&b, {0});
    if (!empty_first) bamw_add_cycle(&b, {});
    Loaded r = load(bamw_build(b));
    ASSERT_NE(r.bam, nullptr) << r.out;
    const BAM_ANIM_S *a = r.bam->anim;
    EXPECT_EQ(a->x_min, 0);
    EXPECT_EQ(a->y_min, 0);
    EXPECT_EQ(a->x_max, 15);
    EXPECT_EQ(a->y_max, 25);
    EXPECT_EQ(a->w, 15);
    EXPECT_EQ(a->h, 25);
    free_bam(r.bam);
  }
}

TEST_F(Loader, EntriesWithoutPictureStillMoveTheBoxes) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 0, 5, 3, 2, BYTES{}, 1);
  bamw_add_entry(&b, -1, 5, 0, 0, BYTES{}, 1);   /* stored as 0xffff */
  bamw_add_entry(&b, 2, 1, 0, 0, BYTES{7, 7}, 1);
  b.entries[1].w = 40000;                         /* negative as 16-bit signed */
  bamw_add_cycle(&b, {2, 0});
  BAMW_LAYOUT_S l;
  BYTES d = bamw_build(b, &l);
  // An entry takes 12 bytes with its data offset at byte 8, and the top bit of that offset marks a
  // raw picture. An offset equal to the file's size leaves entry 2 without a picture but does not
  // fail the load.
  bamw_put32(d, l.frames_off + 12 * 2 + 8, 0x80000000LL | (int64_t)d.size()); /* offset = size */
  Loaded r = load(d);
  ASSERT_NE(r.bam, nullptr) << r.out;
  EXPECT_EQ(r.out, "");
  const BAM_ANIM_S *a = r.bam->anim;
  for (int i = 0; i < 3; i++) EXPECT_EQ(a->bmp[i], nullptr) << i;
  const BAM_FRAME_S &f = a->dirs[0].frames[1];
  EXPECT_EQ(f.w, 0);
  EXPECT_EQ(f.x_off, -3);
  // Entry 2 spans (0, 0) .. (2, 1) and the entry of width 0 spans (-3, -2) .. (-3, 3), so the
  // union starts at (-3, -2). Entry 1 is in no cycle and adds nothing.
  EXPECT_EQ(a->x_min, -3);
  EXPECT_EQ(a->y_min, -2);
  EXPECT_EQ(a->x_max, 2);
  free_bam(r.bam);
}

TEST_F(Loader, RawAndEncodedPictures) {
  BAMW_S b = bamw_two_entries();
  // Index 0 is pure green already, and the first one counts: the run at (1, 0) of the encoded
  // picture must read 0 below, not 7.
  b.pal[7][0] = 0; b.pal[7][1] = 255; b.pal[7][2] = 0;  /* second pure green */
  Loaded r = load(bamw_build(b));
  ASSERT_NE(r.bam, nullptr) << r.out;
  BITMAP *raw = r.bam->anim->bmp[0], *rle = r.bam->anim->bmp[1];
  ASSERT_EQ(bitmap_color_depth(raw), 8);
  EXPECT_EQ(raw->w, 2);
  EXPECT_EQ(raw->h, 2);
  EXPECT_EQ(pixel(raw, 0, 0), 1);
  EXPECT_EQ(pixel(raw, 1, 0), 2);
  EXPECT_EQ(pixel(raw, 0, 1), 3);
  EXPECT_EQ(pixel(raw, 1, 1), 4);
  EXPECT_EQ(pixel(rle, 0, 0), 5);
  EXPECT_EQ(pixel(rle, 1, 0), 0);
  EXPECT_EQ(pixel(rle, 2, 1), 6);
  /* palette: stored blue, green, red; 6-bit copy for Allegro */
  EXPECT_EQ(r.bam->bam_pal[200].r, 200);
  // Allegro's colours have six bits, so the stored value is divided by 4: 200 becomes 50, and 255
  // becomes 63.
  EXPECT_EQ(r.bam->pal[200].r, 50);
  EXPECT_EQ(r.bam->bam_pal[0].g, 255);
  EXPECT_EQ(r.bam->pal[0].g, 63);
  for (int i = 0; i < 256; i++) EXPECT_EQ(r.bam->bam_pal[i].tag, 0);
  free_bam(r.bam);
}

/* decode_rle on its own: picture, result. T is the clear colour. */
TEST_F(Loader, RunLengthDecoding) {
  const int T = 77;
  // A marker is followed by a count, and count + 1 pixels are skipped. In the first case 9 fills
  // pixel 0, the pair 0, 3 skips pixels 1 to 4 across the row's end, and 4 lands on pixel 5, the
  // last. A full bitmap gives 0 even with bytes left over; data that ends earlier gives -1.
  struct Case {
    const char *what;
    int w, h, marker;
    BYTES data;
    int result;
    std::vector<int> pixels;  /* expected when result is 0 */
  } cases[] = {
    {"run crosses a row, last byte completes", 3, 2, 0, {9, 0, 3, 4}, 0, {9, T, T, T, T, 4}},
    {"data runs out on the second row", 4, 2, 0, {5, 0, 1, 6, 7, 8}, -1, {}},
    {"marker as the last byte", 3, 1, 0, {1, 2, 0}, -1, {}},
    {"full before the last byte", 2, 1, 0, {1, 2, 3, 3}, 0, {1, 2}},
    {"run longer than the rest", 3, 2, 0, {1, 0, 255}, 0, {1, T, T, T, T, T}},
    {"marker other than 0", 2, 2, 9, {0, 9, 1, 3}, 0, {0, T, T, 3}},
    {"nothing readable", 1, 1, 0, {}, -1, {}},
  };
  for (const Case &c : cases) {
    BITMAP *bmp = create_bitmap_ex(8, c.w, c.h);
    clear_to_color(bmp, T);
    BYTES data = c.data;
    data.push_back(0xEE);  /* a byte past the readable ones, never read */
    EXPECT_EQ(decode_rle(bmp, data.data(), c.marker, (long)c.data.size()), c.result) << c.what;
    for (size_t i = 0; i < c.pixels.size(); i++)
      EXPECT_EQ(pixel(bmp, (int)i % c.w, (int)i / c.w), c.pixels[i]) << c.what << " pixel " << i;
    destroy_bitmap(bmp);
  }
}

/* The format read one byte at a time, as the decoder once did it: the
   yardstick for the span-copying decoder. */
int rle_per_byte(BITMAP *bmp, const unsigned char *data, int marker, long readable) {
  int x = 0, y = 0;
  long j = 0;
  if (readable <= 0) return -1;
  for (;;) {
    int b = data[j++];
    if (b == marker) {
      // A marker without its count is an error, and testing here keeps the count from being read
      // past the end.
      if (j >= readable) return -1;
      x += data[j++] + 1;
    } else {
      bmp->line[y][x++] = (unsigned char)b;
    }
    // A loop, as one run may cross many rows: at width 7, column 3 and a count of 255, x becomes 3
    // + 256 = 259, which is 37 rows further down at column 0.
    while (x >= bmp->w) {
      x -= bmp->w;
      // Full is tested before the data's end, so a stream whose last byte completes the picture
      // succeeds.
      if (++y >= bmp->h) return 0;
    }
    if (j >= readable) return -1;
  }
}

/* bam_decode_entry of one entry over `data`: 0 and the picture, or -1.
   The loader writes an encoded picture's runs in the clear colour itself
   and copies a raw one whole. */
int entry_picture(const BYTES &data, int w, int h, int raw, int marker, int clear, BITMAP **pic) {
  // A table of one slot stands in for the animation's bitmaps. The budget is the largest there is,
  // so a refusal comes from the data and not from memory; the text printed is dropped, and the
  // caller destroys the picture.
  BITMAP *table[1] = {nullptr};
  BAM_PICTURES_S pics = {table, data.data(), (int32_t)data.size(), marker, clear, INT64_MAX};
  BAM_ENTRY_S entry{w, h, 0, 0, raw, 0, 0};
  int r = 0;
  capture_messages([&] { r = bam_decode_entry(&pics, 0, &entry); });
  *pic = table[0];
  return r;
}

/* Random streams, markers sparse to dense, cut at random lengths: result
   and every pixel as the per-byte reading gives them, from decode_rle on a
   cleared bitmap and from the loader's decoding of an entry. */
TEST_F(Loader, RunLengthDecodingMatchesTheBytewiseReading) {
  const struct { int w, h, marker_in; } shapes[] = {
    {1, 1, 2}, {1, 7, 3}, {2, 3, 2}, {5, 4, 4}, {16, 3, 9}, {31, 5, 5},
    {64, 2, 40}, {255, 3, 6}, {256, 2, 100}, {300, 3, 2}, {7, 40, 200},
  };
  // The seed is fixed, so a failing shape and trial number can be reproduced.
  std::mt19937 rng(20261222);
  int filled = 0, ran_out = 0;
  for (const auto &s : shapes) {
    for (int trial = 0; trial < 40; trial++) {
      int marker = (int)(rng() % 256), clear = (int)(rng() % 256);
      // From 1 byte up to three per pixel and 8 more: 1 to 11 for the 1 x 1 shape. Together with
      // the cut below, this gives streams that fill the picture and streams that run out.
      size_t len = 1 + rng() % (size_t)(3 * s.w * s.h + 8);
      BYTES stream(len);
      for (size_t i = 0; i < len; i++) {
        /* about one byte in marker_in is the marker; counts are any byte */
        stream[i] = rng() % (unsigned)s.marker_in == 0 ? (uint8_t)marker : (uint8_t)(rng() % 256);
      }
      BYTES data(stream.begin(), stream.begin() + (long)(1 + rng() % len));  /* exactly readable */
      BITMAP *got = create_bitmap_ex(8, s.w, s.h), *want = create_bitmap_ex(8, s.w, s.h);
      clear_to_color(got, clear);
      clear_to_color(want, clear);
      int r = decode_rle(got, data.data(), marker, (long)data.size());
      ASSERT_EQ(r, rle_per_byte(want, data.data(), marker, (long)data.size()))
          << s.w << " x " << s.h << " trial " << trial;
      (r == 0 ? filled : ran_out)++;
      // Rows are compared after a failed decode as well, so the pixels written before the data ran
      // out must agree too.
      for (int y = 0; y < s.h; y++)
        ASSERT_EQ(memcmp(got->line[y], want->line[y], (size_t)s.w), 0)
            << s.w << " x " << s.h << " trial " << trial << " row " << y;
      BITMAP *entry;
      ASSERT_EQ(entry_picture(data, s.w, s.h, 0, marker, clear, &entry), r)
          << s.w << " x " << s.h << " trial " << trial << ", as an entry";
      // A failed entry has no picture to compare, hence the test of r in the loop's condition.
      for (int y = 0; r == 0 && y < s.h; y++)
        ASSERT_EQ(memcmp(entry->line[y], want->line[y], (size_t)s.w), 0)
            << s.w << " x " << s.h << " trial " << trial << " row " << y << ", as an entry";
      if (entry) destroy_bitmap(entry);
      destroy_bitmap(got);
      destroy_bitmap(want);
    }
  }
  EXPECT_GT(filled, 50);  /* both endings are well exercised */
  EXPECT_GT(ran_out, 50);
}

TEST_F(Loader, RawPicturesRowByRow) {
  const struct { int w, h; } shapes[] = {{1, 1}, {1, 9}, {9, 1}, {44, 71}, {257, 3}};
  for (const auto &s : shapes) {
    BYTES data((size_t)s.w * s.h);
    // Neighbouring bytes differ by 7 or 8, and rows start differently, so a shifted or repeated
    // row shows: at width 257, row 1 starts with 1799 + 19 = 1818, which is 26 as a byte.
    for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 7 + i / 13);
    BITMAP *pic;
    ASSERT_EQ(entry_picture(data, s.w, s.h, 1, 0, 0, &pic), 0) << s.w << " x " << s.h;
    for (int y = 0; y < s.h; y++)
      EXPECT_EQ(memcmp(pic->line[y], &data[(size_t)y * s.w], (size_t)s.w), 0)
          << s.w << " x " << s.h << " row " << y;
    destroy_bitmap(pic);
  }
}

TEST_F(Loader, EncodedPicturesClearToTheFirstPureGreen) {
  struct Case { int green_at; int marker; int clear; } cases[] = {
    {0, 0, 0}, {7, 0, 7}, {-1, 3, 0}};
  for (const Case &c : cases) {
    BAMW_S b = bamw_new();
    // Index 0 is made black so that a pure green stands there only when the case asks for it.
    b.pal[0][0] = b.pal[0][1] = b.pal[0][2] = 0;
    if (c.green_at >= 0) { b.pal[c.green_at][0] = 0; b.pal[c.green_at][1] = 255; b.pal[c.green_at][2] = 0; }
    b.pal[200][0] = 0; b.pal[200][1] = 255; b.pal[200][2] = 0;  /* a later green is not it */
    // In the case without a green, index 200 falls one short of pure; 254 must not count, and the
    // clear colour is then 0.
    if (c.green_at < 0) b.pal[200][1] = 254;
    b.marker = c.marker;
    // One pixel of colour 5, then a run of 2 + 1 = 3 pixels, which fills the 2 x 2 picture
    // exactly.
    BAMW_ENTRY_S e{2, 2, 0, 0, 0, BYTES{5, (uint8_t)c.marker, 2}, -1};
    b.entries.push_back(e);
    bamw_add_cycle(&b, {0});
    Loaded r = load(bamw_build(b));
    ASSERT_NE(r.bam, nullptr) << r.out;
    BITMAP *p = r.bam->anim->bmp[0];
    EXPECT_EQ(pixel(p, 0, 0), 5);
    EXPECT_EQ(pixel(p, 1, 0), c.clear) << "green at " << c.green_at;
    EXPECT_EQ(pixel(p, 1, 1), c.clear) << "green at " << c.green_at;
    free_bam(r.bam);
  }
}

TEST_F(Loader, NoEntriesNoCyclesLoadsEmpty) {
  BAMW_S b = bamw_new();
  BYTES d = bamw_build(b);
  d.push_back(0);  /* frames and lookup offsets must lie inside the data */
  Loaded r = load(d);
  ASSERT_NE(r.bam, nullptr) << r.out;
  EXPECT_EQ(r.bam->anim->dir_count, 0);
  EXPECT_EQ(r.bam->anim->bmp_count, 0);
  EXPECT_EQ(r.bam->anim->w, 0);
  free_bam(r.bam);
}

// The palette is 256 colours of 4 bytes, 1024 in all. Its end may equal the file's size; the table
// of bad files holds the case one byte further.
TEST_F(Loader, PaletteEndingAtTheEndIsAccepted) {
  BAMW_S b = bamw_two_entries();
  BYTES d = bamw_build(b);
  int32_t at = (int32_t)d.size();
  d.insert(d.end(), d.begin() + 24, d.begin() + 24 + 1024);
  bamw_put32(d, 16, at);
  Loaded r = load(d);
  ASSERT_NE(r.bam, nullptr) << r.out;
  free_bam(r.bam);
}

TEST_F(Loader, RawPictureEndingAtTheEndIsAccepted) {
  BAMW_S b = bamw_new();
  bamw_add_cycle(&b, {});
  bamw_add_entry(&b, 2, 2, 0, 0, BYTES{1, 2, 3, 4}, 1);
  Loaded r = load(bamw_build(b));  /* the raw data is the file's last 4 bytes */
  ASSERT_NE(r.bam, nullptr) << r.out;
  free_bam(r.bam);
}

TEST_F(Loader, OverlappingCyclesShareEntries) {
  BAMW_S b = bamw_two_entries();
  b.cycles[1] = BAMW_CYCLE_S{2, 0};  /* same lookup range as cycle 0 */
  Loaded r = load(bamw_build(b));
  ASSERT_NE(r.bam, nullptr) << r.out;
  const BAM_ANIM_S *a = r.bam->anim;
  EXPECT_EQ(a->dirs[1].frames[1].header, a->dirs[0].frames[1].header);
  free_bam(r.bam);  /* the shared bitmap goes once */
}

/* One table of bad files: how each is spoilt, and the one line it prints. */
TEST_F(Loader, MalformedFilesPrintTheirLine) {
  // The layout tells where each table landed, so that a case can overwrite one field: entries take
  // 12 bytes, cycles 4 (frame count, then first lookup index) and lookup values 2.
  BAMW_LAYOUT_S l;
  const BYTES good = bamw_build(bamw_two_entries(), &l);
  const int32_t size = (int32_t)good.size();
  auto s = [](long v) { return std::to_string(v); };
  const std::string P = "bam_decode_frames() : ";
  // The cases sit on the edge of each check. With a palette offset of 2147483647, adding 1024
  // would not fit in 32 bits, so the offset is refused before its end is worked out. A lookup
  // value of 2 is refused with two entries, whose numbers are 0 and 1. A frame count of -1 at 28
  // bytes a frame gives the -28 in its line.
  struct Case {
    const char *what;
    std::function<void(BYTES &)> spoil;
    std::string line;
  } cases[] = {
    {"23 bytes", [](BYTES &d) { d.resize(23); }, P + "BAM data of 23 bytes is shorter than its 24-byte header\n"},
    {"empty", [](BYTES &d) { d.clear(); }, P + "BAM data of 0 bytes is shorter than its 24-byte header\n"},
    {"palette offset = size", [&](BYTES &d) { bamw_put32(d, 16, size); },
     P + "palette offset (" + s(size) + ") is behind EOF (" + s(size) + ")\n"},
    {"palette offset -1", [&](BYTES &d) { bamw_put32(d, 16, -1); },
     P + "palette offset (-1) is behind EOF (" + s(size) + ")\n"},
    {"palette one byte past the end", [&](BYTES &d) { bamw_put32(d, 16, size - 1023); },
     P + "end of palette (" + s(size + 1) + ") is behind EOF (" + s(size) + ")\n"},
    {"palette end beyond 32 bits", [&](BYTES &d) { bamw_put32(d, 16, 0x7fffffff); },
     P + "palette offset (2147483647) is behind EOF (" + s(size) + ")\n"},
    {"frames offset = size", [&](BYTES &d) { bamw_put32(d, 12, size); },
     P + "frames offset (" + s(size) + ") is behind EOF (" + s(size) + ")\n"},
    {"frames offset -1", [&](BYTES &d) { bamw_put32(d, 12, -1); },
     P + "frames offset (-1) is behind EOF (" + s(size) + ")\n"},
    {"65535 entries", [&](BYTES &d) { bamw_put16(d, 8, 65535); },
     P + "end of frames (" + s(l.frames_off + 12L * 65535) + ") is behind EOF (" + s(size) + ")\n"},
    {"raw data one byte past the end", [&](BYTES &d) { bamw_put32(d, l.frames_off + 8, 0x80000000LL | (size - 3)); },
     P + "end frame data offset (" + s(size + 1) + ") is behind EOF (" + s(size) + ")\n"},
    {"encoded data runs out", [&](BYTES &d) { bamw_put32(d, l.frames_off + 12 + 8, size - 2); },
     P + "can't uncompress frame 1 pixels\n"},
    {"encoded data ends on the marker", [&](BYTES &d) { d.back() = 0; bamw_put32(d, l.frames_off + 12 + 8, size - 1); },
     P + "can't uncompress frame 1 pixels\n"},
    {"255 cycles", [&](BYTES &d) { d[10] = 255; },
     P + "end of cycles (" + s(l.cycles_off + 4L * 255) + ") is behind EOF (" + s(size) + ")\n"},
    {"lookup offset = size", [&](BYTES &d) { bamw_put32(d, 20, size); },
     P + "lookup offset (" + s(size) + ") is behind EOF (" + s(size) + ")\n"},
    {"lookup longer than the data", [&](BYTES &d) { bamw_put16(d, l.cycles_off, 30000); },
     P + "end of lookup (" + s(l.lookup_off + 2L * 30000) + ") is behind EOF (" + s(size) + ")\n"},
    {"lookup value = n", [&](BYTES &d) { bamw_put16(d, l.lookup_off + 2 * 2, 2); },
     P + "frame 0 want to use header 2, max is 2\n"},
    {"negative frame count", [&](BYTES &d) { bamw_put16(d, l.cycles_off + 4, -1); },
     P + "can't allocate -28 bytes for frames buffer of cycle 1\n"},
    {"negative first lookup index", [&](BYTES &d) { bamw_put16(d, l.cycles_off + 4 + 2, -1); },
     P + "cycle 1 starts at lookup index -1, before the lookup table\n"},
  };
  for (const Case &c : cases) {
    // Each case spoils a fresh copy, so the damage does not add up.
    BYTES d = good;
    c.spoil(d);
    Loaded r = load(d);
    EXPECT_EQ(r.bam, nullptr) << c.what;
    EXPECT_EQ(r.out, c.line) << c.what;
    free_bam(r.bam);
  }
  std::string out = capture_messages([] { EXPECT_EQ(decode_bam(nullptr, 0), nullptr); });
  EXPECT_EQ(out, P + "buffer of BAM file is NULL\n");
}

/* The frame-entry table ends exactly at the end: the cycle table has no room. */
TEST_F(Loader, EntryTableAtTheEndLeavesNoCycleTable) {
  BAMW_S b = bamw_new();
  BYTES d = bamw_build(b);
  int32_t at = (int32_t)d.size();
  d.resize(d.size() + 12, 0);  /* one entry of width 0 */
  bamw_put16(d, 8, 1);
  // The cycle table's place is not stored but follows the entries: at + 12 x 1 is the size itself.
  // That offset is refused although the file has no cycles, which is also why the empty animation
  // above needs an extra byte.
  bamw_put32(d, 12, at);
  Loaded r = load(d);
  EXPECT_EQ(r.bam, nullptr);
  EXPECT_EQ(r.out, "bam_decode_frames() : cycles offset (" + std::to_string(d.size()) +
                       ") is behind EOF (" + std::to_string(d.size()) + ")\n");
}

TEST_F(Loader, AlreadyFilledRecordIsRefused) {
  BYTES d = bamw_build(bamw_two_entries());
  BAM_ANIMATION_S rec;
  memset(&rec, 0, sizeof rec);
  rec.has_pal = 1;
  // The refusal comes before anything is allocated for the record, so there is nothing to free
  // afterwards.
  std::string out = capture_messages([&] { EXPECT_EQ(bam_decode_frames(&rec, d.data(), (int32_t)d.size(), 0), -1); });
  EXPECT_EQ(out, "bam_decode_frames() : bam_anim already has palettes datas\n");
}

/* free_bam always says 0: what this test finds, it finds under the
   sanitizers and valgrind (a crash, a double free, a leak). */
TEST_F(Loader, FreeAcceptsNullAndHalfBuiltTrees) {
  free_bam(nullptr);
  BAM_ANIMATION_S *bam = (BAM_ANIMATION_S *)calloc(1, sizeof(BAM_ANIMATION_S));
  bam->anim = (BAM_ANIM_S *)calloc(1, sizeof(BAM_ANIM_S));
  // Three directions are counted but only the first has frames, and both bitmap slots stay null
  // from calloc, so the counts alone do not promise that a pointer is set.
  bam->anim->dir_count = 3;
  bam->anim->dirs = (BAM_DIR_S *)calloc(3, sizeof(BAM_DIR_S));
  bam->anim->dirs[0].frames = (BAM_FRAME_S *)calloc(2, sizeof(BAM_FRAME_S));
  bam->anim->bmp_count = 2;
  bam->anim->bmp = (BITMAP **)calloc(2, sizeof(BITMAP *));
  free_bam(bam);
}

}  // namespace

namespace {

/* Pictures are refused by what the data and the memory can hold, before a
   bitmap is made: a tiny budget shows which check came first. */
TEST(LoaderMemory, PicturesBeyondDataOrMemoryAreRefusedFirst) {
  headless_allegro();
  // Two bytes encode at most 256 pixels, so the four here reach 512 at best, far from 32767 x
  // 32767. With a budget of 1 that picture would fail on memory too; the line about its data shows
  // that the data is checked first.
  struct Case { const char *what; int w, h, raw; int64_t budget; std::string line; } cases[] = {
    {"encoded data can't fill 32767 x 32767", 32767, 32767, 0, 1,
     "bam_decode_frames() : can't uncompress frame 1 pixels\n"},
    {"raw data can't fill it", 300, 300, 1, 1,
     "bam_decode_frames() : end frame data offset ("},
    {"picture beyond the memory", 2, 2, 1, 10, "can't create BITMAP of frame 1\n"},
    {"picture within the memory", 2, 2, 1, 1000, ""},
  };
  for (const Case &c : cases) {
    BAMW_S b = bamw_new();
    bamw_add_entry(&b, 0, 0, 0, 0, BYTES{}, 1);  /* no picture, costs nothing */
    BAMW_ENTRY_S e{c.w, c.h, 0, 0, c.raw, BYTES{1, 2, 3, 4}, -1};
    b.entries.push_back(e);
    bamw_add_cycle(&b, {1});
    BYTES d = bamw_build(b);
    bam_set_picture_budget(c.budget);
    BAM_ANIMATION_S *bam = nullptr;
    std::string out = capture_messages([&] { bam = decode_bam(d.data(), (int32_t)d.size()); });
    // The budget is not tied to one decode, so it is put back before the checks and before the
    // next case.
    bam_set_picture_budget(0);
    EXPECT_EQ(out.substr(0, c.line.size()), c.line) << c.what;
    EXPECT_EQ(bam != nullptr, c.line.empty()) << c.what;
    free_bam(bam);
  }
}

}  // namespace

namespace {

/* Four 10 x 10 encoded entries of 180 bytes each against a budget of 500:
   the third would pass it. The load fails there before making any bitmap,
   unless an earlier entry fails on its own data first. */
TEST(LoaderMemory, PicturesThatCannotAllFitFailBeforeTheFirstIsMade) {
  headless_allegro();
  const std::string P = "bam_decode_frames() : ";
  // The sums run 180, 360, 540, 720. A budget of 500 is passed at entry 2; 540 is met exactly by
  // three pictures, which is allowed, so entry 3 is the one refused.
  struct Case {
    const char *what;
    std::function<void(BYTES &, const BAMW_LAYOUT_S &)> spoil;
    int64_t budget;
    std::string line;
  } cases[] = {
    {"all streams fill", [](BYTES &, const BAMW_LAYOUT_S &) {}, 500,
     "can't create BITMAP of frame 2\n"},
    {"exactly the budget for three", [](BYTES &, const BAMW_LAYOUT_S &) {}, 540,
     "can't create BITMAP of frame 3\n"},
    {"second stream runs out first", [](BYTES &d, const BAMW_LAYOUT_S &l) {
       // The second entry is pointed at the old end of the data, where the three bytes added next
       // are its whole stream.
       bamw_put32(d, l.frames_off + 12 + 8, (int64_t)d.size());
       d.insert(d.end(), {1, 2, 3});  /* 3 of 100 pixels, then the end */
     }, 500, P + "can't uncompress frame 1 pixels\n"},
    {"second picture raw past the end", [](BYTES &d, const BAMW_LAYOUT_S &l) {
       // Raw data of 100 bytes is claimed to start 50 bytes before the end.
       bamw_put32(d, l.frames_off + 12 + 8, 0x80000000LL | (int64_t)(d.size() - 50));
     }, 500, P + "end frame data offset ("},
    {"fourth stream broken, third over", [](BYTES &d, const BAMW_LAYOUT_S &l) {
       // The fourth entry's stream is the last byte alone and could not fill its picture, but the
       // third passes the budget first, so the memory line wins.
       bamw_put32(d, l.frames_off + 36 + 8, (int64_t)d.size() - 1);
     }, 500, "can't create BITMAP of frame 2\n"},
    {"pictureless entries cost nothing", [](BYTES &d, const BAMW_LAYOUT_S &l) {
       // Width 0 takes the second entry out of the sum: entries 0 and 2 make 360, and entry 3
       // brings 540, over 500.
       bamw_put16(d, l.frames_off + 12, 0);
     }, 500, "can't create BITMAP of frame 3\n"},
  };
  for (const Case &c : cases) {
    BAMW_S b = bamw_new();
    for (int i = 0; i < 4; i++) {
      BYTES px(100, 0);
      // One pixel differs in place and colour from entry to entry, so the four pictures are not
      // alike.
      px[i] = (uint8_t)(9 + i);
      bamw_add_entry(&b, 10, 10, 0, 0, px, 0);
    }
    bamw_add_cycle(&b, {0, 1, 2, 3});
    BAMW_LAYOUT_S l;
    BYTES d = bamw_build(b, &l);
    c.spoil(d, l);
    bam_set_picture_budget(c.budget);
    BAM_ANIMATION_S *bam = nullptr;
    std::string out = capture_messages([&] { bam = decode_bam(d.data(), (int32_t)d.size()); });
    bam_set_picture_budget(0);
    EXPECT_EQ(bam, nullptr) << c.what;
    EXPECT_EQ(out.substr(0, c.line.size()), c.line) << c.what;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << c.what << ": one line, " << out;
    free_bam(bam);
  }
}

/* Allegro sizes a bitmap's pixels in int arithmetic; what would wrap there
   is no bitmap at all. */
TEST(LoaderMemory, BitmapsAllegroCannotSizeAreRefused) {
  headless_allegro();
  // Each side is checked by itself, since -5 x -5 would give a harmless-looking 25. The large
  // cases are 2^16 x 2^14 x 4 = 2^32, and 2^16 x 2^15 = 2^31, one more than an int holds. An empty
  // 0 x 0 bitmap is still made. Against a budget of 1000, 20 x 20 fits, while 40 x 40 has 1600
  // pixels.
  struct Case { int depth, w, h; int64_t budget; int made; } cases[] = {
    {8, 0, 0, 0, 1},        {8, 3, 2, 0, 1},          {24, 1, 1, 0, 1},
    {32, -1, 5, 0, 0},      {32, 5, -1, 0, 0},        {32, -5, -5, 0, 0},
    {32, 65536, 16384, 0, 0},  /* 4 bytes a pixel: 2^32 wraps to 0 */
    {8, 65536, 32768, 0, 0},   /* 2^31 */
    {8, 20, 20, 1000, 1},   {8, 40, 40, 1000, 0},
  };
  for (const Case &c : cases) {
    bam_set_picture_budget(c.budget);
    BITMAP *bmp = bam_create_bitmap(c.depth, c.w, c.h);
    bam_set_picture_budget(0);
    EXPECT_EQ(bmp != nullptr, c.made) << c.depth << " bits, " << c.w << " x " << c.h;
    if (bmp) {
      EXPECT_EQ(bitmap_color_depth(bmp), c.depth);
      EXPECT_EQ(bmp->w, c.w);
      destroy_bitmap(bmp);
    }
  }
}

}  // namespace
