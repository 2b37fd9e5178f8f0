/*
** os.h -- the one place that speaks to the operating system: files read
** and written whole, folders, child processes, the stop signals and the
** few facts of the machine the programs ask for. Everything above it is
** the same code on every system; a side per system lies below it.
** Nothing here prints: a failure is a code and errno, and the caller
** says what it means.
*/
#ifndef KAV_OS_H
#define KAV_OS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>

/* ---- paths */

/* A path's folder (its last "/" and what comes before, or "" for none)
   and its own name (what follows the last "/", or the whole path). Where
   the system takes "\\" between folders too, it counts as a "/". */
void os_path_split(const char *path, std::string *folder, std::string *leaf);
std::string os_path_folder(const char *path);
std::string os_path_leaf(const char *path);

/* `folder` and `name` with one "/" between ("" folder: name alone; none
   after a folder that ends in a separator). */
std::string os_path_join(const std::string &folder, const std::string &name);

/* Non-zero where the system takes "\\" between folders, so that a name
   shown to the user leaves it as it is. */
int os_backslash_separates(void);

/* ---- what stands under a name */

enum { OS_NONE = 0, OS_REGULAR = 1, OS_FOLDER = 2, OS_LINK = 3, OS_OTHER = 4 };

struct OS_FILE_ID_S {  /* a file as the system knows it */
  int kind;            /* OS_NONE when nothing stands there */
  uint64_t device, inode;
};

/* What `path` names, links followed (`follow`) or not. 0, or -1 with
   errno and id->kind OS_NONE. */
int os_file_id(const char *path, int follow, OS_FILE_ID_S *id);

/* Non-zero when a and b are the same file. */
int os_same_file(const OS_FILE_ID_S *a, const OS_FILE_ID_S *b);

/* ---- reading */

enum {               /* why a read failed */
  OS_READ_OK = 0,
  OS_READ_OPEN,      /* no such file, no permission: errno says */
  OS_READ_FOLDER,    /* a folder */
  OS_READ_NOT_REGULAR,  /* a FIFO, a device, a socket */
  OS_READ_SIZE,      /* its length could not be found */
  OS_READ_TOO_BIG,   /* longer than the most asked for */
  OS_READ_MEMORY,    /* no memory for its bytes */
  OS_READ_SHORT      /* fewer bytes came than it holds */
};

struct OS_BYTES_S {  /* a file read whole */
  unsigned char *data;  /* from malloc, one spare byte past the end; null on failure */
  int64_t size;      /* bytes read */
  int64_t length;    /* the file's length, once known */
  int failure;       /* OS_READ_OK, or why not */
};

/* Read the file at `path` whole, links followed, when it is a regular file
   of at most `most` bytes. It is opened without blocking, so that a FIFO
   or a device can never hold the caller. 0, or -1 with got->failure and
   errno set and nothing kept. */
int os_read_file(const char *path, int64_t most, OS_BYTES_S *got);

/* The first `room` bytes (or fewer) of the regular file at `path`, read as
   os_read_file reads: the count, or -1 with *failure (may be null) and
   errno set. */
int64_t os_read_start(const char *path, unsigned char *buf, size_t room, int *failure);

/* ---- writing */

/* What stands under the name a write is about to replace, asked of the
   writer's caller: 0 to go on, non-zero to refuse (the caller says why). */
typedef int (*OS_WRITE_CHECK_F)(const OS_FILE_ID_S *standing, void *ctx);

/* Write `size` bytes as the file `path`, made in its folder so that only
   its last component grows, with mode 0666 less the umask. The name shows
   the whole file or what stood before, never a part: a new name is linked
   to a finished file of no name where the system makes those, and a name
   that stands is replaced by rename from a temporary name in the same
   folder ("NAME.tmp-XXXXXX", or ".kav.tmp-XXXXXX" where the suffix would
   pass the folder's name limit). `check` (may be null) is asked, with what
   stands, wherever a name stands before anything replaces it, and where
   the file could not be made; with `check_first` it is asked once before
   anything is made, and nothing is written after it. While the temporary
   name exists, SIGINT, SIGTERM and SIGHUP remove it before they end the
   process as they would have. The first write into a folder notes its
   temporary files older than an hour; the write of their name removes
   them. From the first call on, SIGXFSZ is ignored, so that a size limit
   fails a write with its reason. 0; -1 with errno and nothing left; -2
   when `check` refused. */
int os_write_file(const char *path, const void *data, size_t size, OS_WRITE_CHECK_F check,
                  void *ctx, int check_first);

/* What stands under `path`, links not followed, looked at through its
   folder as os_write_file looks: 0, or -1 with errno when the folder
   cannot be opened. */
int os_write_standing(const char *path, OS_FILE_ID_S *standing);

/* Look at folder `path` now for the stale temporary files that
   os_write_file removes, as its first write there would: children forked
   after this call share what was found and do not look again (a program
   started again looks for itself). */
void os_scan_folder(const char *path);

