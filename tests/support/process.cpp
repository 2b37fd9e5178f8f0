/*
** process.cpp -- a child process with its output in files, on Unix:
** forked, its limits and user set, then the program executed.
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

/* In the child: `fd` onto the file `path` made afresh ("" for /dev/null). */
static void output_to(int fd, const std::string &path) {
  int to = open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (to < 0) _exit(126);
  dup2(to, fd);
  // With standard output closed beforehand, open can return 1 here; closing it leaves 1 closed, as
  // asked.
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
  // Comes before the output files are opened, so relative paths in p count from cwd.
  if (!p.cwd.empty() && chdir(p.cwd.c_str()) != 0) _exit(126);
  if (p.close_out) close(1);
  else output_to(1, p.out_path);
  // Opening one file twice would give two offsets, each stream overwriting the other; dup2 shares
  // one.
  if (!p.err_path.empty() && p.err_path == p.out_path) dup2(1, 2);
  else output_to(2, p.err_path);
  if (p.display.empty()) unsetenv("DISPLAY");
  else setenv("DISPLAY", p.display.c_str(), 1);
  // Runs after DISPLAY is set, so an entry for it in env wins. putenv keeps the pointer it is
  // given, hence the copy.
  for (const std::string &e : p.env) putenv(strdup(e.c_str()));
  set_limit(RLIMIT_AS, p.as_limit);
  set_limit(RLIMIT_FSIZE, p.fsize_limit);
  const gid_t nobody = 65534;
  // Groups go first: after setuid the process may no longer change them.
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
    // Signal 11 gives -1011, clear of the exit statuses 0 to 255.
    result = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    if (max_rss_kb) *max_rss_kb = use.ru_maxrss;
  } else {
    kill(pid, SIGKILL);
    // Reaps the killed child so that no zombie stays; result is still -2000 and *max_rss_kb is
    // left untouched.
    waitpid(pid, &status, 0);
  }
  return result;
}
