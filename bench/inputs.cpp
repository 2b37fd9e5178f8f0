/*
** inputs.cpp -- the animations the benchmarks load: 400 sprite-like frame
** entries of 256 x 256 in 8 directions, drawn by program, and the real
** creature of the corpus when it is beside the project.
*/
#include <stdio.h>
#include <stdlib.h>
#include <allegro.h>
#include "bam/bam.h"
#include "bench.h"

/* Palette: pure green 0 (clear colour), the five layers' ramps of 32 at 1,
   33, 65, 97 and 129, greys after them, black at 255. */
enum { RAMP = 32, GREY_FIRST = 161, BLACK = 255 };

static void bench_palette(BAMW_S *b) {
  for (int k = 0; k < RAMP; k++) {
    uint8_t v = (uint8_t)(40 + 6 * k);
    const uint8_t ramps[5][3] = {{v, 0, 0}, {v, v, 0}, {0, 0, v}, {0, v, v}, {v, 0, v}};
    for (int l = 0; l < 5; l++)
      for (int c = 0; c < 3; c++) b->pal[1 + RAMP * l + k][c] = ramps[l][c];
  }
  for (int i = GREY_FIRST; i < BLACK; i++)
    b->pal[i][0] = b->pal[i][1] = b->pal[i][2] = (uint8_t)(i - 60);
  b->pal[BLACK][0] = b->pal[BLACK][1] = b->pal[BLACK][2] = 0;
}

/* One body: an ellipse that breathes from entry to entry, clear around it,
   a dark outline, bands of the five layers shaded across, and a gap between
   the legs. */
static BYTES sprite(int e) {
  const int side = BENCH_SIDE, cx = side / 2;
  const int rx = 70 + (e % 7) * 4, ry = 112 + (e % 5) * 3;
  BYTES px((size_t)side * side, 0);
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      int dx = x - cx, dy = y - cx;
      int64_t d = (int64_t)dx * dx * ry * ry + (int64_t)dy * dy * rx * rx;
      int64_t r2 = (int64_t)rx * rx * ry * ry;
      if (d > r2) continue;
      if (y > 190 && dx > -6 - (e % 3) && dx < 6) continue;
      uint8_t *p = &px[(size_t)y * side + x];
      if (d > r2 - r2 / 24) { *p = (uint8_t)(dx < 0 ? BLACK : GREY_FIRST + (y & 31)); continue; }
      int band = y < 60 ? 0 : y < 96 ? 1 : y < 150 ? 2 : y < 196 ? 3 : 4;
      int shade = ((x * 3 + y * 5 + e) >> 3) & (RAMP - 1);
      *p = (uint8_t)(1 + RAMP * band + shade);
    }
  }
  return px;
}

BYTES bench_animation(int entries, int raw) {
  BAMW_S b = bamw_new();
  bench_palette(&b);
  const int per_dir = entries / BENCH_DIRS;
  for (int d = 0; d < BENCH_DIRS; d++) {
    std::vector<int> cycle;
    for (int f = 0; f < per_dir; f++) {
      int e = d * per_dir + f;
      /* feet on the pivot, swaying a little: the box is a bit wider than a frame */
      cycle.push_back(bamw_add_entry(&b, BENCH_SIDE, BENCH_SIDE, BENCH_SIDE / 2 + (f % 5) - 2,
                                     BENCH_SIDE - 24, sprite(e), raw));
    }
    bamw_add_cycle(&b, cycle);
  }
  return bamw_build(b);
}

enum { HUGE_SIDE = 8192, HUGE_FRAMES = 3 };

/* Three 8192 x 8192 frames, run-length encoded: clear but for a band of the
   hair ramp through the middle, a little lower in each frame. */
