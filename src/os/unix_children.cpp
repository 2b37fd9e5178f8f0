/*
** unix_children.cpp -- child processes of a batch: each forked with a
** pipe that gives it work and one for its results, killed when its parent
** dies; the wait on many descriptors at once, the held stop signals let
** in meanwhile; and what the children wrote into the parent's files.
*/
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <vector>
#include "os/os.h"
#include "os/unix_private.h"

/* A forked child runs its work itself: `again` is for systems that start
   the program anew. */
int os_child_start(OS_CHILD_S *c, OS_STOPS_S *stops, OS_CHILD_F work, void *ctx,
                   int orphan_status, const int *drop, int n_drop, const OS_AGAIN_S *) {
  int fds[2] = {-1, -1}, given[2] = {-1, -1};
  c->pid = -1;
  c->result_fd = c->work_fd = -1;
  c->process = c->stop = NULL;
  if (pipe(fds) != 0) return -1;
  if (pipe(given) != 0) {
    int cause = errno;
    close(fds[0]);
    close(fds[1]);
    errno = cause;
    return -1;
  }
  pid_t parent = getpid();
  fflush(stdout);  /* nothing buffered may be printed twice */
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    close(given[1]);
    for (int i = 0; i < n_drop; i++) close(drop[i]);
    os_stops_release(stops);
    unix_stops_child();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(orphan_status);  /* no one is there to tell */
    _exit(work(ctx, given[0], fds[1]));
  }
  int cause = errno;
  close(fds[1]);
  close(given[0]);
  if (pid < 0) {
    close(fds[0]);
    close(given[1]);
    errno = cause;
    return -1;
  }
  c->pid = (int)pid;
  c->result_fd = fds[0];
  c->work_fd = given[1];
  return 0;
}

/* A child that ended before it read what it was given closes the pipe:
   the write fails with EPIPE, and the SIGPIPE it raises is taken here,
   held back meanwhile, instead of ending this process. */
int os_child_give(OS_CHILD_S *c, const void *data, size_t size) {
  if (c->work_fd < 0) return errno = EPIPE, -1;
  sigset_t pipe_only, before;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
  int r = os_write_all(c->work_fd, data, size);
  int cause = errno;
  struct timespec now = {0, 0};
  if (r != 0 && cause == EPIPE && !sigismember(&before, SIGPIPE))
    while (sigtimedwait(&pipe_only, NULL, &now) < 0 && errno == EINTR) {}
  pthread_sigmask(SIG_SETMASK, &before, NULL);
  errno = cause;
  return r;
}

void os_child_no_more(OS_CHILD_S *c) {
  if (c->work_fd >= 0) close(c->work_fd);
  c->work_fd = -1;
}

int os_read_full(int fd, void *data, size_t size) {
  unsigned char *at = (unsigned char *)data;
  while (size > 0) {
    ssize_t n = read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    at += n;
    size -= (size_t)n;
  }
  return 0;
}

/* Read at offsets, so that the file's own position, which a child shares,
   stays where the child's writes left it. */
int64_t os_stream_tail(FILE *f, int64_t at, int64_t end, std::string *text) {
  int fd = fileno(f);
  char bytes[65536];
  while (end < 0 || at < end) {
    size_t room = end < 0 || end - at > (int64_t)sizeof bytes ? sizeof bytes : (size_t)(end - at);
    ssize_t n = pread(fd, bytes, room, (off_t)at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return at;
    text->append(bytes, (size_t)n);
    at += n;
  }
  return at;
}

void *os_shared_room(size_t size) {
  void *room = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return room == MAP_FAILED ? NULL : room;
}

void os_shared_free(void *room, size_t size) {
  if (room) munmap(room, size);
}

int os_child_short(int err) {
  return err == EMFILE || err == ENFILE || err == EAGAIN || err == ENOMEM;
}

int os_child_results_fd(int *, char ***) { return -1; }

int os_child_read(OS_CHILD_S *c, std::string *got) {
  char bytes[65536];
  ssize_t n = read(c->result_fd, bytes, sizeof bytes);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  got->append(bytes, (size_t)n);
  return n == 0 ? -1 : 0;
}

void os_child_signal(const OS_CHILD_S *c, int sig) {
  if (c->pid > 0) kill(c->pid, sig);
}

int os_child_wait(OS_CHILD_S *c) {
  int st = 0;
  os_child_no_more(c);
  while (waitpid(c->pid, &st, 0) < 0 && errno == EINTR) {}
  close(c->result_fd);
  c->result_fd = -1;
  return WIFSIGNALED(st) ? -1000 - WTERMSIG(st) : WIFEXITED(st) ? WEXITSTATUS(st) : 1;
}

int os_wait_readable(const int *fds, int n, int timeout_ms, OS_STOPS_S *stops, int *ready) {
  std::vector<struct pollfd> p((size_t)n);
  for (int i = 0; i < n; i++) p[(size_t)i] = {fds[i], POLLIN, 0};
  int r;
  if (stops) {
    struct timespec t = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000L};
    r = ppoll(p.data(), (nfds_t)n, timeout_ms < 0 ? NULL : &t, unix_stops_wait_mask(stops));
  } else {
    r = poll(p.data(), (nfds_t)n, timeout_ms);
  }
  for (int i = 0; i < n; i++) ready[i] = r > 0 && (p[(size_t)i].revents & (POLLIN | POLLHUP | POLLERR));
  return r < 0 ? -1 : 0;
}
