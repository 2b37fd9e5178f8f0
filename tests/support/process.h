/*
** process.h -- test support: run a program to its end and take what it
** printed and its status.
*/
#ifndef KAV_TEST_PROCESS_H
#define KAV_TEST_PROCESS_H

#include <string>
#include <vector>
#include <sys/types.h>

struct RUN_RESULT_S {
  int status;        /* exit status, or -1000 - signal, or -2000 after a timeout */
  std::string out, err;
};

/* The working folder of programs whose working folder does not matter: an
   empty folder under the build tree (scratch/cwd), made on first use, so
   that nothing a program writes by mistake lands in the source tree. */
const std::string &test_cwd(void);

/* Run `program` with args in `cwd` ("" = here), DISPLAY unset, and each of
`env` given to putenv: NAME=VALUE sets, a bare NAME removes. */
RUN_RESULT_S run_program(const char *program, const std::vector<std::string> &args,
                         const std::string &cwd = "", int timeout_ms = 60000,
                         const std::vector<std::string> &env = {});

/* Wait up to timeout_ms for `pid` to end: its exit status, or -1000 -
   signal; -2000 after the timeout, when it is killed and reaped. */
int wait_for_exit(pid_t pid, int timeout_ms);

#endif
