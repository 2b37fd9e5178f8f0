/*
** unix_children.cpp -- child processes of a batch: each forked with a
** pipe for its results, killed when its parent dies; and the wait on
** many descriptors at once, the held stop signals let in meanwhile.
*/
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <vector>
#include "os/os.h"
#include "os/unix_private.h"

/* A forked child runs its work itself: `again` is for systems that start
   the program anew. */
int os_child_start(OS_CHILD_S *c, OS_STOPS_S *stops, OS_CHILD_F work, void *ctx,
                   int orphan_status, const int *drop, int n_drop, const OS_AGAIN_S *) {
  int fds[2] = {-1, -1};
  c->pid = -1;
  c->result_fd = -1;
  c->process = c->stop = NULL;
  if (pipe(fds) != 0) return -1;
  pid_t parent = getpid();
  fflush(stdout);  /* nothing buffered may be printed twice */
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    for (int i = 0; i < n_drop; i++) close(drop[i]);
    os_stops_release(stops);
    unix_stops_child();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(orphan_status);  /* no one is there to tell */
    _exit(work(ctx, fds[1]));
  }
  int cause = errno;
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    errno = cause;
    return -1;
  }
  c->pid = (int)pid;
  c->result_fd = fds[0];
  return 0;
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
