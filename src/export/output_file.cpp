/*
** output_file.cpp -- how every output reaches the disk: its bytes made in
** memory, written to a file of no name in the final name's folder, checked
** at every step and linked under the final name only when whole. A name
** that stands already is replaced by rename from a temporary name, which a
** signal removes. A failure leaves whatever stood under the name as it was.
*/
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>
#include "export/export_steps.h"
#include "export/temp_names.h"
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
  place->base = export_leaf_name(out_name);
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

/* A new temporary file, recorded for the signals: fd, or -1. */
static int make_temp(const OUT_FOLDER_S *f, const OUT_PLACE_S *place, std::string *tmp) {
  for (int attempt = 0; attempt < 1000; attempt++) {
    *tmp = export_temp_name(f, place->base);
    sigset_t before;
    export_temp_block_signals(&before);
    /* 0666 less the umask (or the folder's default ACL), as fopen gives */
    int fd = openat(place->dir_fd, tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) export_temp_set_pending(place->dir_fd, *tmp);
    int cause = errno;
    pthread_sigmask(SIG_SETMASK, &before, NULL);
    errno = cause;
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

/* The temporary file's name over the final one: 0, or -1 with errno and
   the temporary file removed. */
static int rename_over(const OUT_PLACE_S *place, const std::string &tmp) {
  int r = renameat(place->dir_fd, tmp.c_str(), place->dir_fd, place->base.c_str());
  int cause = errno;
  export_temp_clear_pending();
  if (r != 0) unlinkat(place->dir_fd, tmp.c_str(), 0);
  errno = cause;
  return r;
}

/* Bytes to a temporary file, close, rename: 0, or -1 with errno. */
static int write_and_rename(const OUT_FOLDER_S *f, const OUT_PLACE_S *place,
                            const unsigned char *data, size_t size) {
  std::string tmp;
  int fd = make_temp(f, place, &tmp);
  if (fd < 0) return -1;
  int ok = write_all(fd, data, size) == 0;
  int cause = errno;
  if (close(fd) != 0 && ok) {
    ok = 0;
    cause = errno;
  }
  if (ok) return rename_over(place, tmp);
  export_temp_clear_pending();
  unlinkat(place->dir_fd, tmp.c_str(), 0);
  errno = cause;
  return -1;
}

/* Set once the system has shown it cannot make or link unnamed files. */
static int no_unnamed_files = 0;

/* An unnamed file in the folder with the bytes, every write and a close
   (of a copy of the descriptor, so that a full disk reported at close is
   seen) checked: its fd, -1 with errno, or -2 when the folder's file
   system makes no unnamed files. */
static int unnamed_file(const OUT_PLACE_S *place, const unsigned char *data, size_t size) {
  int fd = openat(place->dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0)
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT ? -2 : -1;
  int ok = write_all(fd, data, size) == 0;
  int copy = ok ? dup(fd) : -1;
  if (ok && (copy < 0 || close(copy) != 0)) ok = 0;
  if (ok) return fd;
  int cause = errno;
  close(fd);
  errno = cause;
  return -1;
}

/* Link the unnamed file `fd` under `name` in the folder: 0, or -1 with errno. */
static int link_unnamed(int fd, const OUT_PLACE_S *place, const std::string &name) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, path, place->dir_fd, name.c_str(), AT_SYMLINK_FOLLOW);
}

/* The unnamed file under a temporary name, then renamed over the name that
   stands: 0, or -1 with errno. */
static int link_and_rename(int fd, const OUT_FOLDER_S *f, const OUT_PLACE_S *place) {
  for (int attempt = 0; attempt < 1000; attempt++) {
    std::string tmp = export_temp_name(f, place->base);
    sigset_t before;
    export_temp_block_signals(&before);
    int r = link_unnamed(fd, place, tmp);
    if (r == 0) export_temp_set_pending(place->dir_fd, tmp);
    int cause = errno;
    pthread_sigmask(SIG_SETMASK, &before, NULL);
    if (r == 0) return rename_over(place, tmp);
    errno = cause;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

/* 0, -1 with errno, or 1 after the refusal line. A name that does not
   exist yet is linked to the finished file; the refusal rule is asked
   only where a name stands, which is then replaced by rename. */
static int write_unnamed(int fd, const OUT_FOLDER_S *f, const OUT_PLACE_S *place,
                         const char *out_name, const char *anim_path) {
  if (link_unnamed(fd, place, place->base) == 0) return 0;
  if (errno == ENOENT && access("/proc/self/fd", F_OK) != 0) {
    no_unnamed_files = 1;  /* no /proc: nothing to link through */
    return -2;
  }
  if (errno != EEXIST) return -1;
  if (place_refused(out_name, place, anim_path) != 0) return 1;
  return link_and_rename(fd, f, place);
}

/* The write of a place: 0, or -1 after its line. */
static int write_place(OUT_FOLDER_S *f, const OUT_PLACE_S *place, const char *out_name,
                       const char *anim_path, const unsigned char *data, size_t size) {
  if (anim_path && strcmp(out_name, anim_path) == 0) return place_refused(out_name, place, anim_path);
  int r = -2;
  if (!no_unnamed_files) {
    int fd = unnamed_file(place, data, size);
    if (fd == -2) no_unnamed_files = 1;
    if (fd == -1) {
      int cause = errno;
      if (place_refused(out_name, place, anim_path) != 0) return -1;
      errno = cause;
      r = -1;
    }
    if (fd >= 0) {
      r = write_unnamed(fd, f, place, out_name, anim_path);
      int cause = errno;
      close(fd);
      errno = cause;
      if (r == 1) return -1;
    }
  }
  if (r == -2) {
    if (place_refused(out_name, place, anim_path) != 0) return -1;
    r = write_and_rename(f, place, data, size);
  }
  if (r == 0) return 0;
  kav_msg("can't write %s : %s\n", out_name, strerror(errno));
  return -1;
}

int export_write_file(const char *out_name, const char *anim_path, const void *data,
                      size_t size) {
  export_temp_catch_signals();
  OUT_PLACE_S place;
  if (open_place(out_name, &place) != 0) {
    kav_msg("can't write %s : %s\n", out_name, strerror(errno));
    return -1;
  }
  OUT_FOLDER_S *folder = export_temp_folder(place.dir_fd);
  export_temp_remove_stale(folder, place.dir_fd, place.base);
  int r = write_place(folder, &place, out_name, anim_path, (const unsigned char *)data, size);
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

void export_scan_folder(const char *dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  /* not there yet: its first write looks */
  export_temp_folder(fd);
  close(fd);
}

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
    kav_msg("can't write %s : the picture could not be encoded\n", out_name);
    return -1;
  }
  return export_write_file(out_name, anim_path, bytes.data(), bytes.size());
}
