/*
** output_file.cpp -- how every output reaches the disk: its bytes made in
** memory, written to a temporary file beside the final name, checked at
** every step and renamed over the final name only when whole. A failure
** leaves whatever stood under the final name as it was.
*/
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>
#include "export/export.h"
#include "msg/msg.h"

/* Non-zero when lstat of `out_name` is the animation: the same string, or
   the same device and inode as lstat or stat of its path. */
static int is_animation(const char *out_name, const struct stat *out_st, int out_exists,
                        const char *anim_path) {
  if (!anim_path) return 0;
  if (strcmp(out_name, anim_path) == 0) return 1;
  if (!out_exists) return 0;
  struct stat st;
  if (lstat(anim_path, &st) == 0 && st.st_dev == out_st->st_dev && st.st_ino == out_st->st_ino)
    return 1;
  return stat(anim_path, &st) == 0 && st.st_dev == out_st->st_dev && st.st_ino == out_st->st_ino;
}

int output_name_refused(const char *out_name, const char *anim_path) {
  struct stat st;
  int exists = lstat(out_name, &st) == 0;
  if (is_animation(out_name, &st, exists, anim_path)) {
    kav_msg("%s not written : it is the animation file\n", out_name);
    return -1;
  }
  if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    kav_msg("can't write %s : not a regular file\n", out_name);
    return -1;
  }
  return 0;
}

static int write_all(int fd, const unsigned char *data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return -1;
    }
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

/* The mode a new file gets from open(..., 0666). */
static mode_t new_file_mode(void) {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

int write_output_file(const char *out_name, const char *anim_path, const void *data,
                      size_t size) {
  if (output_name_refused(out_name, anim_path) != 0) return -1;
  std::string tmp = std::string(out_name) + ".tmp-XXXXXX";
  int fd = mkstemp(&tmp[0]);
  if (fd < 0) {
    kav_msg("can't write %s : %s\n", out_name, strerror(errno));
    return -1;
  }
  int ok = write_all(fd, (const unsigned char *)data, size) == 0 &&
           fchmod(fd, new_file_mode()) == 0;
  int cause = errno;
  if (close(fd) != 0 && ok) {
    ok = 0;
    cause = errno;
  }
  if (ok && rename(tmp.c_str(), out_name) != 0) {
    ok = 0;
    cause = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    kav_msg("can't write %s : %s\n", out_name, strerror(cause));
    return -1;
  }
  return 0;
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

int encode_pcx(BITMAP *bmp, const RGB *pal, std::vector<unsigned char> *out) {
  out->clear();
  PACKFILE *pf = pack_fopen_vtable(&mem_vtable, out);
  if (!pf) return -1;
  int r = save_pcx_pf(pf, bmp, pal);
  pack_fclose(pf);
  return r == 0 ? 0 : -1;
}

int save_pcx_file(const char *out_name, const char *anim_path, BITMAP *bmp, const RGB *pal) {
  std::vector<unsigned char> bytes;
  if (encode_pcx(bmp, pal, &bytes) != 0) {
    kav_msg("can't write %s : the picture could not be encoded\n", out_name);
    return -1;
  }
  return write_output_file(out_name, anim_path, bytes.data(), bytes.size());
}
