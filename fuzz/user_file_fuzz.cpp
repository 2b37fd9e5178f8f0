/*
** user_file_fuzz.cpp -- any bytes as the user file of a fixed animation:
** the state read must be one the viewer can show, and what is written
** back must be that state in the 42-byte layout.
*/
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "bam/bam.h"
#include "bam_write.h"
#include "export/export.h"
#include "fuzz_support.h"

static std::string anim_path, user_path;
static BAM_ANIMATION_S *bam;

/* Three directions of 2, 0 and 3 frames. */
static BAM_ANIMATION_S *fixed_animation(void) {
  BAMW_S b = bamw_new();
  for (int i = 0; i < 3; i++) bamw_add_entry(&b, 2, 2, 0, 0, BYTES{1, 2, 3, 4}, 1);
  bamw_add_cycle(&b, {0, 1});
  bamw_add_cycle(&b, {});
  bamw_add_cycle(&b, {2, 1, 0});
  BYTES d = bamw_build(b);
  BAM_ANIMATION_S *a = decode_bam(d.data(), (int32_t)d.size());
  if (!a) abort();
  return a;
}

static long get_le(const uint8_t *d, int at, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; i++) v |= (uint32_t)d[at + i] << (8 * i);
  return width == 2 ? (long)(int16_t)v : (long)(int32_t)v;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_headless();
  anim_path = fuzz_scratch("user") + "/walk.bam";
  user_path = make_out_name(anim_path.c_str(), "_user.bin");
  bam = fixed_animation();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_write_file(user_path, data, size);
  CHOICE_S v;
  init_choice(&v);
  for (int k = 1; k < LAYER_COUNT; k++) v.layers[k].used = v.layers[k].active = k % 2 ? -1 : 0;
  read_user_file(anim_path.c_str(), &v, bam);

  if (v.dir < 0 || v.dir >= bam->anim->dir_count) abort();
  if (v.frame != 0 && !bam_frame_at(bam, v.dir, v.frame)) abort();
  for (int k = 1; k < LAYER_COUNT; k++) {
    const LAYER_S *l = &v.layers[k];
    if (l->used != -1 && l->active != 0) abort();
    /* a field the file holds whole is taken as stored */
    int at = 6 * (k - 1);
    if (size >= (size_t)at + 4 && l->used == -1 && l->active != get_le(data, at, 4)) abort();
    if (size >= (size_t)at + 6 && l->row != get_le(data, at + 4, 2)) abort();
  }
  if (size >= 42 && v.show_pivot != get_le(data, 38, 4)) abort();

  write_user_file(anim_path.c_str(), &v);
  uint8_t back[64];
  FILE *f = fopen(user_path.c_str(), "rb");
  if (!f) abort();
  size_t got = fread(back, 1, sizeof back, f);
  fclose(f);
  if (got != 42) abort();
  for (int k = 1; k < LAYER_COUNT; k++) {
    if (get_le(back, 6 * (k - 1), 4) != v.layers[k].active) abort();
    if (get_le(back, 6 * (k - 1) + 4, 2) != v.layers[k].row) abort();
  }
  if (get_le(back, 30, 4) != v.dir || get_le(back, 34, 4) != v.frame ||
      get_le(back, 38, 4) != v.show_pivot)
    abort();
  return 0;
}
