/*
** S and Esc, end to end: the frames and pivot image the real viewer writes,
** the snapshots and the user file it leaves, and the next start.
*/
#include <string.h>
#include <allegro.h>
#include <gtest/gtest.h>
#include "bam/bam.h"
#include "e2e/shot.h"
#include "support/headless.h"

namespace {

struct Anim {
  std::string path;
  BAM_ANIMATION_S *bam = nullptr;
  unsigned char *buf = nullptr;
  ~Anim() {
    free_bam(bam);
    free(buf);
  }
};

/* A copy of `source` in a fresh folder, so that the viewer writes there. */
void copy_anim(const std::string &source, Anim *a) {
  headless_allegro();
  std::string dir = scratch_dir();
  a->path = dir + "/" + source.substr(source.rfind('/') + 1);
  write_bytes(a->path, read_bytes(source));
  int32_t size = 0;
  a->buf = read_file_in_mem(a->path.c_str(), &size);
  a->bam = decode_bam(a->buf, size);
  ASSERT_NE(a->bam, nullptr);
}

void run(const Anim &a, const std::vector<const char *> &keys) {
  VIEWER_S v;
  ASSERT_EQ(viewer_start(&v, {a.path}), 0);
  ASSERT_EQ(viewer_wait_window(), 0);
  for (const char *k : keys) shot_key(v, k);
  viewer_send("Escape");
  std::string out;
  ASSERT_EQ(viewer_wait(&v, &out), 0) << out;
  EXPECT_EQ(out, "");
}

std::string stem_of(const std::string &path) {
  size_t n = path.size();
  return n >= 4 && path[n - 4] == '.' ? path.substr(0, n - 4) : path;
}

/* A ramp the recolouring writes: 32 entries from `first` (cut at 255)
   taking the shades of one gradient row. */
struct RAMP_S {
  int first, row;
};

/* The palette the viewer should be showing: the ramps written by hand,
   every other entry the animation's own colour. */
void expected_palette(const Anim &a, const std::vector<RAMP_S> &ramps, RGB *pal) {
  BITMAP *grad = load_picture(KAV_SOURCE "/data/pal32.bmp", NULL);
  ASSERT_NE(grad, nullptr);
  memcpy(pal, a.bam->pal, sizeof(PALETTE));
  for (const RAMP_S &r : ramps)
    for (int k = 0; k < 32 && r.first + k < 256; k++) {
      int c = getpixel(grad, k * grad->w / 32, r.row);
      pal[r.first + k].r = (unsigned char)(getr(c) >> 2);
      pal[r.first + k].g = (unsigned char)(getg(c) >> 2);
      pal[r.first + k].b = (unsigned char)(getb(c) >> 2);
    }
  destroy_bitmap(grad);
}

/* Right once moves the hair to row 1; every layer is used, so active. */
void check_export(const std::string &source, const std::vector<RAMP_S> &ramps) {
  Anim a;
  copy_anim(source, &a);
  run(a, {"Right", "s"});
  const BAM_ANIM_S *anim = a.bam->anim;
  std::string stem = stem_of(a.path);
  PALETTE want;
  expected_palette(a, ramps, want);

  int frames = 0;
  for (int d = 0; d < anim->dir_count; d++)
    for (int f = 0; f < anim->dirs[d].frame_count; f++) {
      char tail[64];
      snprintf(tail, sizeof tail, "_d%03i_f%03i.pcx", d, f);
      PALETTE got;
      set_color_conversion(COLORCONV_NONE);
      BITMAP *img = load_picture(stem + tail, got);
      set_color_conversion(COLORCONV_TOTAL);
      ASSERT_NE(img, nullptr) << tail;
      EXPECT_EQ(bitmap_color_depth(img), 8);
      EXPECT_EQ(img->w, anim->w);
      EXPECT_EQ(img->h, anim->h);
      for (int i = 0; i < 256; i++) {
        ASSERT_EQ(got[i].r, want[i].r) << tail << " entry " << i;
        ASSERT_EQ(got[i].g, want[i].g) << tail << " entry " << i;
        ASSERT_EQ(got[i].b, want[i].b) << tail << " entry " << i;
      }
      const BAM_FRAME_S *fr = &anim->dirs[d].frames[f];
      BITMAP *pic = anim->bmp[fr->header];
      for (int y = 0; pic && y < pic->h; y++)
        for (int x = 0; x < pic->w; x++) {
          ASSERT_EQ(img->line[y + fr->y_off - anim->y_min][x + fr->x_off - anim->x_min],
                    pic->line[y][x]) << tail << " at " << x << "," << y;
        }
      destroy_bitmap(img);
      frames++;
    }
  EXPECT_GT(frames, 0);
  EXPECT_TRUE(file_exists(stem + "_pivot.pcx"));

  std::string base = a.path.substr(0, a.path.size() - 4);
  BITMAP *shot = load_picture(base + "_screen.pcx", NULL);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->w, 800);
  EXPECT_EQ(shot->h, 600);
  set_color_conversion(COLORCONV_NONE);
  BITMAP *snap = load_picture(base + ".pcx", NULL);
  set_color_conversion(COLORCONV_TOTAL);
  ASSERT_NE(snap, nullptr);
  BITMAP *first = anim->bmp[anim->dirs[0].frames[0].header];
  EXPECT_EQ(snap->w, first->w);
  EXPECT_EQ(snap->h, first->h);
  std::vector<uint8_t> user = read_bytes(base + "_user.bin");
  ASSERT_EQ(user.size(), 42u);
  EXPECT_EQ(user[4] | (user[5] << 8), 1) << "layer 1 at row 1";

