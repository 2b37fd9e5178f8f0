/*
** unix_write.cpp -- how every output reaches the disk: written to a file
** of no name in the final name's folder, checked at every step and linked
** under the final name only when whole. A name that stands already is
** replaced by rename from a temporary name, which a stop signal removes.
** A failure leaves whatever stood under the name as it was.
*/
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>
#include "os/os.h"
#include "os/unix_private.h"

/* Where a name lies: its folder, open, and its last component. Outputs are
   made through the folder, so that the temporary name, longer than the
   final one, is bounded by the length of a component and not of a path. */
struct PLACE_S {
  int dir_fd;
  std::string base;
};

static int open_place(const char *path, PLACE_S *place) {
  std::string dir;
  os_path_split(path, &dir, &place->base);
  if (dir.empty()) dir = ".";
  else if (dir.size() > 1) dir.pop_back();  /* "a/b/" is "a/b"; "/" stays */
  place->dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return place->dir_fd >= 0 ? 0 : -1;
}

struct CHECK_S {       /* the caller's check, and what it said */
  OS_WRITE_CHECK_F refused;
  void *ctx;
};

/* What stands under the place's name, links not followed. */
static void standing_at(const PLACE_S *place, OS_FILE_ID_S *id) {
  struct stat st;
  *id = OS_FILE_ID_S{OS_NONE, 0, 0};
  if (fstatat(place->dir_fd, place->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) unix_id_of(&st, id);
}

/* The caller's check of what stands under the name now: 0 to go on. */
static int place_refused(const PLACE_S *place, const CHECK_S *check) {
  if (!check->refused) return 0;
  OS_FILE_ID_S id;
  standing_at(place, &id);
  return check->refused(&id, check->ctx) != 0 ? -1 : 0;
}

int os_write_all(int fd, const void *data, size_t size) {
  const unsigned char *at = (const unsigned char *)data;
  while (size > 0) {
    ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return -1;
    }
    at += n;
    size -= (size_t)n;
  }
  return 0;
}

