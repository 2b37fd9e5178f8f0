/*
** load_bench.cpp -- the loader, the usage scan and the recolouring, each
** beside the plain memory work it cannot beat.
*/
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include <sys/mman.h>
#include <immintrin.h>
#include <benchmark/benchmark.h>
#include "bam/bam.h"
#include "layers/layers.h"
#include "bench.h"

static const BYTES *input(int which) {
  const BENCH_INPUTS_S *in = bench_inputs();
  const BYTES *all[] = {&in->rle, &in->raw, &in->rle_bamc, &in->raw_bamc, &in->corpus};
  return all[which];
}

enum { IN_RLE, IN_RAW, IN_RLE_BAMC, IN_RAW_BAMC, IN_CORPUS };

/* Heap kept between loads (warm): the pictures reuse pages the last load
   touched, so what remains is decoding itself. Otherwise each load gets
   fresh heap pages from the kernel, as the viewer's one load does: every
   free page is given back after each load, wherever it lies (the
   benchmarks run in turn, and the animations others keep may sit above
   it). Blocks past the mmap threshold (the inflated copy) are fresh
   mappings either way. */
static void keep_heap(int keep) {
  mallopt(M_TRIM_THRESHOLD, keep ? 1 << 30 : 128 * 1024);
  if (!keep) malloc_trim(0);
}

