/*
** output_file.cpp -- how every output reaches the disk: its bytes made in
** memory, written to a file of no name in the final name's folder, checked
** at every step and linked under the final name only when whole. A name
** that stands already is replaced by rename from a temporary name, which a
** signal removes. A failure leaves whatever stood under the name as it was.
*/
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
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

/* The one temporary name being written, for the signal handler: set only
   while the name is this process's own, read by the handler alone. */
static volatile sig_atomic_t pending_set = 0;
static int pending_dir = -1;
static char pending_name[NAME_MAX + 1];

static const int caught_signals[] = {SIGINT, SIGTERM, SIGHUP};
static struct sigaction caught_before[3];

/* Remove the temporary file, then end as the signal would have ended the
   process before (the disposition it had is put back and the signal raised
   again; it arrives once this handler returns). */
static void remove_pending(int sig) {
  int saved = errno;
  if (pending_set) unlinkat(pending_dir, pending_name, 0);
  pending_set = 0;
  for (int i = 0; i < 3; i++)
    if (caught_signals[i] == sig) sigaction(sig, &caught_before[i], NULL);
  raise(sig);
  errno = saved;
}

/* Once: SIGINT, SIGTERM and SIGHUP remove the file being written (unless
   they are ignored), and SIGXFSZ is ignored, so that a size limit fails
   the write with its reason instead of ending the process. */
static void catch_signals(void) {
  static int done = 0;
  if (done) return;
  done = 1;
  signal(SIGXFSZ, SIG_IGN);
  for (int i = 0; i < 3; i++) {
    if (sigaction(caught_signals[i], NULL, &caught_before[i]) != 0) continue;
    if (!(caught_before[i].sa_flags & SA_SIGINFO) && caught_before[i].sa_handler == SIG_IGN)
      continue;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = remove_pending;
    sigfillset(&sa.sa_mask);
    sigaction(caught_signals[i], &sa, NULL);
  }
}

static void block_caught(sigset_t *before) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : caught_signals) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, before);
}

/* Record `name` in the folder as the file to remove on a signal. */
static void set_pending(int dir_fd, const std::string &name) {
  pending_set = 0;
  pending_dir = dir_fd;
  snprintf(pending_name, sizeof pending_name, "%s", name.c_str());
  pending_set = 1;
}

enum { TEMP_LETTERS = 6, STALE_SECONDS = 3600 };
static const char TEMP_SUFFIX[] = ".tmp-";
/* the temporary name of a name too long for the suffix */
static const char SHORT_TEMP[] = ".kav.tmp-";

/* What is known of a folder written into: its name limit, and the
   temporary files older than an hour found when it was first written into
   by this process, each removed by the next write of its name. */
struct OUT_FOLDER_S {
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

static void find_stale(int dir_fd, OUT_FOLDER_S *f) {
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

/* The folder's record, made (and its stale files found) on its first write. */
static OUT_FOLDER_S *folder_of(int dir_fd) {
  static std::vector<OUT_FOLDER_S> folders;
  struct stat st;
  if (fstat(dir_fd, &st) != 0) return NULL;
  for (OUT_FOLDER_S &f : folders)
    if (f.dev == st.st_dev && f.ino == st.st_ino) return &f;
  OUT_FOLDER_S f;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  long limit = fpathconf(dir_fd, _PC_NAME_MAX);
  f.name_max = limit > 0 ? (size_t)limit : NAME_MAX;
  find_stale(dir_fd, &f);
  folders.push_back(f);
  return &folders.back();
}

/* Non-zero when the name is too long for the temporary suffix. */
static int needs_short_temp(const OUT_FOLDER_S *f, const std::string &base) {
  size_t limit = f ? f->name_max : NAME_MAX;
  if (limit > NAME_MAX) limit = NAME_MAX;
  return base.size() + strlen(TEMP_SUFFIX) + TEMP_LETTERS > limit;
}

/* Remove the stale temporary files of this name, each looked at again. */
static void remove_stale(OUT_FOLDER_S *f, const OUT_PLACE_S *place) {
  if (!f || f->stale.empty()) return;
  std::string mine = needs_short_temp(f, place->base) ? SHORT_TEMP : place->base + TEMP_SUFFIX;
  time_t now = time(NULL);
  for (size_t i = f->stale.size(); i-- > 0;) {
    const std::string &s = f->stale[i];
    if (s.size() != mine.size() + TEMP_LETTERS || s.compare(0, mine.size(), mine) != 0) continue;
    if (is_stale(place->dir_fd, s.c_str(), now)) unlinkat(place->dir_fd, s.c_str(), 0);
    f->stale.erase(f->stale.begin() + (long)i);
  }
}

/* A temporary name in the folder, as mkstemp makes one: BASE.tmp-XXXXXX,
   or SHORT_TEMP and the letters when BASE is too long for that. */
static std::string temp_name(const OUT_FOLDER_S *f, const OUT_PLACE_S *place) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static unsigned long long seed = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  seed ^= (unsigned long long)now.tv_nsec * 6364136223846793005ull ^ (unsigned long long)getpid();
  std::string tmp = needs_short_temp(f, place->base) ? SHORT_TEMP : place->base + TEMP_SUFFIX;
  for (int k = 0; k < TEMP_LETTERS; k++) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    tmp += letters[(seed >> 33) % (sizeof letters - 1)];
  }
  return tmp;
}

/* A new temporary file, recorded for the signals: fd, or -1. */
static int make_temp(const OUT_FOLDER_S *f, const OUT_PLACE_S *place, std::string *tmp) {
  for (int attempt = 0; attempt < 1000; attempt++) {
    *tmp = temp_name(f, place);
    sigset_t before;
    block_caught(&before);
    /* 0666 less the umask (or the folder's default ACL), as fopen gives */
    int fd = openat(place->dir_fd, tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) set_pending(place->dir_fd, *tmp);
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
  pending_set = 0;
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
  pending_set = 0;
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
    std::string tmp = temp_name(f, place);
    sigset_t before;
    block_caught(&before);
    int r = link_unnamed(fd, place, tmp);
    if (r == 0) set_pending(place->dir_fd, tmp);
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

int write_output_file(const char *out_name, const char *anim_path, const void *data,
                      size_t size) {
  catch_signals();
  OUT_PLACE_S place;
  if (open_place(out_name, &place) != 0) {
    kav_msg("can't write %s : %s\n", out_name, strerror(errno));
    return -1;
  }
  OUT_FOLDER_S *folder = folder_of(place.dir_fd);
  remove_stale(folder, &place);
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
