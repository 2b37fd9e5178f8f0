/*
** process.cpp -- a child process with its output in files.
*/
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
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

RUN_RESULT_S run_program(const char *program, const std::vector<std::string> &args,
                         const std::string &cwd, int timeout_ms,
                         const std::vector<std::string> &env) {
  static int serial = 0;
  std::string tag = "/tmp/kav_run_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  std::string out_path = tag + ".out", err_path = tag + ".err";
  RUN_RESULT_S r{-2000, "", ""};
  pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    unsetenv("DISPLAY");
    for (const std::string &e : env) putenv((char *)e.c_str());
    std::vector<char *> argv{(char *)program};
    for (const std::string &a : args) argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  r.status = wait_for_exit(pid, timeout_ms);
  std::vector<uint8_t> o = read_bytes(out_path), e = read_bytes(err_path);
  r.out.assign(o.begin(), o.end());
  r.err.assign(e.begin(), e.end());
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return r;
}

int wait_for_exit(pid_t pid, int timeout_ms) {
  int status = 0;
  for (int t = 0; t <= timeout_ms; t += 10) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    usleep(10 * 1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -2000;
}
