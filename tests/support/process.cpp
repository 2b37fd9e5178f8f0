/*
** process.cpp -- a child process with its output in files.
*/
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include "support/headless.h"
#include "support/process.h"

const std::string &test_cwd(void) {
  static std::string dir;
  if (dir.empty()) {
    char here[4096];
    std::string build = getcwd(here, sizeof here) ? here : ".";
    mkdir((build + "/scratch").c_str(), 0755);
    dir = build + "/scratch/cwd";
    mkdir(dir.c_str(), 0755);
  }
  return dir;
}

/* In the child: `fd` onto the file `path` made afresh ("" for /dev/null). */
static void output_to(int fd, const std::string &path) {
  int to = open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (to < 0) _exit(126);
  dup2(to, fd);
  close(to);
}

static void set_limit(int resource, rlim_t value) {
  struct rlimit lim;
  lim.rlim_cur = lim.rlim_max = value;
  if (value && setrlimit(resource, &lim) != 0) _exit(125);
}

pid_t proc_start(const PROC_S &p) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (!p.cwd.empty() && chdir(p.cwd.c_str()) != 0) _exit(126);
  if (p.close_out) close(1);
  else output_to(1, p.out_path);
  if (!p.err_path.empty() && p.err_path == p.out_path) dup2(1, 2);
  else output_to(2, p.err_path);
  if (p.display.empty()) unsetenv("DISPLAY");
  else setenv("DISPLAY", p.display.c_str(), 1);
  for (const std::string &e : p.env) putenv(strdup(e.c_str()));
  set_limit(RLIMIT_AS, p.as_limit);
  set_limit(RLIMIT_FSIZE, p.fsize_limit);
  const gid_t nobody = 65534;
  if (p.as_nobody && geteuid() == 0 &&
      (setgroups(0, NULL) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
    _exit(125);
  std::vector<char *> argv;
  for (const std::string &w : p.wrapper) argv.push_back((char *)w.c_str());
  argv.push_back((char *)p.program.c_str());
  for (const std::string &a : p.args) argv.push_back((char *)a.c_str());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

int wait_for_exit(pid_t pid, int timeout_ms, long *max_rss_kb) {
  int status = 0, result = -2000;
  struct rusage use;
  if (wait_until([&] { return wait4(pid, &status, WNOHANG, &use) == pid; }, timeout_ms)) {
    result = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    if (max_rss_kb) *max_rss_kb = use.ru_maxrss;
  } else {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return result;
}

static std::string taken(const std::string &path) {
  std::vector<uint8_t> bytes = read_bytes(path);
  unlink(path.c_str());
  return std::string(bytes.begin(), bytes.end());
}

RUN_RESULT_S proc_run(PROC_S p, int timeout_ms) {
  static int serial = 0;
  std::string tag = "/tmp/kav_run_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  p.out_path = tag + ".out";
  p.err_path = tag + ".err";
  RUN_RESULT_S r{-2000, "", "", 0};
  pid_t pid = proc_start(p);
  if (pid > 0) r.status = wait_for_exit(pid, timeout_ms, &r.max_rss_kb);
  r.out = taken(p.out_path);
  r.err = taken(p.err_path);
  return r;
}

RUN_RESULT_S run_program(const char *program, const std::vector<std::string> &args,
                         const std::string &cwd, int timeout_ms,
                         const std::vector<std::string> &env) {
  PROC_S p;
  p.program = program;
  p.args = args;
  p.cwd = cwd;
  p.env = env;
  return proc_run(p, timeout_ms);
}

int wait_until(const std::function<bool()> &done, int timeout_ms) {
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (done()) return -1;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long waited = (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited > timeout_ms) return 0;
    usleep(10 * 1000);
  }
}
