/*
** Pictures are made only of the frame entries the cycles show: every other
** entry is checked as a shown one is, and fails the load with the same
** line, but takes no memory and none of the picture budget.
*/
#include <set>
#include <gtest/gtest.h>
#include "bam/bam.h"
#include "bam/bam_steps.h"
#include "bam_write.h"
#include "support/headless.h"

namespace {

struct LOADED_S {
  BAM_ANIMATION_S *bam;
  std::string out;
};

LOADED_S load(const BYTES &d) {
  LOADED_S r{nullptr, ""};
  r.out = capture_messages([&] { r.bam = decode_bam(d.data(), (int32_t)d.size()); });
  return r;
}

/* Bitmaps the tree holds, each shared one once. */
int pictures_made(const BAM_ANIMATION_S *bam) {
  std::set<BITMAP *> made;
  for (int i = 0; i < bam->anim->bmp_count; i++)
    if (bam->anim->bmp[i]) made.insert(bam->anim->bmp[i]);
  return (int)made.size();
}

/* The stored offset of entry i, with the raw bit as `raw` says. */
void point_entry(BYTES &d, const BAMW_LAYOUT_S &l, int i, int64_t offset, int raw) {
  bamw_put32(d, (size_t)l.frames_off + 12 * i + 8, offset | (raw ? 0x80000000LL : 0));
}

class ShownPictures : public ::testing::Test {
 protected:
  void SetUp() override { headless_allegro(); }
};

/* 65,535 entries of which the cycles show a few: as many pictures as shown,
   plain or packed, whatever the others would take (about 600 MB). */
TEST_F(ShownPictures, OnlyTheShownEntriesArePictured) {
  const struct { int count; std::vector<int> shown; int made; } cases[] = {
    {65535, {0}, 1},
    {65535, {65534}, 1},
    {65535, {0, 7, 65534, 7}, 3},
    {300, {}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shown.size());
    BYTES plain = bamw_distinct_pictures(c.count, c.shown);
    for (const BYTES &d : {plain, bamw_compress(plain)}) {
      LOADED_S r = load(d);
      ASSERT_NE(r.bam, nullptr) << r.out;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.bam->anim->bmp_count, c.count);
      EXPECT_EQ(pictures_made(r.bam), c.made);
      for (int i : c.shown) EXPECT_NE(r.bam->anim->bmp[i], nullptr) << i;
      free_bam(r.bam);
    }
  }
  std::vector<int> all;
  for (int i = 0; i < 300; i++) all.push_back(i);
  LOADED_S r = load(bamw_distinct_pictures(300, all));
  ASSERT_NE(r.bam, nullptr) << r.out;
  EXPECT_EQ(pictures_made(r.bam), 300);
  free_bam(r.bam);
}

/* Entry 1 is bad and its data the last of the file; shown or not, the load
   fails with the same line (the raw end's numbers those of its file), or
   loads alike. */