  /* the next start opens as it was left: the same screen */
  run(a, {});
  BITMAP *again = load_picture(base + "_screen.pcx", NULL);
  ASSERT_NE(again, nullptr);
  int differ = 0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++)
      if (!in_corner(x, y)) differ += getpixel(shot, x, y) != getpixel(again, x, y);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(read_bytes(base + "_user.bin"), user);
  destroy_bitmap(again);
  destroy_bitmap(shot);
  destroy_bitmap(snap);
}

/* The sample's five layers are ramps of 32 from entry 2 on, in order. */
TEST(Export, SampleFramesSnapshotsAndNextStart) {
  check_export(KAV_SOURCE "/samples/sample.bam", {{2, 1}, {34, 0}, {66, 0}, {98, 0}, {130, 0}});
}

TEST(Export, CorpusCreatureFramesSnapshotsAndNextStart) {
  std::string creature = corpus_file("CHMB1G11.BAM");
  if (creature.empty()) GTEST_SKIP() << "no corpus beside the project";
  /* cloth 2 from 16 takes in cloth 3 and most of the skin; the skin's last
     entries, 48 on, take in the hair and cloth 1; cloth 3 again from 236,
     cut at 255. Hair's row 1 shows nowhere. */
  check_export(creature, {{16, 0}, {48, 0}, {236, 0}});
}

/* The sample's hair ramp is entries 2..33: in the export it is the
   gradient row itself. */
TEST(Export, SampleHairRampIsTheGradientRow) {
  Anim a;
  copy_anim(KAV_SOURCE "/samples/sample.bam", &a);
  run(a, {"Right", "Right", "s"});
  PALETTE got;
  set_color_conversion(COLORCONV_NONE);
  BITMAP *img = load_picture(stem_of(a.path) + "_d000_f000.pcx", got);
  set_color_conversion(COLORCONV_TOTAL);
  ASSERT_NE(img, nullptr);
  BITMAP *grad = load_picture(KAV_SOURCE "/data/pal32.bmp", NULL);
  for (int k = 0; k < 32; k++) {
    int c = getpixel(grad, k * grad->w / 32, 2);
    EXPECT_EQ(got[2 + k].r, getr(c) >> 2) << k;
    EXPECT_EQ(got[2 + k].g, getg(c) >> 2) << k;
    EXPECT_EQ(got[2 + k].b, getb(c) >> 2) << k;
  }
  destroy_bitmap(grad);
  destroy_bitmap(img);
}

}  // namespace
