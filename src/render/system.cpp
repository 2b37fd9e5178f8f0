/*
** system.cpp -- kav_render's calls on the operating system, in one place:
** the batch's children (started, their pipes polled, waited for), the
** stop signals (noted, passed on, raised at the end), the write loop of a
** child's pipe, the terminal and process looked at, and the folders
** looked at and made.
*/
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include "msg/msg.h"
#include "render/render_steps.h"

/* The stop signals */

static const int stop_signals[RENDER_STOP_SIGNALS] = {SIGINT, SIGTERM, SIGHUP};

/* The first stop signal that came, set by its handler. */
static volatile sig_atomic_t stop_signal = 0;

static void note_stop(int sig) {
  if (!stop_signal) stop_signal = sig;
}

/* Held back but while the parent waits, so that none comes between the
   look at stop_signal and the wait. */
void render_hold_stops(RENDER_STOPS_S *s) {
  sigset_t set;
  sigemptyset(&set);
  for (int i = 0; i < RENDER_STOP_SIGNALS; i++) {
    sigaction(stop_signals[i], NULL, &s->before[i]);
    if (!(s->before[i].sa_flags & SA_SIGINFO) && s->before[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = note_stop;
    sigfillset(&sa.sa_mask);
    sigaction(stop_signals[i], &sa, NULL);
    sigaddset(&set, stop_signals[i]);
  }
  sigprocmask(SIG_BLOCK, &set, &s->mask_before);
}

void render_release_stops(const RENDER_STOPS_S *s) {
  for (int i = 0; i < RENDER_STOP_SIGNALS; i++) sigaction(stop_signals[i], &s->before[i], NULL);
  sigprocmask(SIG_SETMASK, &s->mask_before, NULL);
}

int render_stop_signal(void) { return stop_signal; }

void render_pass_on(RENDER_BATCH_S *b, int sig) {
  if (b->passed) return;
  b->passed = 1;
  for (const RENDER_CHILD_S &c : b->running) kill(c.pid, sig);
}

int render_take_stop(void) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : stop_signals) sigaddset(&set, sig);
  struct timespec none = {0, 0};
  int sig = sigtimedwait(&set, NULL, &none);
  if (sig > 0 && !stop_signal) stop_signal = sig;
  return stop_signal;
}

void render_end_by_signal(const RENDER_STOPS_S *s, int sig) {
  render_release_stops(s);
  raise(sig);
}

/* The children */

void render_batch_begin(const RENDER_OPTS_S *opts, RENDER_BATCH_S *b) {
  b->opts = opts;
  b->total = (int)opts->files.size();
  b->jobs = opts->jobs < b->total ? opts->jobs : b->total;
  b->tty = isatty(2) && !opts->info;
  b->parent = getpid();
  /* the batch as a whole keeps inside what one process would have */
  b->budget = bam_picture_budget() / b->jobs > 0 ? bam_picture_budget() / b->jobs : 1;
  b->results.assign((size_t)b->total, RENDER_DONE_S());
  b->printed = {0, 0, 0};
  b->next = b->done = b->passed = 0;
}

/* The child: the signals as they were, killed when its parent dies (and
   gone at once if that happened before it asked), its share of the
   memory; its lines into the files, prefixed with its name, its results
   into the pipe; never back. */
static void child(const RENDER_BATCH_S *b, int file, FILE *out, FILE *err, int result_fd) {
  render_release_stops(&b->stops);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != b->parent) _exit(RENDER_FAILED);  /* no one is there to tell */
  bam_set_picture_budget(b->budget);
  RENDER_TO_S to = {out, 0, result_fd};  /* the parent shows the progress */
  msg_set_prefix(render_file_prefix(b->opts, file).c_str());
  msg_set_stream(err);
  int status = render_file(b->opts, file, &to, NULL);
  fflush(out);
  fflush(err);
  _exit(status);
}

/* The line of a child that could not be started. */
static std::string not_started(const RENDER_OPTS_S *opts, int file) {
  return render_file_prefix(opts, file) + "can't start its process : " + strerror(errno) + "\n";
}