static void decode(benchmark::State &state, int which, int warm) {
  const BYTES *b = input(which);
  if (b->empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  keep_heap(warm);
  for (auto _ : state) {
    BAM_ANIMATION_S *bam = decode_bam(b->data(), (int32_t)b->size());
    benchmark::DoNotOptimize(bam);
    state.PauseTiming();
    if (!bam) state.SkipWithError("decode_bam failed");
    free_bam(bam);
    if (!warm) malloc_trim(0);  /* every free page back, wherever it lies in the heap */
    state.ResumeTiming();
  }
  keep_heap(0);
}

static void copy_bytes(benchmark::State &state, int64_t bytes) {
  if (bytes <= 0) {
    state.SkipWithError("no corpus");
    return;
  }
  std::vector<uint8_t> src((size_t)bytes, 1), dst((size_t)bytes, 2);
  for (auto _ : state) {
    memcpy(dst.data(), src.data(), (size_t)bytes);
    benchmark::ClobberMemory();
  }
}

/* The same bytes into as many fresh blocks as the pictures take: the cost
   of the kernel's first touch of each page. Copied from one block (what a
   run-length decoder writes), or (from_file) each from its picture's place
   in the raw file, as the raw decoder copies them. */
static void copy_fresh_blocks(benchmark::State &state, int from_file) {
  const int64_t block = (int64_t)BENCH_SIDE * BENCH_SIDE;
  std::vector<uint8_t> src((size_t)block, 1);
  const BYTES &file = bench_inputs()->raw;
  if (from_file && (int64_t)file.size() < block * BENCH_ENTRIES) {
    state.SkipWithError("raw animation smaller than its pictures");
    return;
  }
  std::vector<void *> blocks(BENCH_ENTRIES);
  for (auto _ : state) {
    for (int i = 0; i < BENCH_ENTRIES; i++)
      blocks[i] = memcpy(malloc((size_t)block), from_file ? file.data() + block * i : src.data(),
                         (size_t)block);
    benchmark::ClobberMemory();
    state.PauseTiming();
    for (void *p : blocks) free(p);
    malloc_trim(0);  /* as the cold decode gives its pages back */
    state.ResumeTiming();
  }
}
static void copy_fresh(benchmark::State &s) { copy_fresh_blocks(s, 0); }
static void copy_fresh_file(benchmark::State &s) { copy_fresh_blocks(s, 1); }
BENCHMARK(copy_fresh)->UseRealTime();
BENCHMARK(copy_fresh_file)->UseRealTime();

/* The decoder's floor with the heap kept warm: 400 blocks of 64 KiB the
   last pass wrote too, each filled by one copy from the raw file's bytes
   (copy), or only set (the run-length decoder writes each byte once but
   reads fewer); or (as_bitmaps) 8-bit Allegro bitmaps of 256 x 256 made
   anew on that heap, as the decoder must leave the pictures. */
static void warm_pictures(benchmark::State &state, int copy, int as_bitmaps) {
  const int64_t block = (int64_t)BENCH_SIDE * BENCH_SIDE;
  const BYTES &file = bench_inputs()->raw;
  if ((int64_t)file.size() < block * BENCH_ENTRIES) {
    state.SkipWithError("raw animation smaller than its pictures");
    return;
  }
  keep_heap(1);
  std::vector<BITMAP *> bmps(BENCH_ENTRIES);
  std::vector<std::vector<uint8_t>> blocks(as_bitmaps ? 0 : BENCH_ENTRIES,
                                           std::vector<uint8_t>((size_t)block, 0));
  for (auto _ : state) {
    for (int i = 0; i < BENCH_ENTRIES; i++) {
      unsigned char *to = as_bitmaps ? (bmps[i] = create_bitmap_ex(8, BENCH_SIDE, BENCH_SIDE))->line[0]
                                     : blocks[i].data();
      if (copy) memcpy(to, file.data() + block * i, (size_t)block);
      else memset(to, i, (size_t)block);
    }
    benchmark::ClobberMemory();
    if (!as_bitmaps) continue;
    state.PauseTiming();
    for (BITMAP *b : bmps) destroy_bitmap(b);
    state.ResumeTiming();
  }
  keep_heap(0);
}
static void copy_warm(benchmark::State &s) { warm_pictures(s, 1, 0); }
static void copy_warm_bitmaps(benchmark::State &s) { warm_pictures(s, 1, 1); }
static void fill_warm(benchmark::State &s) { warm_pictures(s, 0, 0); }
BENCHMARK(copy_warm)->UseRealTime();
BENCHMARK(copy_warm_bitmaps)->UseRealTime();
BENCHMARK(fill_warm)->UseRealTime();

/* The real creature's pictures as the loader must leave them, on a heap
   kept warm as its decode's figure is: one 8-bit Allegro bitmap of each
   picture's size, its bytes copied in at once; or (as_bitmaps 0) the same
   bytes into plain blocks of the same sizes, which leaves Allegro's share
   of that floor. */
static void copy_warm_pictures(benchmark::State &state, int as_bitmaps) {
  const std::vector<int> &sides = bench_inputs()->corpus_sides;
  if (sides.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  keep_heap(1);
  std::vector<uint8_t> src((size_t)bench_inputs()->corpus_picture_bytes, 1);
  std::vector<BITMAP *> bmps(sides.size() / 2);
  std::vector<void *> blocks(sides.size() / 2);
  for (auto _ : state) {
    const uint8_t *from = src.data();
    for (size_t i = 0; i < blocks.size(); i++) {
      const int w = sides[2 * i], h = sides[2 * i + 1];
      const size_t bytes = (size_t)w * h;
      if (as_bitmaps) bmps[i] = create_bitmap_ex(8, w, h);
      blocks[i] = memcpy(as_bitmaps ? bmps[i]->line[0] : malloc(bytes), from, bytes);
      from += bytes;
    }
    benchmark::ClobberMemory();
    state.PauseTiming();
    for (size_t i = 0; i < blocks.size(); i++)
      if (as_bitmaps) destroy_bitmap(bmps[i]);
      else free(blocks[i]);
    state.ResumeTiming();
  }
  keep_heap(0);
}
static void copy_warm_bitmaps_corpus(benchmark::State &s) { copy_warm_pictures(s, 1); }
static void copy_warm_corpus(benchmark::State &s) { copy_warm_pictures(s, 0); }
BENCHMARK(copy_warm_bitmaps_corpus)->UseRealTime();
BENCHMARK(copy_warm_corpus)->UseRealTime();

/* zlib alone, into a buffer that is already there, of whole 2 MiB pages
   (as few misses of the address cache as the fresh huge pages below). */
static void inflate_stream(benchmark::State &state, int which) {
  const BYTES *b = input(which);
  int32_t expected = (int32_t)(b->at(8) | b->at(9) << 8 | b->at(10) << 16 | b->at(11) << 24);
  const size_t huge = (size_t)2 << 20, whole = ((size_t)expected + huge) / huge * huge;
  void *out = NULL;
  if (posix_memalign(&out, huge, whole) != 0) {
    state.SkipWithError("no memory");
    return;
  }
  madvise(out, whole, MADV_HUGEPAGE);
  memset(out, 0, whole);
  for (auto _ : state) {
    uLongf made = (uLongf)expected;
    if (uncompress((unsigned char *)out, &made, b->data() + 12, (uLong)(b->size() - 12)) != Z_OK)
      state.SkipWithError("uncompress failed");
    benchmark::ClobberMemory();
  }
  free(out);
}

BENCHMARK_CAPTURE(decode, rle, IN_RLE, 0)->UseRealTime();
BENCHMARK_CAPTURE(decode, raw, IN_RAW, 0)->UseRealTime();
BENCHMARK_CAPTURE(decode, rle_bamc, IN_RLE_BAMC, 0)->UseRealTime();
BENCHMARK_CAPTURE(decode, raw_bamc, IN_RAW_BAMC, 0)->UseRealTime();
BENCHMARK_CAPTURE(decode, corpus, IN_CORPUS, 1)->UseRealTime();
BENCHMARK_CAPTURE(decode, rle_warm, IN_RLE, 1)->UseRealTime();
BENCHMARK_CAPTURE(decode, raw_warm, IN_RAW, 1)->UseRealTime();
static void memcpy_large(benchmark::State &s) { copy_bytes(s, bench_inputs()->picture_bytes); }
static void memcpy_corpus(benchmark::State &s) { copy_bytes(s, bench_inputs()->corpus_picture_bytes); }
BENCHMARK(memcpy_large)->UseRealTime();
BENCHMARK(memcpy_corpus)->UseRealTime();
/* The same into a fresh zero-filled block each time, as the loader has it. */
static void inflate_fresh(benchmark::State &state, int which) {
  const BYTES *b = input(which);
  int32_t expected = (int32_t)(b->at(8) | b->at(9) << 8 | b->at(10) << 16 | b->at(11) << 24);
  for (auto _ : state) {
    unsigned char *out = (unsigned char *)calloc((size_t)expected + 1, 1);
    uLongf made = (uLongf)expected;
    if (!out || uncompress(out, &made, b->data() + 12, (uLong)(b->size() - 12)) != Z_OK)
      state.SkipWithError("uncompress failed");
    benchmark::ClobberMemory();
    free(out);
  }
}
BENCHMARK_CAPTURE(inflate_fresh, raw_bamc, IN_RAW_BAMC)->UseRealTime();

/* The same into the cheapest fresh memory there is: a block of whole 2 MiB
   pages, each a single fault, the kernel zeroing it the one cost left. */
static void inflate_fresh_huge(benchmark::State &state, int which) {
  const BYTES *b = input(which);
  int32_t expected = (int32_t)(b->at(8) | b->at(9) << 8 | b->at(10) << 16 | b->at(11) << 24);
  const size_t huge = (size_t)2 << 20, whole = ((size_t)expected + huge) / huge * huge;
  for (auto _ : state) {
    void *out = NULL;
    if (posix_memalign(&out, huge, whole) != 0) {
      state.SkipWithError("no memory");
      break;
    }
    madvise(out, whole, MADV_HUGEPAGE);
    uLongf made = (uLongf)expected;
    if (uncompress((unsigned char *)out, &made, b->data() + 12, (uLong)(b->size() - 12)) != Z_OK)
      state.SkipWithError("uncompress failed");
    benchmark::ClobberMemory();
    free(out);
  }
}
BENCHMARK_CAPTURE(inflate_fresh_huge, rle_bamc, IN_RLE_BAMC)->UseRealTime();
BENCHMARK_CAPTURE(inflate_fresh_huge, raw_bamc, IN_RAW_BAMC)->UseRealTime();

BENCHMARK_CAPTURE(inflate_stream, rle_bamc, IN_RLE_BAMC)->UseRealTime();
BENCHMARK_CAPTURE(inflate_stream, raw_bamc, IN_RAW_BAMC)->UseRealTime();

/* A decoded, classified animation that stays for the benchmarks below. */
static BAM_ANIMATION_S *loaded(int which) {
  static BAM_ANIMATION_S *bams[IN_CORPUS + 1];
  if (!bams[which] && !input(which)->empty()) {
    bams[which] = decode_bam(input(which)->data(), (int32_t)input(which)->size());
    classify_palette(bams[which]);
  }
  return bams[which];
}

/* The same animation with one layer left in the palette only at an index
   no pixel has (layer 5's entries untagged, that index tagged 5): the scan
   cannot stop before its last pixel, which makes it read every one. Null
   when every index is drawn. */
static BAM_ANIMATION_S *loaded_unused_layer(int which) {
  static BAM_ANIMATION_S *bams[IN_CORPUS + 1];
  if (bams[which] || input(which)->empty()) return bams[which];
  BAM_ANIMATION_S *bam = decode_bam(input(which)->data(), (int32_t)input(which)->size());
  if (!bam) return NULL;
  classify_palette(bam);
  bool drawn[256] = {false};
  const BAM_ANIM_S *a = bam->anim;
  for (int d = 0; d < a->dir_count; d++)
    for (int f = 0; f < a->dirs[d].frame_count; f++) {
      BITMAP *bmp = bam_frame_bitmap(bam, &a->dirs[d].frames[f]);
      for (int y = 0; bmp && y < bmp->h; y++)
        for (int x = 0; x < bmp->w; x++) drawn[bmp->line[y][x]] = true;
    }
  int unused = 255;
  while (unused > 0 && drawn[unused]) unused--;
  if (unused == 0) {
    free_bam(bam);
    return NULL;
  }
  for (int i = 0; i < 256; i++)
    if (bam->bam_pal[i].tag == 5) bam->bam_pal[i].tag = 0;
  bam->bam_pal[unused].tag = 5;
  return bams[which] = bam;
}

/* The scan as both programs run it (wide) or its portable form. */
static void scan_usage(benchmark::State &state, const BAM_ANIMATION_S *bam, int wide) {
  if (!bam) {
    state.SkipWithError("no animation");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(layers_usage_bits(bam, wide));
}
static void scan(benchmark::State &state, int which) { scan_usage(state, loaded(which), -1); }
static void scan_unused(benchmark::State &state, int which) {
  scan_usage(state, loaded_unused_layer(which), -1);
}
static void scan_portable(benchmark::State &state, int which) {
  scan_usage(state, loaded_unused_layer(which), 0);
}

/* n bytes or-ed, 32 at a time: the cheapest use of every byte. */
__attribute__((target("avx2"))) static unsigned char or_bytes(const unsigned char *at, long n) {
  __m256i any = _mm256_setzero_si256();
  long i = 0;
  for (; i + 32 <= n; i += 32) any = _mm256_or_si256(any, _mm256_loadu_si256((const __m256i *)(at + i)));
  unsigned char lanes[32], out = 0;
  _mm256_storeu_si256((__m256i *)lanes, any);
  for (unsigned char l : lanes) out |= l;
  for (; i < n; i++) out |= at[i];
  return out;
}

/* Every pixel the scan looks at, read once: the frames of the directions,
   a picture's rows one stretch where they follow each other in memory, as
   the scan takes them. */
static void read_pass(benchmark::State &state, int which) {
  const BAM_ANIMATION_S *bam = loaded_unused_layer(which);
  if (!bam) {
    state.SkipWithError("no animation");
    return;
  }
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2: the scan's own form is the portable one");
    return;
  }
  const BAM_ANIM_S *a = bam->anim;
  for (auto _ : state) {
    unsigned char any = 0;
    for (int d = 0; d < a->dir_count; d++)
      for (int f = 0; f < a->dirs[d].frame_count; f++) {
        BITMAP *bmp = bam_frame_bitmap(bam, &a->dirs[d].frames[f]);
        if (!bmp) continue;
        int joined = bmp->h > 0;
        for (int y = 1; y < bmp->h && joined; y++) joined = bmp->line[y] == bmp->line[y - 1] + bmp->w;
        if (joined) any |= or_bytes(bmp->line[0], (long)bmp->w * bmp->h);
        else
          for (int y = 0; y < bmp->h; y++) any |= or_bytes(bmp->line[y], bmp->w);
      }
    benchmark::DoNotOptimize(any);
  }
}

BENCHMARK_CAPTURE(scan, rle, IN_RLE)->UseRealTime();
BENCHMARK_CAPTURE(scan, corpus, IN_CORPUS)->UseRealTime();
BENCHMARK_CAPTURE(scan_unused, rle, IN_RLE)->UseRealTime();
BENCHMARK_CAPTURE(scan_unused, corpus, IN_CORPUS)->UseRealTime();
BENCHMARK_CAPTURE(scan_portable, rle, IN_RLE)->UseRealTime();
BENCHMARK_CAPTURE(scan_portable, corpus, IN_CORPUS)->UseRealTime();
BENCHMARK_CAPTURE(read_pass, rle, IN_RLE)->UseRealTime();
BENCHMARK_CAPTURE(read_pass, corpus, IN_CORPUS)->UseRealTime();


/* Five active layers on distinct rows of the shipped gradient library. */
static void recolour(benchmark::State &state) {
  BAM_ANIMATION_S *bam = loaded(IN_RLE);
  BITMAP *pal32 = NULL;
  int *cmap_idx = NULL;
  LAYER_S layers[LAYER_COUNT];
  init_layer_table(layers);
  scan_layer_usage(bam, layers);
  if (load_gradient_library(KAV_SOURCE "/data/pal32.bmp", KAV_SOURCE "/data/pal32idx.txt",
                            &pal32, &cmap_idx, layers) != 0) {
    state.SkipWithError("no gradient library");
    return;
  }
  for (int k = 1; k < LAYER_COUNT; k++) layers[k].row = (int16_t)((7 * k) % pal32->h);
  PALETTE backup;
  memcpy(backup, bam->pal, sizeof(PALETTE));
  int active = 0;
  for (int k = 1; k < LAYER_COUNT; k++) active += layers[k].active != 0;
  if (active != 5) state.SkipWithError("not five active layers");
  for (auto _ : state) {
    recolour_palette(bam, layers, backup, pal32);
    benchmark::ClobberMemory();
  }
  memcpy(bam->pal, backup, sizeof(PALETTE));
  destroy_bitmap(pal32);
  free(cmap_idx);
}
BENCHMARK(recolour)->UseRealTime();
