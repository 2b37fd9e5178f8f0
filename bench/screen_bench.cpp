/*
** screen_bench.cpp -- the viewer's start-up on the X server of $DISPLAY:
** from its launch to the moment the server has drawn its first screen (told
** by the preloaded counting library), beside a bare Allegro window's first
** screen on the same server plus kav_render --info's whole run on the same
** file. Each figure is the median of the runs, taken in turn.
**   kav_screen_bench SHIM VIEWER BARE_WINDOW KAV_RENDER RUNS FILE...
*/
#include <algorithm>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>

enum { DEADLINE_MS = 20000 };

static double now_s(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* Starts argv with `env` added (NAME=value strings), its output to
   /dev/null; the child's pid, or -1. */
static pid_t start(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string &e : env) putenv(strdup(e.c_str()));
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, 1);
    dup2(null_fd, 2);
  }
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(NULL);
  execv(args[0], args.data());
  _exit(127);
}

/* Milliseconds from the launch of argv to its first screen on the server,
   or -1 when it ended or the deadline passed first. The program is stopped
   with SIGTERM after. */
static double first_screen_ms(const std::vector<std::string> &argv, const std::string &shim,
                              const std::string &marker) {
  unlink(marker.c_str());
  double launch = now_s();
  pid_t pid = start(argv, {"LD_PRELOAD=" + shim, "KAV_FIRST_SCREEN=" + marker});
  if (pid < 0) return -1;
  double shown = -1;
  for (double until = launch + DEADLINE_MS / 1000.0; now_s() < until;) {
    FILE *f = fopen(marker.c_str(), "r");
    if (f) {
      if (fscanf(f, "%lf", &shown) != 1) shown = -1;
      fclose(f);
      break;
    }
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      break;
    }
    usleep(200);
  }
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
  }
  unlink(marker.c_str());
  return shown < 0 ? -1 : (shown - launch) * 1000;
}

/* Milliseconds from the launch of argv to the first byte of its standard
   output (kav_render writes its report at once when it is made, before it
   lets anything go), or -1 when it wrote nothing or failed. */
static double first_output_ms(const std::vector<std::string> &argv) {
  int out[2];
  if (pipe(out) != 0) return -1;
  double launch = now_s();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 2);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(NULL);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  char c;
  double first = -1;
  ssize_t n;
  while ((n = read(out[0], &c, 1)) < 0 && errno == EINTR) {
  }
  if (n == 1) first = now_s();
  char rest[4096];
  while (read(out[0], rest, sizeof rest) > 0) {
  }
  close(out[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || first < 0) return -1;
  return (first - launch) * 1000;
}

static double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static std::string ms(double v) {
  char s[32];
  snprintf(s, sizeof s, "%.2f ms", v);
  return v < 0 ? std::string("failed") : std::string(s);
}

static void row(const std::string &figure, double value, const std::string &floor, double floor_v,
                double target) {
  char ratio[16] = "-", goal[16] = "";
  const char *verdict = "";
  if (value > 0 && floor_v > 0) {
    snprintf(ratio, sizeof ratio, "%.2f", value / floor_v);
    if (target > 0) {
      snprintf(goal, sizeof goal, "<= %.1f x", target);
      verdict = value / floor_v <= target ? "met" : "NOT MET";
    }
  }
  printf("%-38s %11s  %-40s %11s %7s  %-13s %s\n", figure.c_str(), ms(value).c_str(),
         floor.c_str(), floor_v > 0 ? ms(floor_v).c_str() : "", ratio, goal, verdict);
}

int main(int argc, char **argv) {
  if (argc < 7) {
    fprintf(stderr, "usage: kav_screen_bench SHIM VIEWER BARE_WINDOW KAV_RENDER RUNS FILE...\n");
    return 2;
  }
  const std::string shim = argv[1], viewer = argv[2], bare = argv[3], render = argv[4];
  const int runs = atoi(argv[5]);
  char dir[] = "/tmp/kav_screen_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string marker = std::string(dir) + "/first_screen";
  for (int a = 6; a < argc; a++) {
    const char *file = argv[a];
    const char *base = strrchr(file, '/') ? strrchr(file, '/') + 1 : file;
    std::vector<double> bare_ms, view_ms, info_ms, start_ms;
    for (int r = 0; r < runs; r++) {
      bare_ms.push_back(first_screen_ms({bare}, shim, marker));
      view_ms.push_back(first_screen_ms({viewer, file}, shim, marker));
      info_ms.push_back(first_output_ms({render, file, "--info"}));
      start_ms.push_back(first_output_ms({render, "--version"}));
    }
    int failed = 0;
    for (const std::vector<double> *all : {&bare_ms, &view_ms, &info_ms, &start_ms})
      failed += (int)std::count(all->begin(), all->end(), -1.0);
    if (failed) {
      printf("first screen, %s: %d runs failed\n", base, failed);
      continue;
    }
    double b = median(bare_ms), v = median(view_ms), i = median(info_ms), p = median(start_ms);
    /* --info's work on the file: its report, less a process that only
       starts and says its version, which the bare window pays already */
    double work = i - p > 0 ? i - p : 0;
    row(std::string("first screen, ") + base, v, "bare window's + --info's work on it", b + work, 1.2);
    row("  bare Allegro window, first screen", b, "", -1, 0);
    row(std::string("  kav_render --info ") + base + ", report", i, "", -1, 0);
    row("  kav_render --version, its line", p, "", -1, 0);
  }
  rmdir(dir);
  return 0;
}
