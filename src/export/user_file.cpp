/*
** user_file.cpp -- the per-animation user file: 42 packed little-endian
** bytes, active (4) and row (2) of layers 1 to 5, then dir, frame and
** show_pivot (4 each).
*/
#include <stdio.h>
#include "bam/bam_bytes.h"
#include "export/export.h"

enum { USER_FILE_SIZE = 42, LAYER_FIELDS = 6, VIEW_FIELDS = 30 };

/* A field the file does not hold whole keeps its value. */
static void get_s32(const unsigned char *d, int32_t size, int at, int *field) {
  if (bytes_inside(size, at, 4)) *field = read_s32(d, size, at);
}

static void get_s16(const unsigned char *d, int32_t size, int at, int16_t *field) {
  if (bytes_inside(size, at, 2)) *field = (int16_t)read_s16(d, size, at);
}

static void put_le(unsigned char *d, int at, int width, uint32_t v) {
  for (int i = 0; i < width; i++) d[at + i] = (unsigned char)(v >> (8 * i));
}

void read_user_file(const char *anim_path, CHOICE_S *c, const BAM_ANIMATION_S *bam) {
  FILE *f = fopen(make_out_name(anim_path, "_user.bin").c_str(), "rb");
  if (!f) return;
  unsigned char d[USER_FILE_SIZE];
  int32_t size = (int32_t)fread(d, 1, sizeof d, f);
  fclose(f);
  for (int k = 1; k < LAYER_COUNT; k++) {
    LAYER_S *l = &c->layers[k];
    int at = LAYER_FIELDS * (k - 1);
    get_s32(d, size, at, &l->active);
    if (l->used != -1) l->active = 0;  /* a layer not in the frames never starts on */
    get_s16(d, size, at + 4, &l->row);
  }
  get_s32(d, size, VIEW_FIELDS, &c->dir);
  get_s32(d, size, VIEW_FIELDS + 4, &c->frame);
  get_s32(d, size, VIEW_FIELDS + 8, &c->show_pivot);
  /* rows are ranged once the gradient library is loaded */
  int dir_count = bam && bam->anim ? bam->anim->dir_count : 0;
  if (c->dir < 0 || c->dir >= dir_count) c->dir = 0;
  if (!bam_frame_at(bam, c->dir, c->frame)) c->frame = 0;
}

int write_user_file(const char *anim_path, const CHOICE_S *c) {
  std::string name = make_out_name(anim_path, "_user.bin");
  if (out_name_is_animation(name.c_str(), anim_path)) return -1;
  unsigned char d[USER_FILE_SIZE];
  for (int k = 1; k < LAYER_COUNT; k++) {
    int at = LAYER_FIELDS * (k - 1);
    put_le(d, at, 4, (uint32_t)c->layers[k].active);
    put_le(d, at + 4, 2, (uint16_t)c->layers[k].row);
  }
  put_le(d, VIEW_FIELDS, 4, (uint32_t)c->dir);
  put_le(d, VIEW_FIELDS + 4, 4, (uint32_t)c->frame);
  put_le(d, VIEW_FIELDS + 8, 4, (uint32_t)c->show_pivot);
  FILE *f = fopen(name.c_str(), "wb");
  if (!f) return -1;
  size_t written = fwrite(d, 1, sizeof d, f);
  return fclose(f) == 0 && written == sizeof d ? 0 : -1;
}
