/*
** output_file.cpp -- every output's bytes made in memory and handed to the
** os layer's whole-file write, with the rule of what it may not replace:
** the animation file itself, and anything but a file or a link.
*/
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include "export/export_steps.h"
#include "msg/msg.h"
#include "os/os.h"

/* Non-zero when `out` (what stands under the output's name, links not
   followed) is the animation: the same device and inode as lstat or stat
   of its path. */
static int is_animation(const OS_FILE_ID_S *out, const char *anim_path) {
  OS_FILE_ID_S anim;
  if (os_file_id(anim_path, 0, &anim) == 0 && os_same_file(&anim, out)) return 1;
  return os_file_id(anim_path, 1, &anim) == 0 && os_same_file(&anim, out);
}

struct GUARD_S {      /* what a write may not replace */
  const char *out_name;
  const char *anim_path;  /* may be null */
};

/* The refusal rule, asked of what stands under the name: -1 after its line. */
static int refused(const OS_FILE_ID_S *standing, void *ctx) {
  const GUARD_S *g = (const GUARD_S *)ctx;
  if (g->anim_path && (strcmp(g->out_name, g->anim_path) == 0 ||
                       (standing->kind != OS_NONE && is_animation(standing, g->anim_path)))) {
    kav_msg("%s not written : it is the animation file\n", msg_name(g->out_name).c_str());
    return -1;
  }
  if (standing->kind != OS_NONE && standing->kind != OS_REGULAR && standing->kind != OS_LINK) {
    kav_msg("can't write %s : not a regular file\n", msg_name(g->out_name).c_str());
    return -1;
  }
  return 0;
}

int output_name_refused(const char *out_name, const char *anim_path) {
  GUARD_S g = {out_name, anim_path};
  OS_FILE_ID_S standing;
  /* no folder: nothing stands under the name */
  os_write_standing(out_name, &standing);
  return refused(&standing, &g);
}

int export_write_file(const char *out_name, const char *anim_path, const void *data,
                      size_t size) {
  GUARD_S g = {out_name, anim_path};
  int same = anim_path && strcmp(out_name, anim_path) == 0;
  int r = os_write_file(out_name, data, size, refused, &g, same);
  if (r == -1) {
    const char *why = strerror(errno);
    kav_msg("can't write %s : %s\n", msg_name(out_name).c_str(), why);
  }
  return r == 0 ? 0 : -1;
}

/* A packfile that appends whatever is written to a byte vector. */
static int mem_close(void *) { return 0; }
static int mem_getc(void *) { return EOF; }
static int mem_ungetc(int, void *) { return EOF; }
static long mem_fread(void *, long, void *) { return 0; }
static int mem_putc(int c, void *ud) {
  ((std::vector<unsigned char> *)ud)->push_back((unsigned char)c);
  return c;
}
static long mem_fwrite(const void *p, long n, void *ud) {
  const unsigned char *b = (const unsigned char *)p;
  ((std::vector<unsigned char> *)ud)->insert(((std::vector<unsigned char> *)ud)->end(), b, b + n);
  return n;
}
static int mem_fseek(void *, int) { return -1; }
static int mem_feof(void *) { return 0; }
static int mem_ferror(void *) { return 0; }

static const PACKFILE_VTABLE mem_vtable = {mem_close, mem_getc,   mem_ungetc,
                                           mem_fread, mem_putc,   mem_fwrite,
                                           mem_fseek, mem_feof,   mem_ferror};

int export_encode_pcx(BITMAP *bmp, const RGB *pal, std::vector<unsigned char> *out) {
  out->clear();
  PACKFILE *pf = pack_fopen_vtable(&mem_vtable, out);
  if (!pf) return -1;
  int r = save_pcx_pf(pf, bmp, pal);
  pack_fclose(pf);
  return r == 0 ? 0 : -1;
}

int export_save_pcx(const char *out_name, const char *anim_path, BITMAP *bmp, const RGB *pal) {
  std::vector<unsigned char> bytes;
  if (export_encode_pcx(bmp, pal, &bytes) != 0) {
    kav_msg("can't write %s : the picture could not be encoded\n", msg_name(out_name).c_str());
    return -1;
  }
  return export_write_file(out_name, anim_path, bytes.data(), bytes.size());
}