TEST_F(ShownPictures, AnEntryNoFrameShowsFailsAsAShownOne) {
  const struct {
    const char *name;
    int w, h, raw;
    BYTES data;
    int64_t offset;  /* -1: where the writer puts it; -2: the data's size */
    std::string line;  /* "" when the file loads; END: the raw end's line */
    int pictured;      /* entry 1 has a picture, made when shown */
  } cases[] = {
    {"raw past the end", 10, 10, 1, BYTES(16, 3), -1, "END", 0},
    {"encoded, too short for its size", 100, 100, 0, BYTES{7, 7, 7}, -1,
     "bam_decode_frames() : can't uncompress frame 1 pixels\n", 0},
    {"encoded, runs out", 3, 2, 0, BYTES{5, 0, 1}, -1,
     "bam_decode_frames() : can't uncompress frame 1 pixels\n", 0},
    {"encoded, the marker last", 3, 2, 0, BYTES{5, 0}, -1,
     "bam_decode_frames() : can't uncompress frame 1 pixels\n", 0},
    {"no width", 0, 5, 1, BYTES{}, -1, "", 0},
    {"data at the end", 4, 4, 1, BYTES{}, -2, "", 0},
    {"sound", 3, 2, 0, BYTES{5, 0, 4}, -1, "", 1},
  };
  for (const auto &c : cases) {
    for (int shown = 0; shown < 2; shown++) {
      SCOPED_TRACE(std::string(c.name) + (shown ? ", shown" : ", not shown"));
      BAMW_S b = bamw_new();
      bamw_add_entry(&b, 2, 2, 0, 0, BYTES{1, 2, 3, 4}, 1);
      b.entries.push_back(BAMW_ENTRY_S{c.w, c.h, 0, 0, c.raw, c.data, -1});
      bamw_add_cycle(&b, shown ? std::vector<int>{0, 1} : std::vector<int>{0});
      BAMW_LAYOUT_S l;
      BYTES d = bamw_build(b, &l);
      if (c.offset == -2) point_entry(d, l, 1, (int64_t)d.size(), c.raw);
      std::string line = c.line;
      if (line == "END")
        line = "bam_decode_frames() : end frame data offset (" +
               std::to_string(d.size() - c.data.size() + 100) + ") is behind EOF (" +
               std::to_string(d.size()) + ")\n";
      LOADED_S r = load(d);
      EXPECT_EQ(r.bam == nullptr, !line.empty());
      EXPECT_EQ(r.out, line);
      if (r.bam) {
        EXPECT_EQ(pictures_made(r.bam), 1 + (shown && c.pictured));
      }
      free_bam(r.bam);
    }
  }
}

/* Entry 0 is 16 x 16 and shown; entry 1, 64 x 64, only when asked. A budget
   of entry 0's cost alone holds unless entry 1 is shown, or the cycles
   fail: every picture is then counted, and the budget's line comes first,
   as it did when all were made. */
TEST_F(ShownPictures, TheBudgetCountsTheShownPictures) {
  const int64_t first = 16 * 16 + 16 * (int64_t)sizeof(void *);
  const struct {
    const char *name;
    std::vector<int> shown;
    int bad_lookup;
    std::string out;
  } cases[] = {
    {"entry 1 not shown", {0}, 0, ""},
    {"entry 1 shown", {0, 1}, 0, "can't create BITMAP of frame 1\n"},
    {"cycles fail", {0}, 1, "can't create BITMAP of frame 1\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    BAMW_S b = bamw_new();
    bamw_add_entry(&b, 16, 16, 0, 0, BYTES(256, 1), 1);
    bamw_add_entry(&b, 64, 64, 0, 0, BYTES(4096, 2), 1);
    bamw_add_cycle(&b, c.shown);
    if (c.bad_lookup) b.lookup[0] = 2;
    bam_set_picture_budget(first);
    LOADED_S r = load(bamw_build(b));
    bam_set_picture_budget(0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.bam != nullptr, c.out.empty());
    if (r.bam) {
      EXPECT_EQ(pictures_made(r.bam), 1);
    }
    free_bam(r.bam);
  }
}

/* A shown entry that shares the picture of one no frame shows: the
   picture is made, once, for both. */
TEST_F(ShownPictures, AShownEntryTakesItsOwnersPicture) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 4, 4, 0, 0, BYTES(16, 9), 1);
  bamw_add_entry(&b, 4, 4, 1, 1, BYTES{}, 1);
  bamw_add_cycle(&b, {1});
  BAMW_LAYOUT_S l;
  BYTES d = bamw_build(b, &l);
  point_entry(d, l, 1, l.data_off, 1);
  LOADED_S r = load(d);
  ASSERT_NE(r.bam, nullptr) << r.out;
  EXPECT_EQ(r.bam->anim->entries[1].owner, 0);
  ASSERT_NE(r.bam->anim->bmp[1], nullptr);
  EXPECT_EQ(r.bam->anim->bmp[1], r.bam->anim->bmp[0]);
  EXPECT_EQ(r.bam->anim->bmp[1]->line[3][3], 9);
  EXPECT_EQ(pictures_made(r.bam), 1);
  free_bam(r.bam);
}

}  // namespace
