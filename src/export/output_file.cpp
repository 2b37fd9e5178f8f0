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
#include <time.h>
#include <unistd.h>
#include <sys/stat.h>
#include "export/export_steps.h"
#include "msg/msg.h"

/* Where a name lies: its folder, open, and its last component. Outputs are
   made through the folder, so that the temporary name, longer than the
   final one, is bounded by the length of a component and not of a path. */
struct OUT_PLACE_S {
  int dir_fd;
  std::string base;
};

static int open_place(const char *out_name, OUT_PLACE_S *place) {
  const char *slash = strrchr(out_name, '/');
  std::string dir = !slash ? "." : slash == out_name ? "/" : std::string(out_name, slash);
  place->base = slash ? slash + 1 : out_name;
  place->dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return place->dir_fd >= 0 ? 0 : -1;
}

/* Non-zero when `out_st` (lstat of the output) is the animation: the same
   string, or the same device and inode as lstat or stat of its path. */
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

/* The refusal rule on a name already split into its place. */
static int place_refused(const char *out_name, const OUT_PLACE_S *place, const char *anim_path) {
  struct stat st;
  int exists = fstatat(place->dir_fd, place->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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

int output_name_refused(const char *out_name, const char *anim_path) {
  OUT_PLACE_S place;
  if (open_place(out_name, &place) != 0) {
    /* no folder: nothing stands under the name */
    if (anim_path && strcmp(out_name, anim_path) == 0) {
      kav_msg("%s not written : it is the animation file\n", out_name);
      return -1;
    }
    return 0;
  }
  int r = place_refused(out_name, &place, anim_path);
  close(place.dir_fd);
  return r;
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

/* A new file "BASE.tmp-XXXXXX" in the folder, as mkstemp makes one: six
   letters or digits, tried until the name is free. fd, or -1. */
static int make_temp(const OUT_PLACE_S *place, std::string *tmp) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static unsigned long long seed = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  seed ^= (unsigned long long)now.tv_nsec * 6364136223846793005ull ^ (unsigned long long)getpid();
  for (int attempt = 0; attempt < 1000; attempt++) {
    *tmp = place->base + ".tmp-";
    for (int k = 0; k < 6; k++) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      *tmp += letters[(seed >> 33) % (sizeof letters - 1)];
    }
    /* 0666 less the umask (or the folder's default ACL), as fopen gives */
    int fd = openat(place->dir_fd, tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

/* Bytes to the temporary file, close, rename: 0, or -1 with errno. */
static int write_and_rename(const OUT_PLACE_S *place, const unsigned char *data, size_t size) {
  std::string tmp;
  int fd = make_temp(place, &tmp);
  if (fd < 0) return -1;
  int ok = write_all(fd, data, size) == 0;
  int cause = errno;
  if (close(fd) != 0 && ok) {
    ok = 0;
    cause = errno;
  }
  if (ok && renameat(place->dir_fd, tmp.c_str(), place->dir_fd, place->base.c_str()) != 0) {
    ok = 0;
    cause = errno;
  }
  if (ok) return 0;
  unlinkat(place->dir_fd, tmp.c_str(), 0);
  errno = cause;
  return -1;
}

int write_output_file(const char *out_name, const char *anim_path, const void *data,
                      size_t size) {
  OUT_PLACE_S place;
  if (open_place(out_name, &place) != 0) {
    kav_msg("can't write %s : %s\n", out_name, strerror(errno));
    return -1;
  }
  int r = place_refused(out_name, &place, anim_path);
  if (r == 0 && write_and_rename(&place, (const unsigned char *)data, size) != 0) {
    kav_msg("can't write %s : %s\n", out_name, strerror(errno));
    r = -1;
  }
  close(place.dir_fd);
  return r;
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
