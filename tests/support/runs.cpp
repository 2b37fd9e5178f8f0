/*
** runs.cpp -- what the process runner does alike on every system: the
** working folder, a run with its output taken from files, and the wait
** for what a test looks for.
*/
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include "support/headless.h"
#include "support/process.h"

// Runs a child with its output going to two temporary files, waits for it, then returns its
// status, peak memory and both texts together. The scratch folder is worked out once and kept.
// Waiting for a condition is done by polling it.
const std::string &test_cwd(void) {
  static std::string dir;
  // Settled at the first call, so a later change of working directory does not move it.
  if (dir.empty()) {
    std::error_code e;
    std::filesystem::path build = std::filesystem::current_path(e);
    dir = (build / "scratch" / "cwd").string();
    std::filesystem::create_directories(dir, e);
  }
  return dir;
}

static std::string taken(const std::string &path) {
  std::vector<uint8_t> bytes = read_bytes(path);
  std::remove(path.c_str());
  return std::string(bytes.begin(), bytes.end());
}

RUN_RESULT_S proc_run(PROC_S p, int timeout_ms) {
  static int serial = 0;
  // The process id keeps apart test programs running at once, the serial the runs within one.
  std::string tag = (std::filesystem::temp_directory_path() / "kav_run_").string() +
                    std::to_string(getpid()) + "_" + std::to_string(serial++);
  p.out_path = tag + ".out";
  p.err_path = tag + ".err";
  // The status -2000 stands when the child does not start.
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
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Asked before the clock is read, so a timeout of 0 still gets one try and success during the
    // last sleep counts.
    if (done()) return -1;
    auto waited = std::chrono::steady_clock::now() - start;
    if (waited > std::chrono::milliseconds(timeout_ms)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