/* Everything of `size` bytes to descriptor fd, a write at a time: 0, or -1
   with errno. */
int os_write_all(int fd, const void *data, size_t size);

/* ---- folders */

struct OS_ENTRY_S {  /* one name of a folder */
  std::string name;
  int is_folder;     /* a folder itself, not a link to one */
};

/* The names in `path` ("" = the working folder) but "." and "..", in the
   order the system gives them. 0, or -1 with errno and none. */
int os_list_folder(const std::string &path, std::vector<OS_ENTRY_S> *entries);

/* Make the folder `path` and any of its parents that are missing; one made
   meanwhile by another process is taken. 0, or -1 with errno (ENOTDIR for
   something else under one of the names). */
int os_make_folders(const std::string &path);

/* Make folder `top` as os_make_folders does, then each folder of `sub`
   ("a/b/") inside it, made or taken only where it is a folder itself: a
   symbolic link under one of sub's names is never followed. 0, or -1 with
   errno (ELOOP for such a link, *link (may be null) then its path: top,
   "/" and the names up to it). */
int os_make_folders_in(const std::string &top, const std::string &sub, std::string *link);

/* ---- the stop signals: SIGINT, SIGTERM, SIGHUP (and SIGQUIT, SIGXFSZ) */

/* SIGXFSZ ignored from now on: a size limit fails a write instead of
   ending the process. */
void os_ignore_size_limit(void);

struct OS_STOPS_S;   /* the batch's hold on the stop signals */

/* From now on SIGINT, SIGTERM and SIGHUP (those not ignored) are noted
   instead of obeyed, and held back but while os_wait_readable waits, so
   that none comes between a look at os_stop_noted and the wait. */
OS_STOPS_S *os_stops_hold(void);

/* The first stop signal noted since os_stops_hold (one held back and not
   waited for yet taken too), or 0. */
int os_stop_noted(OS_STOPS_S *s);

/* The signals as they were before os_stops_hold; *s is freed. */
void os_stops_release(OS_STOPS_S *s);

/* End the process by signal `sig`, as it ends a process that has no
   handler for it. */
void os_end_by_signal(int sig);

/* End the process at once with `status`, from any thread, the temporary
   file being written removed: no exit handler runs, nor any flush of the
   standard streams (another thread may be using what those free). */
void os_end_now(int status) __attribute__((noreturn));

/* A descriptor that becomes readable when SIGINT, SIGQUIT, SIGTERM or
   SIGHUP comes, those signals held back meanwhile (for a caller that
   sleeps while the library that handles them must not run): its number
   and *held the state to give back, or -1. os_stop_fd_close puts the mask
   back, so that a signal that came is taken then. */
struct OS_STOP_FD_S {
  int fd;
  unsigned char mask[128];  /* the signal mask before, as the system keeps it */
};
int os_stop_fd_open(OS_STOP_FD_S *held);
void os_stop_fd_close(OS_STOP_FD_S *held);

/* The first of the n signals `sigs` that came while held, taken (it is
   not delivered again), or 0 when none of them came; the others stay. */
int os_stop_fd_take(OS_STOP_FD_S *held, const int *sigs, int n);

/* Wait until one of the n descriptors is readable (or closed), a held stop
   signal comes (with `stops`, else null), or timeout_ms has passed (-1:
   no end). ready[i] is set non-zero for each that is. 0, or -1 with errno
   (EINTR when a signal came). */
int os_wait_readable(const int *fds, int n, int timeout_ms, OS_STOPS_S *stops, int *ready);

/* ---- child processes */

struct OS_CHILD_S {  /* a child started by os_child_start */
  int pid;
  int result_fd;     /* the read end of the pipe its results come through */
  int work_fd;       /* the write end of the pipe that gives it more work; -1 where it
                        takes none (a program started again does what its arguments say) */
  void *process;     /* where the system holds a process by a handle: its handle, else null */
  void *stop;        /* there, the event that stops it; else null */
};

/* The child's work: runs in the child with the read end of the pipe that
   gives it more work and the write end of its results pipe; its return
   value is the child's exit status. */
typedef int (*OS_CHILD_F)(void *ctx, int work_fd, int result_fd);

/* Where the system cannot fork (Windows), a child is the program itself
   started again: with these arguments (argv[1] on), its standard output
   and error written into the files of out and err, no standard input. It finds its pipe with os_child_results_fd and does the work
   itself. Where the system forks, none of this is used. */
struct OS_AGAIN_S {
  std::vector<std::string> args;
  FILE *out, *err;
};

/* Start a child process that runs `work` and ends, the stop signals there
   as they were before `stops` held them, killed when this process dies
   (and ended at once, status `orphan_status`, if that happened before it
   could ask). The n_drop descriptors of `drop` (other children's, which
   this process holds) are closed in the child before it works, so that it
   has what this process had free. Where the system cannot fork, it is
   started as `again` says, inside one job of this process's that the
   system ends with it, and reached by the stop signals only through
   os_child_signal, and takes no more work (c->work_fd -1). Standard
   output and error are flushed first. 0, or -1 with errno (EMFILE, ENFILE,
   EAGAIN or ENOMEM when the system is short of descriptors, processes or
   memory now). */
