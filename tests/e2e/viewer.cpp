/*
** viewer.cpp -- a private Xvfb and the viewer process for the e2e tests,
** and the waits for what its window shows.
*/
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <time.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include "e2e/shot.h"
#include "e2e/viewer.h"
#include "shell/layout.h"
#include "support/headless.h"
#include "support/process.h"

static pid_t xvfb_pid = 0;
static std::string display_name;

/* Waited for, so that its socket and lock are gone before the next test
   program looks for a free display. */
static void stop_xvfb(void) {
  if (xvfb_pid <= 0) return;
  kill(xvfb_pid, SIGTERM);
  waitpid(xvfb_pid, NULL, 0);
}

pid_t xvfb_start(int n, std::string *name) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  /* -noreset: a server that resets when its last client leaves refuses the
     next viewer for a moment */
  PROC_S p;
  p.program = "Xvfb";
  if (n >= 0) p.args = {":" + std::to_string(n)};
  p.args.insert(p.args.end(), {"-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                               "-nolisten", "tcp", "-noreset"});
  pid_t pid = proc_start(p);
  close(fds[1]);
  /* The server writes the number and its newline apart, once it takes
     clients; the pipe stays open for both, or the second write kills it. */
  std::string number;
  char c = 0;
  while (pid > 0 && c != '\n' && read(fds[0], &c, 1) == 1)
    if (c != '\n') number += c;
  close(fds[0]);
  if (c == '\n' && !number.empty()) {
    *name = ":" + number;
    return pid;
  }
  if (pid > 0) waitpid(pid, NULL, 0);
  return -1;
}

const char *test_display(void) {
  if (!display_name.empty() || xvfb_pid < 0) return display_name.c_str();
  /* numbers spread by process, so that test programs running side by side
     never share one, nor take one a finished program is still giving up */
  int first = 100 + (int)(getpid() % 4000);
  for (int k = 0; k < 50 && xvfb_pid <= 0; k++) {
    int n = 100 + (first - 100 + 37 * k) % 4000;
    xvfb_pid = xvfb_start(n, &display_name);
  }
  if (xvfb_pid <= 0) {
    xvfb_pid = -1;
    return "";
  }
  atexit(stop_xvfb);
  return display_name.c_str();
}

int viewer_start_how(VIEWER_S *v, const VIEWER_HOW_S &how, const std::vector<std::string> &args) {
  static int serial = 0;
  PROC_S p;
  if (how.with_display) {
    p.display = how.display.empty() ? test_display() : how.display;
    if (p.display.empty()) return -1;
  }
  p.cwd = how.cwd.empty() ? test_cwd() : how.cwd;
  p.program = how.program.empty() ? KAV_BINARY : how.program;
  p.args = args;
  p.wrapper = how.wrapper;
  p.env = how.env;
  p.as_nobody = how.as_nobody;
  v->out_path = "/tmp/kav_e2e_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  p.out_path = p.err_path = v->out_path;
  v->max_rss_kb = 0;
  v->pid = proc_start(p);
  return v->pid > 0 ? 0 : -1;
}

int viewer_start(VIEWER_S *v, const std::vector<std::string> &args, int with_display) {
  VIEWER_HOW_S how;
  how.with_display = with_display;
  return viewer_start_how(v, how, args);
}

int viewer_wait_window(int timeout_ms, const std::string &display) {
  headless_allegro();
  return wait_until([&] { return !window_status(display).empty(); }, timeout_ms) ? 0 : -1;
}

void viewer_key(const char *keysym, int hold_ms, const std::string &display, int timeout_ms) {
  std::string before = window_pixels(display);
  viewer_send(keysym, hold_ms, display);
  EXPECT_TRUE(wait_until([&] { return window_pixels(display) != before; }, timeout_ms))
      << "the window shows nothing new after " << keysym;
}

/* Whether the viewer's main thread is in its idle poll now. */
static bool in_idle_poll(const std::string &syscall_path) {
  /* /proc/<pid>/syscall: the number of the call the main thread is blocked
     in, then its arguments; the idle wait polls two descriptors */
  std::vector<uint8_t> b = read_bytes(syscall_path);
  long call = -1;
  unsigned long fds = 0, nfds = 0;
  if (sscanf(std::string(b.begin(), b.end()).c_str(), "%ld %lx %lx", &call, &fds, &nfds) != 3)
    return false;
#ifdef SYS_poll
  if (call == SYS_poll && nfds == 2) return true;
#endif
  return call == SYS_ppoll && nfds == 2;
}

int viewer_asleep(pid_t viewer) {
  return in_idle_poll("/proc/" + std::to_string(viewer) + "/syscall") ? -1 : 0;
}

int viewer_wait_asleep(pid_t viewer, int timeout_ms) {
  std::string path = "/proc/" + std::to_string(viewer) + "/syscall";
  return wait_until([&] { return in_idle_poll(path); }, timeout_ms) ? 0 : -1;
}

int viewer_wait_fallen_asleep(pid_t viewer, int timeout_ms) {
  std::string path = "/proc/" + std::to_string(viewer) + "/syscall";
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int awake_seen = 0;
  for (;;) {
    bool asleep = in_idle_poll(path);
    if (asleep && awake_seen) return 0;
    if (!asleep) awake_seen = 1;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > timeout_ms)
      return -1;
    usleep(500);  /* the loop may be awake for a few milliseconds only */
  }
}

int viewer_wait(VIEWER_S *v, std::string *out, int timeout_ms) {
  int result = wait_for_exit(v->pid, timeout_ms, &v->max_rss_kb);
  if (out) {
    std::vector<uint8_t> bytes = read_bytes(v->out_path);
    out->assign(bytes.begin(), bytes.end());
  }
  unlink(v->out_path.c_str());
  return result;
}

int viewer_run(const std::vector<std::string> &args, std::string *out, int with_display) {
  VIEWER_S v;
  if (viewer_start(&v, args, with_display) != 0) return -3000;
  return viewer_wait(&v, out);
}

int in_corner(int x, int y) {
  return x >= CORNER_LEFT && x <= CORNER_RIGHT && y >= CORNER_TOP && y <= CORNER_BOTTOM;
}

std::string fault_shim_preload(void) {
#ifdef KAV_SANITIZED
  return "LD_PRELOAD=" KAV_ASAN_RUNTIME ":" KAV_FAULT_SHIM;
#else
  return "LD_PRELOAD=" KAV_FAULT_SHIM;
#endif
}
