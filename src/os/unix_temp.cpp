/*
** unix_temp.cpp -- the writer's temporary names: how they are made, and
** those a killed write left, removed once they are an hour old.
*/
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>
#include "os/unix_private.h"

enum { TEMP_LETTERS = 6, STALE_SECONDS = 3600 };
static const char TEMP_SUFFIX[] = ".tmp-";
/* the temporary name of a name too long for the suffix */
static const char SHORT_TEMP[] = ".kav.tmp-";

struct UNIX_FOLDER_S {
  dev_t dev;
  ino_t ino;
  size_t name_max;
  std::vector<std::string> stale;
};

static int temp_letters_at(const char *s) {
  if (strlen(s) != TEMP_LETTERS) return 0;
  for (; *s; s++)
    if (!isalnum((unsigned char)*s)) return 0;
  return 1;
}

/* Non-zero when `name` is a temporary name: BASE.tmp-XXXXXX or the short form. */
static int is_temp_name(const char *name) {
  size_t n = strlen(name), suffix = strlen(TEMP_SUFFIX);
  if (strncmp(name, SHORT_TEMP, strlen(SHORT_TEMP)) == 0 &&
      temp_letters_at(name + strlen(SHORT_TEMP)))
    return 1;
  return n > suffix + TEMP_LETTERS &&
         strncmp(name + n - TEMP_LETTERS - suffix, TEMP_SUFFIX, suffix) == 0 &&
         temp_letters_at(name + n - TEMP_LETTERS);
}

static int is_stale(int dir_fd, const char *name, time_t now) {
  struct stat st;
  return fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_mtime < now - STALE_SECONDS;
}

static void find_stale(int dir_fd, UNIX_FOLDER_S *f) {
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *d = fd >= 0 ? fdopendir(fd) : NULL;
  if (!d) {
    if (fd >= 0) close(fd);
    return;
  }
  time_t now = time(NULL);
  while (struct dirent *e = readdir(d))
    if (is_temp_name(e->d_name) && is_stale(dir_fd, e->d_name, now)) f->stale.push_back(e->d_name);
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
  return &folders.back();
}

/* Non-zero when the name is too long for the temporary suffix. */
static int needs_short_temp(const UNIX_FOLDER_S *f, const std::string &base) {
  size_t limit = f ? f->name_max : NAME_MAX;
  if (limit > NAME_MAX) limit = NAME_MAX;
  return base.size() + strlen(TEMP_SUFFIX) + TEMP_LETTERS > limit;
}

void unix_remove_stale(UNIX_FOLDER_S *f, int dir_fd, const std::string &base) {
  if (!f || f->stale.empty()) return;
  std::string mine = needs_short_temp(f, base) ? SHORT_TEMP : base + TEMP_SUFFIX;
  time_t now = time(NULL);
  for (size_t i = f->stale.size(); i-- > 0;) {
    const std::string &s = f->stale[i];
    if (s.size() != mine.size() + TEMP_LETTERS || s.compare(0, mine.size(), mine) != 0) continue;
    if (is_stale(dir_fd, s.c_str(), now)) unlinkat(dir_fd, s.c_str(), 0);
    f->stale.erase(f->stale.begin() + (long)i);
  }
}

std::string unix_temp_name(const UNIX_FOLDER_S *f, const std::string &base) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static unsigned long long seed = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  seed ^= (unsigned long long)now.tv_nsec * 6364136223846793005ull ^ (unsigned long long)getpid();
  std::string tmp = needs_short_temp(f, base) ? SHORT_TEMP : base + TEMP_SUFFIX;
  for (int k = 0; k < TEMP_LETTERS; k++) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    tmp += letters[(seed >> 33) % (sizeof letters - 1)];
  }
  return tmp;
}