/* A new temporary file, recorded for the signals: fd, or -1. */
static int make_temp(const UNIX_FOLDER_S *f, const PLACE_S *place, std::string *tmp) {
  for (int attempt = 0; attempt < 1000; attempt++) {
    *tmp = unix_temp_name(f, place->base);
    sigset_t before;
    unix_stops_block(&before);
    /* 0666 less the umask (or the folder's default ACL), as fopen gives */
    int fd = openat(place->dir_fd, tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) unix_pending_set(place->dir_fd, *tmp);
    int cause = errno;
    unix_stops_unblock(&before);
    errno = cause;
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

/* The temporary file's name over the final one: 0, or -1 with errno and
   the temporary file removed. */
static int rename_over(const PLACE_S *place, const std::string &tmp) {
  int r = renameat(place->dir_fd, tmp.c_str(), place->dir_fd, place->base.c_str());
  int cause = errno;
  unix_pending_clear();
  if (r != 0) unlinkat(place->dir_fd, tmp.c_str(), 0);
  errno = cause;
  return r;
}

/* Bytes to a temporary file, close, rename: 0, or -1 with errno. */
static int write_and_rename(const UNIX_FOLDER_S *f, const PLACE_S *place,
                            const unsigned char *data, size_t size) {
  std::string tmp;
  int fd = make_temp(f, place, &tmp);
  if (fd < 0) return -1;
  int ok = os_write_all(fd, data, size) == 0;
  int cause = errno;
  if (close(fd) != 0 && ok) {
    ok = 0;
    cause = errno;
  }
  if (ok) return rename_over(place, tmp);
  unix_pending_clear();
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
static int unnamed_file(const PLACE_S *place, const unsigned char *data, size_t size) {
  int fd = openat(place->dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0)
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT ? -2 : -1;
  int ok = os_write_all(fd, data, size) == 0;
  int copy = ok ? dup(fd) : -1;
  if (ok && (copy < 0 || close(copy) != 0)) ok = 0;
  if (ok) return fd;
  int cause = errno;
  close(fd);
  errno = cause;
  return -1;
}

/* Link the unnamed file `fd` under `name` in the folder: 0, or -1 with errno. */
static int link_unnamed(int fd, const PLACE_S *place, const std::string &name) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, path, place->dir_fd, name.c_str(), AT_SYMLINK_FOLLOW);
}

/* The unnamed file under a temporary name, then renamed over the name that
   stands: 0, or -1 with errno. */
static int link_and_rename(int fd, const UNIX_FOLDER_S *f, const PLACE_S *place) {
  for (int attempt = 0; attempt < 1000; attempt++) {
    std::string tmp = unix_temp_name(f, place->base);
    sigset_t before;
    unix_stops_block(&before);
    int r = link_unnamed(fd, place, tmp);
    if (r == 0) unix_pending_set(place->dir_fd, tmp);
    int cause = errno;
    unix_stops_unblock(&before);
    if (r == 0) return rename_over(place, tmp);
    errno = cause;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

/* 0, -1 with errno, -2 when the system makes no unnamed files, or 1 when
   refused. A name that does not exist yet is linked to the finished file;
   the check is asked only where a name stands, which is then replaced by
   rename. */
static int write_unnamed(int fd, const UNIX_FOLDER_S *f, const PLACE_S *place,
                         const CHECK_S *check) {
  if (link_unnamed(fd, place, place->base) == 0) return 0;
  if (errno == ENOENT && access("/proc/self/fd", F_OK) != 0) {
    no_unnamed_files = 1;  /* no /proc: nothing to link through */
    return -2;
  }
  if (errno != EEXIST) return -1;
  if (place_refused(place, check) != 0) return 1;
  return link_and_rename(fd, f, place);
}

/* The write of a place: 0, -1 with errno, or -2 when refused. */
static int write_place(UNIX_FOLDER_S *f, const PLACE_S *place, const CHECK_S *check,
                       const unsigned char *data, size_t size) {
  int r = -2;
  if (!no_unnamed_files) {
    int fd = unnamed_file(place, data, size);
    if (fd == -2) no_unnamed_files = 1;
    if (fd == -1) {
      int cause = errno;
      if (place_refused(place, check) != 0) return -2;
      errno = cause;
      r = -1;
    }
    if (fd >= 0) {
      r = write_unnamed(fd, f, place, check);
      int cause = errno;
      close(fd);
      errno = cause;
      if (r == 1) return -2;
    }
  }
  if (r == -2) {
    if (place_refused(place, check) != 0) return -2;
    r = write_and_rename(f, place, data, size);
  }
  return r;
}

int os_write_file(const char *path, const void *data, size_t size, OS_WRITE_CHECK_F check,
                  void *ctx, int check_first) {
  unix_stops_catch();
  PLACE_S place;
  if (open_place(path, &place) != 0) return -1;
  CHECK_S c = {check, ctx};
  UNIX_FOLDER_S *folder = unix_folder(place.dir_fd);
  unix_remove_stale(folder, place.dir_fd, place.base);
  int r = check_first ? (place_refused(&place, &c) != 0 ? -2 : 0) : 0;
  if (r == 0 && !check_first) r = write_place(folder, &place, &c, (const unsigned char *)data, size);
  int cause = errno;
  close(place.dir_fd);
  errno = cause;
  return r;
}

int os_write_standing(const char *path, OS_FILE_ID_S *standing) {
  PLACE_S place;
  *standing = OS_FILE_ID_S{OS_NONE, 0, 0};
  if (open_place(path, &place) != 0) return -1;
  standing_at(&place, standing);
  close(place.dir_fd);
  return 0;
}

void os_scan_folder(const char *path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  /* not there yet: its first write looks */
  unix_folder(fd);
  close(fd);
}
