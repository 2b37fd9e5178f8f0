/*
** unix_temp.cpp -- the writer's temporary names: how they are made, and
** those a killed write left, removed once they are an hour old.
*/
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>
#include "os/temp_names.h"
#include "os/unix_private.h"

// Keeps one record per folder for the life of the process, found by device and inode, so a folder
// reached by two paths is scanned once. The first lookup lists the old temporary names there; each
// later write tries to remove only those matching its own base name. New names are made under the
// same recorded length limit.
struct UNIX_FOLDER_S {
  dev_t dev;
  ino_t ino;
  size_t name_max;
  std::vector<std::string> stale;
};

static int is_stale(int dir_fd, const char *name, time_t now) {
  struct stat st;
  return fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_mtime < now - TEMP_STALE_SECONDS;
}

static void find_stale(int dir_fd, UNIX_FOLDER_S *f) {
  // A second descriptor, since closedir closes the one given to fdopendir and dir_fd stays the
  // caller's. On failure the list just stays empty.
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *d = fd >= 0 ? fdopendir(fd) : NULL;
  if (!d) {
    if (fd >= 0) close(fd);
    return;
  }
  time_t now = time(NULL);
  while (struct dirent *e = readdir(d))
    if (temp_is_name(e->d_name) && is_stale(dir_fd, e->d_name, now)) f->stale.push_back(e->d_name);
  closedir(d);
}

UNIX_FOLDER_S *unix_folder(int dir_fd) {
  static std::vector<UNIX_FOLDER_S> folders;
  struct stat st;
  if (fstat(dir_fd, &st) != 0) return NULL;
  for (UNIX_FOLDER_S &f : folders)
    if (f.dev == st.st_dev && f.ino == st.st_ino) return &f;
  UNIX_FOLDER_S f;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  long limit = fpathconf(dir_fd, _PC_NAME_MAX);
  f.name_max = limit > 0 ? (size_t)limit : NAME_MAX;
  find_stale(dir_fd, &f);
  folders.push_back(f);
  // Points into the vector, so adding another folder may invalidate it.
  return &folders.back();
}

/* The folder's name limit, never past the longest name this side keeps. */
static size_t name_limit(const UNIX_FOLDER_S *f) {
  return f && f->name_max < NAME_MAX ? f->name_max : NAME_MAX;
}

void unix_remove_stale(UNIX_FOLDER_S *f, int dir_fd, const std::string &base) {
  if (!f || f->stale.empty()) return;
  time_t now = time(NULL);
  // Backwards, so that erase shifts only entries already visited.
  for (size_t i = f->stale.size(); i-- > 0;) {
    const std::string &s = f->stale[i];
    if (!temp_is_name_of(s, base, name_limit(f))) continue;
    // Age is asked again: the name may have been removed or written anew since the scan.
    if (is_stale(dir_fd, s.c_str(), now)) unlinkat(dir_fd, s.c_str(), 0);
    f->stale.erase(f->stale.begin() + (long)i);
  }
}

std::string unix_temp_name(const UNIX_FOLDER_S *f, const std::string &base) {
  static unsigned long long seed = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The seed carries over between calls, so a retry after a name clash does not start afresh.
  seed ^= (unsigned long long)now.tv_nsec * 6364136223846793005ull ^ (unsigned long long)getpid();
  return temp_name(base, name_limit(f), &seed);
}
