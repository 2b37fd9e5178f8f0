/*
** usage.cpp -- which layers the frames really draw with: every pixel of
** every frame of every direction is looked up in the tagged palette, until
** every layer the palette holds is found.
*/
#include <string.h>
#include "layers/layers.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define USAGE_AVX2 1
#endif

enum { PAIR_VALUES = 65536 };

/* Layer bits (1 << tag) of each palette index; tags out of range have none. */
static void fill_bits(const BAM_PAL_ENTRY_S *bam_pal, unsigned char *bits) {
  for (int p = 0; p < 256; p++) {
    int t = bam_pal[p].tag;
    bits[p] = (unsigned char)(t >= 1 && t < LAYER_COUNT ? 1 << t : 0);
  }
}

/* Layer bits of every two-pixel value, second pixel in the high byte: one
   lookup stands for two pixels. */
static void fill_pair_bits(const unsigned char *bits, unsigned char *pair_bits) {
  for (int hi = 0; hi < 256; hi++) {
    unsigned char *out = pair_bits + 256 * hi;
    for (int lo = 0; lo < 256; lo++) out[lo] = (unsigned char)(bits[hi] | bits[lo]);
  }
}

/* Layer bits of the tags that occur in one 8-bit picture, two pixels a
   lookup. */
static unsigned picture_bits(BITMAP *bmp, const unsigned char *pair_bits) {
  unsigned seen = 0;
  const int w = bmp->w;
  /* the bitmap's own size bounds the reads, whatever the frame record says */
  for (int y = 0; y < bmp->h; y++) {
    const unsigned char *row = bmp->line[y];
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      uint16_t a, b;  /* either byte order: the table is symmetric */
      memcpy(&a, row + x, 2);
      memcpy(&b, row + x + 2, 2);
      seen |= pair_bits[a] | pair_bits[b];
    }
    for (; x < w; x++) seen |= pair_bits[row[x] << 8 | row[x]];  /* a pixel paired with itself */
  }
  return seen;
}

static unsigned row_bits(const unsigned char *row, int w, const unsigned char *bits) {
  unsigned seen = 0;
  for (int x = 0; x < w; x++) seen |= bits[row[x]];
  return seen;
}

#ifdef USAGE_AVX2
/* The palette indexes whose layer is not seen yet, as a membership test of
   32 pixels at once: index (h << 4 | l) is in when bit h of low[l] is set
   (h 0..7), or bit h - 8 of high[l] (h 8..15). */
struct PENDING_S {
  unsigned char low[16], high[16];
  int any;  /* non-zero while some index is in */
};

static void fill_pending(const unsigned char *bits, unsigned seen, PENDING_S *p) {
  memset(p, 0, sizeof(*p));
  for (int v = 0; v < 256; v++)
    if (bits[v] & ~seen) {
      int h = v >> 4, l = v & 15;
      if (h < 8) p->low[l] |= (unsigned char)(1 << h);
      else p->high[l] |= (unsigned char)(1 << (h - 8));
      p->any = -1;
    }
}

struct PENDING_TEST_S {
  __m256i low, high, nibble, top, bit;
};

/* The bits of 32 pixels' pending test: non-zero where a pixel is pending.
   A shuffle's index with its top bit set gives 0: v picks from low where
   the high nibble h < 8, v with that bit flipped from high where h >= 8;
   the bit for h is 1 << (h & 7). */
__attribute__((target("avx2"))) static inline __m256i pending_in(const PENDING_TEST_S *t,
                                                                 __m256i v) {
  __m256i entry = _mm256_or_si256(_mm256_shuffle_epi8(t->low, v),
                                  _mm256_shuffle_epi8(t->high, _mm256_xor_si256(v, t->top)));
  __m256i h = _mm256_and_si256(_mm256_srli_epi16(v, 4), t->nibble);
  return _mm256_and_si256(entry, _mm256_shuffle_epi8(t->bit, h));
}

/* Non-zero when one of the w pixels of the row (w at least 32) is pending;
   64 a step, two at a time, then the last 32 as a whole, over pixels tested
   already. */