BYTES bench_huge_animation(void) {
  BAMW_S b = bamw_new();
  for (int k = 0; k < 32; k++) {
    b.pal[2 + k][0] = (uint8_t)(40 + 6 * k);
    b.pal[2 + k][1] = b.pal[2 + k][2] = 0;
  }
  std::vector<int> cycle;
  for (int f = 0; f < HUGE_FRAMES; f++) {
    BYTES px((size_t)HUGE_SIDE * HUGE_SIDE, 0);
    for (int y = HUGE_SIDE / 2 - 200 + 40 * f; y < HUGE_SIDE / 2 + 200 + 40 * f; y++)
      for (int x = HUGE_SIDE / 2 - 300; x < HUGE_SIDE / 2 + 300; x++)
        px[(size_t)y * HUGE_SIDE + x] = (uint8_t)(2 + ((x + y) & 31));
    cycle.push_back(bamw_add_entry(&b, HUGE_SIDE, HUGE_SIDE, HUGE_SIDE / 2, HUGE_SIDE / 2, px, 0));
  }
  bamw_add_cycle(&b, cycle);
  return bamw_build(b);
}

std::string bench_corpus_path(void) {
  std::string path = KAV_CORPUS "/CHMB1G11.BAM";
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "";
  fclose(f);
  return path;
}

/* Bytes the decoder writes: width x height of every entry with a picture;
   with `sides`, the width and height of each picture made (a shared one
   once). */
static int64_t picture_bytes(const BYTES &bam, std::vector<int> *sides = NULL) {
  BAM_ANIMATION_S *a = decode_bam(bam.data(), (int32_t)bam.size());
  int64_t sum = 0;
  for (int i = 0; a && i < a->anim->bmp_count; i++) {
    BITMAP *bmp = a->anim->bmp[i];
    if (!bmp) continue;
    sum += (int64_t)bmp->w * bmp->h;
    if (sides && a->anim->entries[i].owner == i) {
      sides->push_back(bmp->w);
      sides->push_back(bmp->h);
    }
  }
  free_bam(a);
  return sum;
}

int bench_write_file(const std::string &path, const BYTES &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return -1;
  size_t put = fwrite(bytes.data(), 1, bytes.size(), f);
  return fclose(f) == 0 && put == bytes.size() ? 0 : -1;
}

static void remove_scratch(void) {
  std::string cmd = "rm -rf '" + bench_inputs()->dir + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "can't remove %s\n", bench_inputs()->dir.c_str());
}

const BENCH_INPUTS_S *bench_inputs(void) {
  static BENCH_INPUTS_S in;
  static int made = 0;
  if (made) return &in;
  made = 1;
  headless_allegro();
  in.rle = bench_animation(BENCH_ENTRIES, 0);
  in.raw = bench_animation(BENCH_ENTRIES, 1);
  in.rle_bamc = bamw_compress(in.rle);
  in.raw_bamc = bamw_compress(in.raw);
  in.picture_bytes = picture_bytes(in.rle);
  std::string corpus = bench_corpus_path();
  if (!corpus.empty()) {
    unsigned char *buf;
    int32_t size;
    if ((buf = read_file_in_mem(corpus.c_str(), &size)) != NULL) {
      in.corpus.assign(buf, buf + size);
      free(buf);
      in.corpus_picture_bytes = picture_bytes(in.corpus, &in.corpus_sides);
    }
  }
  /* TMPDIR picks the file system the written figures are measured on */
  const char *tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kav_bench_XXXXXX";
  if (mkdtemp(&tmpl[0])) {
    in.dir = tmpl;
    atexit(remove_scratch);
  }
  return &in;
}

void bench_print_line(const char *figure, const std::string &value, const char *floor,
                      const std::string &floor_value, double ratio, const std::string &target,
                      const char *verdict) {
  char r[16] = "-";
  if (ratio >= 0) snprintf(r, sizeof r, "%.2f", ratio);
  printf("%-38s %11s  %-40s %11s %7s  %-13s %s\n", figure, value.c_str(), floor,
         floor_value.c_str(), r, target.c_str(), verdict);
}
