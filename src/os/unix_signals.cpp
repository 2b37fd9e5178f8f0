/*
** unix_signals.cpp -- the one owner of the stop signals' dispositions.
** One handler serves SIGINT, SIGTERM and SIGHUP: while a batch holds them
** it notes the first that came; otherwise it removes the temporary file
** being written, puts back what the signal did before the program's own
** handler (the library's handler, or the default) and raises it again.
*/
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/signalfd.h>
#include "os/os.h"
#include "os/unix_private.h"

static const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
enum { STOP_SIGNALS = 3 };

/* What each stop signal did before the handler below took it over, and
   whether it did (an ignored signal stays ignored). */
static struct sigaction before[STOP_SIGNALS];
static int caught[STOP_SIGNALS];
static int installed = 0;

/* The one temporary name being written: set only while the name is this
   process's own, read by the handler alone. */
static volatile sig_atomic_t pending_set = 0;
static int pending_dir = -1;
static char pending_name[NAME_MAX + 1];

/* While a batch holds the signals: the first one that came. */
static volatile sig_atomic_t holding = 0;
static volatile sig_atomic_t noted = 0;

static int stop_index(int sig) {
  for (int i = 0; i < STOP_SIGNALS; i++)
    if (stop_signals[i] == sig) return i;
  return -1;
}

static void on_stop(int sig) {
  if (holding) {
    if (!noted) noted = sig;
    return;
  }
  int saved = errno;
  if (pending_set) unlinkat(pending_dir, pending_name, 0);
  pending_set = 0;
  int i = stop_index(sig);
  if (i >= 0) sigaction(sig, &before[i], NULL);
  raise(sig);  /* arrives once this handler returns */
  errno = saved;
}

static void take_over(int i) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop;
  sigfillset(&sa.sa_mask);
  sigaction(stop_signals[i], &sa, NULL);
  caught[i] = 1;
}

/* The handler over every stop signal not ignored, once. */
static void install(void) {
  if (installed) return;
  installed = 1;
  for (int i = 0; i < STOP_SIGNALS; i++) {
    if (sigaction(stop_signals[i], NULL, &before[i]) != 0) continue;
    if (!(before[i].sa_flags & SA_SIGINFO) && before[i].sa_handler == SIG_IGN) continue;
    take_over(i);
  }
}

void unix_stops_child(void) {
  install();
  int i = stop_index(SIGTERM);
  if (caught[i]) return;
  memset(&before[i], 0, sizeof before[i]);
  before[i].sa_handler = SIG_DFL;
  take_over(i);
}

void os_ignore_size_limit(void) { signal(SIGXFSZ, SIG_IGN); }

void unix_stops_catch(void) {
  static int done = 0;
  if (done) return;
  done = 1;
  os_ignore_size_limit();
  install();
}

static void stop_set(sigset_t *set) {
  sigemptyset(set);
  for (int s : stop_signals) sigaddset(set, s);
}

void unix_stops_block(sigset_t *was) {
  sigset_t set;
  stop_set(&set);
  pthread_sigmask(SIG_BLOCK, &set, was);
}

void unix_stops_unblock(const sigset_t *was) { pthread_sigmask(SIG_SETMASK, was, NULL); }

void unix_pending_set(int dir_fd, const std::string &name) {
  pending_set = 0;
  pending_dir = dir_fd;
  snprintf(pending_name, sizeof pending_name, "%s", name.c_str());
  pending_set = 1;
}

void unix_pending_clear(void) { pending_set = 0; }

struct OS_STOPS_S {
  sigset_t mask_before;  /* the signal mask before the hold */
};

OS_STOPS_S *os_stops_hold(void) {
  OS_STOPS_S *s = new OS_STOPS_S();
  install();
  noted = 0;
  holding = 1;
  sigset_t set;
  sigemptyset(&set);
  for (int i = 0; i < STOP_SIGNALS; i++)
    if (caught[i]) sigaddset(&set, stop_signals[i]);
  sigprocmask(SIG_BLOCK, &set, &s->mask_before);
  return s;
}

int os_stop_noted(OS_STOPS_S *) {
  sigset_t set;
  stop_set(&set);
  struct timespec none = {0, 0};
  int sig = sigtimedwait(&set, NULL, &none);
  if (sig > 0 && !noted) noted = sig;
  return noted;
}

/* Used by the children's side: the mask a held batch waits with. */
const sigset_t *unix_stops_wait_mask(const OS_STOPS_S *s) { return &s->mask_before; }

void os_stops_release(OS_STOPS_S *s) {
  holding = 0;
  if (!s) return;
  sigprocmask(SIG_SETMASK, &s->mask_before, NULL);
  delete s;
}

void os_end_by_signal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, NULL);
  raise(sig);
}

void os_end_now(int status) {
  if (pending_set) unlinkat(pending_dir, pending_name, 0);
  pending_set = 0;
  _exit(status);
}

int os_stop_fd_open(OS_STOP_FD_S *held) {
  static_assert(sizeof(sigset_t) <= sizeof held->mask, "room for a signal mask");
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&block, s);
  held->fd = signalfd(-1, &block, SFD_CLOEXEC | SFD_NONBLOCK);
  if (held->fd < 0) return -1;
  pthread_sigmask(SIG_BLOCK, &block, &old);
  memcpy(held->mask, &old, sizeof old);
  return held->fd;
}

int os_stop_fd_take(OS_STOP_FD_S *held, const int *sigs, int n) {
  if (held->fd < 0) return 0;
  sigset_t set;
  sigemptyset(&set);
  for (int i = 0; i < n; i++) sigaddset(&set, sigs[i]);
  struct timespec none = {0, 0};
  int sig = sigtimedwait(&set, NULL, &none);
  return sig > 0 ? sig : 0;
}

void os_stop_fd_close(OS_STOP_FD_S *held) {
  if (held->fd < 0) return;
  sigset_t old;
  memcpy(&old, held->mask, sizeof old);
  pthread_sigmask(SIG_SETMASK, &old, NULL);
  close(held->fd);
  held->fd = -1;
}
