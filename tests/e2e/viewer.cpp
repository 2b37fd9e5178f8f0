/*
** viewer.cpp -- a private Xvfb and the viewer process for the e2e tests.
*/
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <grp.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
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
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::string disp = ":" + std::to_string(n), fd = std::to_string(fds[1]);
    if (n >= 0)
      execlp("Xvfb", "Xvfb", disp.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
             "800x600x24", "-nolisten", "tcp", "-noreset", (char *)NULL);
    else
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24",
             "-nolisten", "tcp", "-noreset", (char *)NULL);
    _exit(127);
  }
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

/* In the child: give up root for nobody's ids. */
static void become_nobody(void) {
  const uid_t nobody = 65534;
  if (geteuid() != 0) return;
  if (setgroups(0, NULL) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(125);
}

int viewer_start_how(VIEWER_S *v, const VIEWER_HOW_S &how, const std::vector<std::string> &args) {
  static int serial = 0;
  std::string disp = how.display;
  if (how.with_display && disp.empty()) {
    disp = test_display();
    if (disp.empty()) return -1;
  }
  std::string cwd = how.cwd.empty() ? test_cwd() : how.cwd;
  v->out_path = "/tmp/kav_e2e_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  v->max_rss_kb = 0;
  v->pid = fork();
  if (v->pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int fd = open(v->out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    if (how.with_display) setenv("DISPLAY", disp.c_str(), 1); else unsetenv("DISPLAY");
    for (const std::string &e : how.env) putenv((char *)e.c_str());
    if (how.as_nobody) become_nobody();
    std::vector<char *> argv;
    for (const std::string &w : how.wrapper) argv.push_back((char *)w.c_str());
    argv.push_back((char *)(how.program.empty() ? KAV_BINARY : how.program.c_str()));
    for (const std::string &a : args) argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return v->pid > 0 ? 0 : -1;
}

int viewer_start(VIEWER_S *v, const std::vector<std::string> &args, int with_display) {
  VIEWER_HOW_S how;
  how.with_display = with_display;
  return viewer_start_how(v, how, args);
}

static int sh(const std::string &cmd) {
  std::string full = "DISPLAY=" + display_name + " " + cmd + " >/dev/null 2>&1";
  return system(full.c_str());
}

int viewer_wait_window(int timeout_ms) {
  for (int t = 0; t < timeout_ms; t += 100) {
    if (sh("xdotool search --onlyvisible --name .") == 0) {
      usleep(300 * 1000);  /* let the first iterations run */
      return 0;
    }
    usleep(100 * 1000);
  }
  return -1;
}

void viewer_key(const char *keysym, int hold_ms) {
  /* keys that repeat while held are let go well before their delay ends
     (40 ms at the shortest), so that one press makes one step even when the
     library's thread sees the key go up some milliseconds late; one xdotool
     process keeps the hold exact */
  static const char *const repeating[] = {"Left", "Right", "Next", "Prior", "End", "Home"};
  for (const char *r : repeating)
    if (strcmp(r, keysym) == 0) hold_ms = 20;
  char hold[32];
  snprintf(hold, sizeof hold, "%.3f", hold_ms / 1000.0);
  sh(std::string("xdotool keydown ") + keysym + " sleep " + hold + " keyup " + keysym);
  usleep(250 * 1000);
}

void viewer_hold(const char *keysym, int hold_ms) {
  char hold[32];
  snprintf(hold, sizeof hold, "%.3f", hold_ms / 1000.0);
  sh(std::string("xdotool keydown ") + keysym + " sleep " + hold + " keyup " + keysym);
  usleep(250 * 1000);
}

void viewer_tap(const char *keysym) { sh(std::string("xdotool key --delay 40 ") + keysym); }

int viewer_wait(VIEWER_S *v, std::string *out, int timeout_ms) {
  int status = 0, result = -2000;
  struct rusage use;
  for (int t = 0; t <= timeout_ms; t += 20) {
    pid_t r = wait4(v->pid, &status, WNOHANG, &use);
    if (r == v->pid) {
      v->max_rss_kb = use.ru_maxrss;
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
      break;
    }
    usleep(20 * 1000);
  }
  if (result == -2000) {
    kill(v->pid, SIGKILL);
    waitpid(v->pid, &status, 0);
  }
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