__attribute__((target("avx2"))) static int row_pending(const unsigned char *row, int w,
                                                       const PENDING_S *p) {
  PENDING_TEST_S t;
  t.low = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i *)p->low));
  t.high = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i *)p->high));
  t.nibble = _mm256_set1_epi8(0x0f);
  t.top = _mm256_set1_epi8(-128);
  t.bit = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                           1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  __m256i hit = _mm256_setzero_si256(), hit2 = _mm256_setzero_si256();
  int x = 0;
  for (; x + 64 <= w; x += 64) {
    hit = _mm256_or_si256(hit, pending_in(&t, _mm256_loadu_si256((const __m256i *)(row + x))));
    hit2 = _mm256_or_si256(hit2, pending_in(&t, _mm256_loadu_si256((const __m256i *)(row + x + 32))));
  }
  for (; x < w; x += 32)
    hit = _mm256_or_si256(hit, pending_in(&t, _mm256_loadu_si256(
                                                  (const __m256i *)(row + (x + 32 <= w ? x : w - 32)))));
  hit = _mm256_or_si256(hit, hit2);
  return !_mm256_testz_si256(hit, hit);
}

/* The layers not in `seen` that occur in n bytes: tested 32 at a time
   against the pending indexes, a stretch of them looked at byte by byte only
   when it holds one (which takes at least one layer out of the test: five
   stretches at most) or is shorter than 32; no more bytes once every layer
   is seen. */
static unsigned span_bits(const unsigned char *at, long n, const unsigned char *bits, unsigned seen,
                          PENDING_S *pending) {
  enum { STRETCH = 2048 };
  for (long from = 0; from < n && pending->any; from += STRETCH) {
    const int len = (int)(n - from < (long)STRETCH ? n - from : (long)STRETCH);
    unsigned found = 0;
    if (len < 32 || row_pending(at + from, len, pending)) found = row_bits(at + from, len, bits);
    if (found & ~seen) {
      seen |= found;
      fill_pending(bits, seen, pending);
    }
  }
  return seen;
}

/* picture_bits for the layers not in `seen`; rows that follow each other
   in memory, as a memory bitmap's do, are one stretch of bytes. */
static unsigned picture_bits_wide(BITMAP *bmp, const unsigned char *bits, unsigned seen,
                                  PENDING_S *pending) {
  const int w = bmp->w, h = bmp->h;
  int joined = h > 0;
  for (int y = 1; y < h && joined; y++) joined = bmp->line[y] == bmp->line[y - 1] + w;
  if (joined) return span_bits(bmp->line[0], (long)w * h, bits, seen, pending);
  for (int y = 0; y < h && pending->any; y++) seen = span_bits(bmp->line[y], w, bits, seen, pending);
  return seen;
}
#endif

unsigned layers_usage_bits(const BAM_ANIMATION_S *bam, int wide) {
  if (!bam || !bam->anim || !bam->anim->dirs || !bam->bam_pal) return 0;
  static_assert(LAYER_COUNT <= 8, "layer bits fit in a byte");
  unsigned char bits[256];
  fill_bits(bam->bam_pal, bits);
  const BAM_ANIM_S *anim = bam->anim;
  unsigned seen = 0;
#ifdef USAGE_AVX2
  PENDING_S pending;
  if (wide && __builtin_cpu_supports("avx2")) {
    fill_pending(bits, 0, &pending);
    for (int d = 0; d < anim->dir_count && pending.any; d++) {
      const BAM_DIR_S *dir = &anim->dirs[d];
      for (int f = 0; dir->frames && f < dir->frame_count && pending.any; f++) {
        BITMAP *bmp = bam_frame_bitmap(bam, &dir->frames[f]);
        if (bmp && bitmap_color_depth(bmp) == 8) seen = picture_bits_wide(bmp, bits, seen, &pending);
      }
    }
    return seen;
  }
#else
  (void)wide;
#endif
  unsigned char pair_bits[PAIR_VALUES];
  fill_pair_bits(bits, pair_bits);
  for (int d = 0; d < anim->dir_count; d++) {
    const BAM_DIR_S *dir = &anim->dirs[d];
    for (int f = 0; dir->frames && f < dir->frame_count; f++) {
      BITMAP *bmp = bam_frame_bitmap(bam, &dir->frames[f]);
      if (bmp && bitmap_color_depth(bmp) == 8) seen |= picture_bits(bmp, pair_bits);
    }
  }
  return seen;
}

void scan_layer_usage(const BAM_ANIMATION_S *bam, LAYER_S *layers) {
  unsigned seen = layers_usage_bits(bam, -1);
  for (int t = 1; t < LAYER_COUNT; t++)
    if (seen & (1u << t)) {
      layers[t].used = -1;
      layers[t].active = -1;
    }
}