/* 0, or -1 with the failure's line in *why. */
static int start(const RENDER_BATCH_S *b, int file, RENDER_CHILD_S *c, std::string *why) {
  int fds[2] = {-1, -1};
  *c = RENDER_CHILD_S();
  c->file = file;
  c->out = tmpfile();
  c->err = tmpfile();
  if (!c->out || !c->err || pipe(fds) != 0) {
    *why = not_started(b->opts, file);
    if (c->out) fclose(c->out);
    if (c->err) fclose(c->err);
    return -1;
  }
  fflush(stdout);  /* nothing buffered may be printed twice */
  fflush(stderr);
  c->pid = fork();
  if (c->pid == 0) {
    close(fds[0]);
    child(b, file, c->out, c->err, fds[1]);
  }
  close(fds[1]);
  c->result_fd = fds[0];
  if (c->pid < 0) {
    *why = not_started(b->opts, file);
    close(c->result_fd);
    fclose(c->out);
    fclose(c->err);
    return -1;
  }
  return 0;
}

void render_start_children(RENDER_BATCH_S *b) {
  while (!stop_signal && (int)b->running.size() < b->jobs && b->next < b->total) {
    RENDER_CHILD_S c;
    int file = b->next++;
    RENDER_DONE_S *r = &b->results[(size_t)file];
    if (start(b, file, &c, &r->err) == 0) {
      b->running.push_back(c);
    } else {
      r->finished = 1;
      r->result.status = RENDER_FAILED;
      r->card.lines = r->err;
      b->done++;
    }
  }
}

/* The child's newest results; 0 while it may give more, -1 once its pipe
   is closed. */
static int take_results(RENDER_CHILD_S *c) {
  char got[65536];
  ssize_t n = read(c->result_fd, got, sizeof got);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  render_take_heard(&c->heard, got, (size_t)n);
  return n == 0 ? -1 : 0;
}

static std::string slurp(FILE *f) {
  std::string text;
  char buf[65536];
  size_t n;
  rewind(f);
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

/* Wait for the child and keep what it printed and its last result; a child
   that ended without one (a crash) is a failed file. */
static void finish(const RENDER_OPTS_S *opts, RENDER_CHILD_S *c, RENDER_DONE_S *r) {
  int st = 0;
  while (waitpid(c->pid, &st, 0) < 0 && errno == EINTR) {}
  close(c->result_fd);
  r->out = slurp(c->out);
  r->err = slurp(c->err);
  r->finished = 1;
  r->result = c->heard.last;
  if (!c->heard.last.finished) {
    r->result.status = RENDER_FAILED;
    if (WIFSIGNALED(st)) {
      char line[128];
      int sig = WTERMSIG(st);
      snprintf(line, sizeof line, "stopped by signal %d (%s)\n", sig, strsignal(sig));
      r->err += render_file_prefix(opts, c->file) + line;
    }
  }
  if (!opts->gallery) return;
  r->card.lines = r->err;
  render_heard_card(&c->heard, &r->card);
}

int render_wait_children(RENDER_BATCH_S *b) {
  std::vector<struct pollfd> fds(b->running.size());
  for (size_t i = 0; i < b->running.size(); i++) fds[i] = {b->running[i].result_fd, POLLIN, 0};
  struct timespec tick = {0, 250 * 1000 * 1000};
  if (!fds.empty() &&
      ppoll(fds.data(), fds.size(), b->tty ? &tick : NULL, &b->stops.mask_before) < 0 &&
      errno != EINTR)
    return -1;
  for (size_t i = fds.size(); i-- > 0;) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    RENDER_CHILD_S *c = &b->running[i];
    if (take_results(c) == 0) continue;
    finish(b->opts, c, &b->results[(size_t)c->file]);
    b->running.erase(b->running.begin() + (long)i);
    b->done++;
  }
  return 0;
}

void render_put_all(int fd, const void *data, size_t size) {
  const char *at = (const char *)data;
  while (size > 0) {
    ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    size -= (size_t)n;
  }
}

/* The folders */

int render_check_input(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0) {
    kav_msg("can't read %s : %s\n", path, strerror(errno));
    return RENDER_FAILED;
  }
  if (!S_ISDIR(st.st_mode)) return RENDER_OK;
  kav_msg("no animation in this folder\n");
  return RENDER_FAILED;
}

int render_make_dirs(const std::string &dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return 0;
    errno = ENOTDIR;
    return -1;
  }
  size_t slash = dir.find_last_not_of('/');
  slash = slash == std::string::npos ? std::string::npos : dir.rfind('/', slash);
  if (slash != std::string::npos && slash > 0 && render_make_dirs(dir.substr(0, slash)) != 0)
    return -1;
  /* another process may have made it meanwhile */
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : (errno = ENOTDIR, -1);
}
