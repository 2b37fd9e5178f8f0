/*
** bam_decode_consuming, which gives the file's pages back while it decodes,
** against decode_bam of the same bytes: the same tree to the last pixel,
** and the same lines when the file is refused.
*/
#include <stdlib.h>
#include <string.h>
#include <gtest/gtest.h>
#include "bam/bam.h"
#include "bam_write.h"
#include "support/headless.h"

namespace {

/* Everything the tree holds that the file's bytes gave. */
void expect_same_tree(const BAM_ANIMATION_S *a, const BAM_ANIMATION_S *b, const std::string &what) {
  ASSERT_EQ(memcmp(a->bam_pal, b->bam_pal, 256 * sizeof *a->bam_pal), 0) << what;
  ASSERT_EQ(memcmp(a->pal, b->pal, 256 * sizeof *a->pal), 0) << what;
  const BAM_ANIM_S *x = a->anim, *y = b->anim;
  ASSERT_EQ(x->dir_count, y->dir_count) << what;
  ASSERT_EQ(x->bmp_count, y->bmp_count) << what;
  EXPECT_EQ(x->w, y->w) << what;
  EXPECT_EQ(x->h, y->h) << what;
  for (int d = 0; d < x->dir_count; d++) {
    ASSERT_EQ(x->dirs[d].frame_count, y->dirs[d].frame_count) << what;
    for (int f = 0; f < x->dirs[d].frame_count; f++)
      EXPECT_EQ(x->dirs[d].frames[f].header, y->dirs[d].frames[f].header) << what;
  }
  for (int i = 0; i < x->bmp_count; i++) {
    BITMAP *p = x->bmp[i], *q = y->bmp[i];
    ASSERT_EQ(p == nullptr, q == nullptr) << what << " entry " << i;
    if (!p) continue;
    ASSERT_EQ(p->w, q->w) << what;
    ASSERT_EQ(p->h, q->h) << what;
    for (int r = 0; r < p->h; r++)
      ASSERT_EQ(memcmp(p->line[r], q->line[r], (size_t)p->w), 0) << what << " entry " << i << " row " << r;
  }
}

/* Both decoders on `bytes`: the same tree, or both null after the same lines. */
void check(const BYTES &bytes, const std::string &what) {
  BAM_ANIMATION_S *kept = nullptr, *consumed = nullptr;
  std::string said = capture_messages([&] { kept = decode_bam(bytes.data(), (int32_t)bytes.size()); });
  unsigned char *buf = (unsigned char *)malloc(bytes.size() + 1);
  memcpy(buf, bytes.data(), bytes.size());
  std::string said_too =
      capture_messages([&] { consumed = bam_decode_consuming(buf, (int32_t)bytes.size()); });
  free(buf);
  EXPECT_EQ(said_too, said) << what;
  EXPECT_EQ(consumed == nullptr, kept == nullptr) << what;
  if (kept && consumed) expect_same_tree(kept, consumed, what);
  free_bam(kept);
  free_bam(consumed);
}

/* Entries of 200 x 200, each its own pattern, in cycles that show them out
   of order and twice: 14 MiB raw, so that pages are given back on the way. */
BAMW_S big_animation(int raw) {
  BAMW_S b = bamw_new();
  std::vector<int> order;
  for (int e = 0; e < 360; e++) {
    BYTES px(200 * 200);
    for (size_t k = 0; k < px.size(); k++) px[k] = (uint8_t)((int)(k % 200) < 20 + e % 50 ? 0 : 1 + (k * 7 + e) % 250);
    order.push_back(bamw_add_entry(&b, 200, 200, 100, 190, px, raw));
  }
  std::vector<int> back(order.rbegin(), order.rend());
  bamw_add_cycle(&b, back);
  bamw_add_cycle(&b, {order[5], order[300], order[5], order[0]});
  return b;
}

TEST(Consuming, SameTreeAsDecodeBam) {
  headless_allegro();
  BYTES raw = bamw_build(big_animation(1)), rle = bamw_build(big_animation(0));
  BYTES cut = rle;
  cut.resize(cut.size() - 3000);  /* the last pictures' streams run out */
  const struct { const char *what; BYTES bytes; } cases[] = {
    {"raw", raw},
    {"run-length", rle},
    {"BAMC of raw", bamw_compress(raw)},
    {"BAMC of run-length", bamw_compress(rle)},
    {"one stream shared by every entry", bamw_one_stream(40)},
    {"the smallest", bamw_build(bamw_two_entries())},
    {"run-length cut short", cut},
  };
  for (const auto &c : cases) check(c.bytes, c.what);
  const char *corpus[] = {"CHMB1G11.BAM", "rabbG11.bam", "btnhor.bam", "firescis.BAM", "swirl.bam"};
  for (const char *name : corpus) {
    std::string path = corpus_file(name);
    if (path.empty()) continue;
    check(read_bytes(path), name);
  }
}

}  // namespace