int os_child_start(OS_CHILD_S *c, OS_STOPS_S *stops, OS_CHILD_F work, void *ctx,
                   int orphan_status, const int *drop, int n_drop, const OS_AGAIN_S *again);

/* Non-zero when errno says a child could not start for a shortage that a
   running child's end may mend: descriptors, processes or memory. */
int os_child_short(int err);

/* `size` bytes, zeroed, that this process and the children it forks from
   now on see alike, or null where children are started again (they share
   no memory with their parent) or there is no memory. Given back with
   os_shared_free. */
void *os_shared_room(size_t size);
void os_shared_free(void *room, size_t size);

/* In a program that os_child_start started again: the descriptor its
   results go to, the argument that gave it taken off *argv (a stop passed
   on ends it as a stop signal would, the temporary file being written
   removed). -1 and *argv untouched in any other run, and always where the
   system forks. */
int os_child_results_fd(int *argc, char ***argv);

/* Read what the child sent since: the bytes appended to *got; 0 while it
   may send more, -1 once its pipe is closed. */
int os_child_read(OS_CHILD_S *c, std::string *got);

/* `size` bytes more work to the child, through its work_fd: 0, or -1 with
   errno (EPIPE when it has ended or takes no more work), this process
   never ended by the broken pipe. */
int os_child_give(OS_CHILD_S *c, const void *data, size_t size);

/* The child's work pipe closed: it reads the end of its work. */
void os_child_no_more(OS_CHILD_S *c);

/* In the child: `size` bytes from descriptor fd, waited for: 0, or -1 at
   the pipe's end (or its failure) before all of them came. */
int os_read_full(int fd, void *data, size_t size);

/* The bytes of the file behind stream f from offset `at` to `end` (-1:
   to the file's end), as this process or a child that shares the file
   wrote them, appended to *text: the offset after the last byte read. The
   file's position, which a child writes at, stays where it is or goes to
   the end of what was read. */
int64_t os_stream_tail(FILE *f, int64_t at, int64_t end, std::string *text);

/* Send signal `sig` to the child. */
void os_child_signal(const OS_CHILD_S *c, int sig);

/* Wait for the child's end and close its pipes: its exit status, or -1000
   - signal when a signal ended it (where a stop has no number of its own,
   the one this process noted, else SIGINT). */
int os_child_wait(OS_CHILD_S *c);

/* ---- the machine */

/* Bytes of memory this process may still take: the system's available
   memory, never more than its address-space limit. */
int64_t os_memory_available(void);

/* Bytes of a memory page. */
int64_t os_page_size(void);

/* Cores this process may run on, at least 1. */
int os_cpu_count(void);

/* The running program's own path, its folders separated by "/", or ""
   when the system does not say. */
std::string os_program_path(void);

/* Non-zero when descriptor fd is a terminal. */
int os_is_terminal(int fd);

/* Bytes waiting to be read on descriptor fd, or -1 when it does not say. */
int os_bytes_waiting(int fd);

/* A closed standard output or error held by a file that takes no writes,
   so that writing to it fails instead of reaching a file opened later
   under the same number. */
void os_hold_closed_outputs(void);

/* What a program does first, so that it reads and writes the same on every
   system: its arguments in UTF-8, as every path is inside the program
   (where the system keeps the command line in wide characters, *argv is
   made anew from it, the '*' and '?' its shell leaves expanded to the
   names that fit), and standard output and error written byte for byte
   (where the C library would turn each "\n" into "\r\n"). */
void os_program_start(int *argc, char ***argv);

/* What signal `sig` is, in words ("Interrupt"). */
const char *os_signal_name(int sig);

/* A stream for reading and writing over a file of no name, or one gone
   once closed, in the user's own temporary folder: what a child's output
   is kept in until its turn. Null with errno. */
FILE *os_temp_stream(void);

/* A stream that reads the `size` bytes of `data` (kept until fclose), for
   what the C library reads only from a stream; null with errno. */
FILE *os_bytes_stream(void *data, size_t size);

/* Timers of the threads started between these two calls may fire up to
   10 ms late, so that the system gathers their wake-ups; the value
   os_coarse_timers_begin returns goes back to os_coarse_timers_end. */
long os_coarse_timers_begin(void);
void os_coarse_timers_end(long before);

/* ---- memory */

/* Room for `len` bytes written once from end to end, freed with free():
   of 2 MiB or more, on 2 MiB boundaries and in huge pages where the
   system has them (a page fault per 2 MiB instead of per page; its bytes
   past what is written are never touched); less, zeroed. Null when there
   is no memory. */
void *os_room_written_once(size_t len);

/* The whole pages [at, at + size) given back to the system: their bytes
   are not read again, and the memory stays the caller's to free. */
void os_pages_give_back(void *at, size_t size);

#endif
