/*
** write_fault_shim.cpp -- a preloaded library that makes the disk fail for
** files in one folder, so that full disks and failing closes or renames
** can be tried without mount rights.
**   KAV_FAULT_DIR  the folder (its files, not the folder itself)
**   KAV_FAULT      "write:N:ERR"  writes fail with ERR once N bytes went there
**                  "close:ERR"    every close of such a file fails with ERR
**                                 (after closing it, as NFS reports a full disk)
**                  "rename:ERR"   renames and links into the folder fail with ERR
**                  "slow:MS"      every write there first sleeps MS ms
**                  ERR is ENOSPC, EIO, EDQUOT or EROFS
**   KAV_FAULT_LOG  file that gets one line "write" per failed write call
**   KAV_NO_UNNAMED set: files of no name (O_TMPFILE) cannot be made
**                  anywhere, as on a file system without them
*/
#include <stdarg.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

enum { NONE, WRITE, CLOSE, RENAME, SLOW };

int mode = NONE, fault_errno = 0;
long long budget = 0, slow_ms = 0;
char folder[PATH_MAX + 2] = "";  /* with its trailing '/' */

int errno_of(const char *name) {
  if (!strcmp(name, "EIO")) return EIO;
  if (!strcmp(name, "EDQUOT")) return EDQUOT;
  if (!strcmp(name, "EROFS")) return EROFS;
  return ENOSPC;
}

__attribute__((constructor)) void read_settings(void) {
  const char *dir = getenv("KAV_FAULT_DIR"), *how = getenv("KAV_FAULT");
  if (!dir || !how || !realpath(dir, folder)) return;
  strcat(folder, "/");
  char err[16] = "";
  long long n = 0;
  if (sscanf(how, "write:%lld:%15s", &n, err) == 2) {
    mode = WRITE;
    budget = n;
  } else if (sscanf(how, "close:%15s", err) == 1) {
    mode = CLOSE;
  } else if (sscanf(how, "rename:%15s", err) == 1) {
    mode = RENAME;
  } else if (sscanf(how, "slow:%lld", &n) == 1) {
    mode = SLOW;
    slow_ms = n;
  }
  fault_errno = errno_of(err);
}

int under_folder(const char *path) { return strncmp(path, folder, strlen(folder)) == 0; }

int fd_under_folder(int fd) {
  if (mode == NONE || fd < 0) return 0;
  char link[64], path[PATH_MAX + 1];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, PATH_MAX);
  if (n <= 0) return 0;
  path[n] = 0;
  return under_folder(path);
}

/* The folder a name lies in, relative to dir_fd, resolved. */
int name_under_folder(int dir_fd, const char *name) {
  char base[PATH_MAX + 1] = "", path[2 * PATH_MAX + 2];
  if (name[0] != '/') {
    if (dir_fd == AT_FDCWD) {
      if (!getcwd(base, sizeof base)) return 0;
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd);
      ssize_t n = readlink(link, base, PATH_MAX);
      if (n <= 0) return 0;
      base[n] = 0;
    }
    snprintf(path, sizeof path, "%s/%s", base, name);
  } else {
    snprintf(path, sizeof path, "%s", name);
  }
  return under_folder(path);
}

void log_failed_write(void) {
  const char *log = getenv("KAV_FAULT_LOG");
  if (!log) return;
  static ssize_t (*real_write)(int, const void *, size_t) =
      (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  real_write(fd, "write\n", 6);
  static int (*real_close)(int) = (int (*)(int))dlsym(RTLD_NEXT, "close");
  real_close(fd);
}

}  // namespace

extern "C" ssize_t write(int fd, const void *buf, size_t n) {
  static ssize_t (*real)(int, const void *, size_t) =
      (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  if ((mode == WRITE || mode == SLOW) && fd_under_folder(fd)) {
    if (mode == SLOW) {
      struct timespec t = {(time_t)(slow_ms / 1000), (long)(slow_ms % 1000) * 1000000L};
      nanosleep(&t, NULL);
      return real(fd, buf, n);
    }
    if (budget <= 0) {
      log_failed_write();
      errno = fault_errno;
      return -1;
    }
    if ((long long)n > budget) n = (size_t)budget;  /* the disk fills inside this write */
    ssize_t r = real(fd, buf, n);
    if (r > 0) budget -= r;
    return r;
  }
  return real(fd, buf, n);
}

extern "C" int close(int fd) {
  static int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "close");
  int fails = mode == CLOSE && fd_under_folder(fd);
  int r = real(fd);
  if (fails && r == 0) {
    errno = fault_errno;
    return -1;
  }
  return r;
}

extern "C" int renameat(int old_dir, const char *old_name, int new_dir, const char *new_name) {
  static int (*real)(int, const char *, int, const char *) =
      (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
  if (mode == RENAME && name_under_folder(new_dir, new_name)) {
    errno = fault_errno;
    return -1;
  }
  return real(old_dir, old_name, new_dir, new_name);
}

extern "C" int rename(const char *old_name, const char *new_name) {
  static int (*real)(const char *, const char *) =
      (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
  if (mode == RENAME && name_under_folder(AT_FDCWD, new_name)) {
    errno = fault_errno;
    return -1;
  }
  return real(old_name, new_name);
}

extern "C" int linkat(int old_dir, const char *old_name, int new_dir, const char *new_name,
                      int flags) {
  static int (*real)(int, const char *, int, const char *, int) =
      (int (*)(int, const char *, int, const char *, int))dlsym(RTLD_NEXT, "linkat");
  if (mode == RENAME && name_under_folder(new_dir, new_name)) {
    errno = fault_errno;
    return -1;
  }
  return real(old_dir, old_name, new_dir, new_name, flags);
}

namespace {

int open_at(const char *which, int dir, const char *name, int flags, mode_t m) {
  typedef int (*OPENAT_F)(int, const char *, int, ...);
  OPENAT_F real = (OPENAT_F)dlsym(RTLD_NEXT, which);
  if ((flags & O_TMPFILE) == O_TMPFILE && getenv("KAV_NO_UNNAMED")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(dir, name, flags, m);
}

}  // namespace

extern "C" int openat(int dir, const char *name, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t m = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
  va_end(ap);
  return open_at("openat", dir, name, flags, m);
}

extern "C" int openat64(int dir, const char *name, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t m = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
  va_end(ap);
  return open_at("openat64", dir, name, flags, m);
}
