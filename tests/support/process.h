/*
** process.h -- test support: one way to start a program (its folder,
** display, environment, limits and where its output goes), wait for its
** end, and take what it printed and its status.
*/
#ifndef KAV_TEST_PROCESS_H
#define KAV_TEST_PROCESS_H

#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>
#ifdef _WIN32
typedef unsigned long long rlim_t;  /* no such limits there: a run that asks for one fails */
#else
#include <sys/resource.h>
#endif

struct PROC_S {                      /* how to start a program */
  std::string program;               /* a path, or a name looked for in PATH */
  std::vector<std::string> args;     /* after the program's name */
  std::vector<std::string> wrapper;  /* a command that runs it (valgrind and options) */
  std::string cwd;                   /* working folder; "" for the test program's */
  std::string display;               /* DISPLAY; "" leaves it unset */
  std::vector<std::string> env;      /* each given to putenv: NAME=VALUE sets, a bare NAME removes */
  std::string out_path, err_path;    /* files for standard output and error, made afresh;
                                        "" for /dev/null; the same name: one file for both */
  int close_out = 0;                 /* standard output closed instead */
  int as_nobody = 0;                 /* when root, run as nobody, so that file modes count */
  rlim_t as_limit = 0, fsize_limit = 0;  /* RLIMIT_AS and RLIMIT_FSIZE, when not 0 */
};

struct RUN_RESULT_S {
  int status;        /* exit status, or -1000 - signal, or -2000 after a timeout */
  std::string out, err;
  long max_rss_kb;   /* its peak resident memory */
};

/* The working folder of programs whose working folder does not matter: an
   empty folder under the build tree (scratch/cwd), made on first use, so
   that nothing a program writes by mistake lands in the source tree. */
const std::string &test_cwd(void);

/* Start it as `p` says: its pid, or -1. */
pid_t proc_start(const PROC_S &p);

/* Wait up to timeout_ms for `pid` to end: its exit status, or -1000 -
   signal; -2000 after the timeout, when it is killed and reaped. Its peak
   memory into *max_rss_kb when given. */
int wait_for_exit(pid_t pid, int timeout_ms, long *max_rss_kb = nullptr);

/* Start it with its output in files of its own, wait for its end, take
   what it printed (the files are removed). */
RUN_RESULT_S proc_run(PROC_S p, int timeout_ms = 60000);

/* Run `program` with args in `cwd` ("" = here), DISPLAY unset, and each of
   `env` given to putenv. */
RUN_RESULT_S run_program(const char *program, const std::vector<std::string> &args,
                         const std::string &cwd = "", int timeout_ms = 60000,
                         const std::vector<std::string> &env = {});

#ifdef _WIN32
/* The processes `parent` started that are still there. */
std::vector<pid_t> proc_children(pid_t parent);

/* Non-zero while the process `pid` has not ended. */
int proc_alive(pid_t pid);

/* End the process `pid` at once, as the task manager ends it: 0, or -1. */
int proc_end(pid_t pid);
#endif

/* Non-zero once `done` says so, asked again every 10 ms for up to
   timeout_ms; 0 when it never did. */
int wait_until(const std::function<bool()> &done, int timeout_ms);

#endif
