/*
** unix_files.cpp -- paths, what stands under a name, files read whole
** without blocking, folders listed and made.
*/
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>
#include "os/os.h"
#include "os/unix_private.h"

void os_path_split(const char *path, std::string *folder, std::string *leaf) {
  const char *slash = strrchr(path, '/');
  if (folder) *folder = slash ? std::string(path, (size_t)(slash - path + 1)) : std::string();
  if (leaf) *leaf = slash ? slash + 1 : path;
}

int os_backslash_separates(void) { return 0; }

std::string os_path_join(const std::string &folder, const std::string &name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void unix_id_of(const struct stat *st, OS_FILE_ID_S *id) {
  id->kind = S_ISREG(st->st_mode) ? OS_REGULAR : S_ISLNK(st->st_mode) ? OS_LINK
             : S_ISDIR(st->st_mode) ? OS_FOLDER : OS_OTHER;
  id->device = (uint64_t)st->st_dev;
  id->inode = (uint64_t)st->st_ino;
}

int os_file_id(const char *path, int follow, OS_FILE_ID_S *id) {
  struct stat st;
  *id = OS_FILE_ID_S{OS_NONE, 0, 0};
  if ((follow ? stat(path, &st) : lstat(path, &st)) != 0) return -1;
  unix_id_of(&st, id);
  return 0;
}

int os_same_file(const OS_FILE_ID_S *a, const OS_FILE_ID_S *b) {
  return a->kind != OS_NONE && b->kind != OS_NONE && a->device == b->device &&
         a->inode == b->inode;
}

/* The file opened for reading only when it is a regular file: opened
   without blocking, so that a FIFO or a device cannot hold the caller;
   blocking again once it is known to be a file. fd, or -1 with *failure. */
static int open_regular(const char *path, int *failure) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *failure = OS_READ_OPEN;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) st.st_mode = 0;
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    *failure = S_ISDIR(st.st_mode) ? OS_READ_FOLDER : OS_READ_NOT_REGULAR;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

/* Up to `room` bytes from fd into buf, until the end or a failure (errno
   set then): the count. */
static int64_t read_up_to(int fd, unsigned char *buf, size_t room) {
  size_t got = 0;
  while (got < room) {
    ssize_t n = read(fd, buf + got, room - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (size_t)n;
  }
  return (int64_t)got;
}

int os_read_file(const char *path, int64_t most, OS_BYTES_S *got) {
  *got = OS_BYTES_S{NULL, 0, -1, OS_READ_OK};
  int fd = open_regular(path, &got->failure);
  if (fd < 0) return -1;
  off_t len = lseek(fd, 0, SEEK_END);
  int failure = OS_READ_OK;
  if (len < 0 || lseek(fd, 0, SEEK_SET) != 0) failure = OS_READ_SIZE;
  else if (len > most) failure = OS_READ_TOO_BIG;
  got->length = len;
  /* one spare byte so that an empty file still gets a buffer of its own */
  if (failure == OS_READ_OK && !(got->data = (unsigned char *)malloc((size_t)len + 1)))
    failure = OS_READ_MEMORY;
  if (failure == OS_READ_OK) {
    got->size = read_up_to(fd, got->data, (size_t)len);
    if (got->size != len) failure = OS_READ_SHORT;
  }
  int cause = errno;
  close(fd);
  if (failure == OS_READ_OK) return 0;
  free(got->data);
  got->data = NULL;
  got->failure = failure;
  errno = cause;
  return -1;
}

int64_t os_read_start(const char *path, unsigned char *buf, size_t room, int *failure) {
  int why = OS_READ_OK;
  int fd = open_regular(path, &why);
  if (failure) *failure = why;
  if (fd < 0) return -1;
  int64_t n = read_up_to(fd, buf, room);
  close(fd);
  return n;
}

/* The entry's type without following a link; DT_UNKNOWN asks lstat. */
static int entry_is_folder(const std::string &path, const struct dirent *e) {
  if (e->d_type != DT_UNKNOWN) return e->d_type == DT_DIR;
  struct stat st;
  std::string at = (path.empty() ? std::string(".") : path) + "/" + e->d_name;
  return lstat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int os_list_folder(const std::string &path, std::vector<OS_ENTRY_S> *entries) {
  entries->clear();
  DIR *d = opendir(path.empty() ? "." : path.c_str());
  if (!d) return -1;
  for (;;) {
    errno = 0;  /* readdir's end and its failure look alike but for errno */
    struct dirent *e = readdir(d);
    if (!e) break;
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    entries->push_back(OS_ENTRY_S{e->d_name, entry_is_folder(path, e)});
  }
  int cause = errno;
  closedir(d);
  if (cause == 0) return 0;
  entries->clear();
  errno = cause;
  return -1;
}

int os_make_folders(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return 0;
    errno = ENOTDIR;
    return -1;
  }
  size_t slash = path.find_last_not_of('/');
  slash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
  if (slash != std::string::npos && slash > 0 && os_make_folders(path.substr(0, slash)) != 0)
    return -1;
  /* another process may have made it meanwhile */
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : (errno = ENOTDIR, -1);
}

/* Folder `name` in the open folder dir_fd, made when missing and opened
   only when it is a folder itself: fd, or -1 with errno (ELOOP for a
   link, ENOTDIR for anything else but a folder). */
static int folder_in(int dir_fd, const std::string &name) {
  if (mkdirat(dir_fd, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  int cause = errno;
  struct stat st;
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    cause = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? cause : ENOTDIR;
  errno = cause;
  return -1;
}

int os_make_folders_in(const std::string &top, const std::string &sub, std::string *link) {
  if (os_make_folders(top) != 0) return -1;
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string at = top;
  for (size_t from = 0; fd >= 0 && from < sub.size();) {
    size_t end = sub.find('/', from);
    if (end == std::string::npos) end = sub.size();
    std::string name = sub.substr(from, end - from);
    from = end + 1;
    if (name.empty()) continue;
    at = os_path_join(at, name);
    int next = folder_in(fd, name);
    int cause = errno;
    close(fd);
    fd = next;
    errno = cause;
  }
  if (fd >= 0) {
    close(fd);
    return 0;
  }
  if (errno == ELOOP && link) *link = at;
  return -1;
}
