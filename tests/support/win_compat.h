/*
** win_compat.h -- test support on Windows: the Unix calls the tests make,
** under Windows' names where it has the thing (a folder made, a hard
** link), and failing with ENOSYS where it has not (FIFOs; symbolic links,
** which Wine does not make); the tests that need those skip with
** UNIX_ONLY. Only the Windows build of the tests reads this.
*/
#ifndef KAV_TEST_WIN_COMPAT_H
#define KAV_TEST_WIN_COMPAT_H

#include <direct.h>
#include <sys/stat.h>

/* The folder, made; the mode is Unix's alone. */
static inline int mkdir(const char *path, int) { return _mkdir(path); }

/* A second name of the file `from`: 0, or -1 with errno. */
int link(const char *from, const char *to);

/* None here: -1 with ENOSYS. */
int symlink(const char *target, const char *path);
int mkfifo(const char *path, int mode);

/* Without links, a name's own facts are its file's. */
static inline int lstat(const char *path, struct stat *st) { return stat(path, st); }

/* No user is root. */
static inline int geteuid(void) { return 1; }

#endif
