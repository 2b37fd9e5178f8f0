/*
** user_file.cpp -- the per-animation user file: 42 packed little-endian
** bytes, active (4) and row (2) of layers 1 to 5, then dir, frame and
** show_pivot (4 each).
*/
#include <errno.h>
#include <string.h>
#include "bam/bam_bytes.h"
#include "export/export.h"
#include "msg/msg.h"
#include "os/os.h"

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

/* Up to 42 bytes of the user file when it is a regular file; -1 when
   there is none to read (a line says why, unless it is simply missing or
   unreadable). Read without blocking, so that a FIFO cannot hold the
   start-up. */
static int32_t read_user_bytes(const std::string &name, unsigned char *d, int *missing) {
  int failure;
  int64_t size = os_read_start(name.c_str(), d, USER_FILE_SIZE, &failure);
  *missing = size < 0 && failure == OS_READ_OPEN && errno == ENOENT;
  if (size < 0 && failure != OS_READ_OPEN) kav_msg("%s ignored : not a regular file\n", msg_name(name).c_str());
  return (int32_t)size;
}

void read_user_file(const char *anim_path, CHOICE_S *c, const BAM_ANIMATION_S *bam) {
  unsigned char d[USER_FILE_SIZE];
  std::string name = make_out_name(anim_path, "_user.bin");
  std::string old = export_old_out_name(anim_path, "_user.bin");
  int missing;
  int32_t size = read_user_bytes(name, d, &missing);
  /* the next Esc writes it under its own name */
  if (missing && old != name) size = read_user_bytes(old, d, &missing);
  if (size < 0) return;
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

/* The 42 bytes of the user file of choice c. */
static void user_bytes(const CHOICE_S *c, unsigned char *d) {
  for (int k = 1; k < LAYER_COUNT; k++) {
    int at = LAYER_FIELDS * (k - 1);
    put_le(d, at, 4, (uint32_t)c->layers[k].active);
    put_le(d, at + 4, 2, (uint16_t)c->layers[k].row);
  }
  put_le(d, VIEW_FIELDS, 4, (uint32_t)c->dir);
  put_le(d, VIEW_FIELDS + 4, 4, (uint32_t)c->frame);
  put_le(d, VIEW_FIELDS + 8, 4, (uint32_t)c->show_pivot);
}

int write_user_file(const char *anim_path, const CHOICE_S *c) {
  unsigned char d[USER_FILE_SIZE];
  user_bytes(c, d);
  return export_write_file(make_out_name(anim_path, "_user.bin").c_str(), anim_path, d, sizeof d);
}

int export_user_choice_differs(const CHOICE_S *a, const CHOICE_S *b) {
  unsigned char da[USER_FILE_SIZE], db[USER_FILE_SIZE];
  user_bytes(a, da);
  user_bytes(b, db);
  return memcmp(da, db, sizeof da) != 0 ? -1 : 0;
}
