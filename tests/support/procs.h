/*
** procs.h -- test support: what /proc tells of a running program's
** processes, and a poll with a deadline for what a test waits on.
*/
#ifndef KAV_TEST_PROCS_H
#define KAV_TEST_PROCS_H

#include <functional>
#include <vector>
#include <sys/types.h>

/* Pids of the children of `parent`. */
std::vector<pid_t> procs_children(pid_t parent);

/* Non-zero while `pid` runs or sleeps: neither gone nor a zombie. */
int procs_alive(pid_t pid);

/* Bytes of `pid` in memory now (0 when it is gone). */
long long procs_resident(pid_t pid);

/* Ask `done` every 10 ms until it holds (0) or timeout_ms have passed (-1). */
int procs_wait_until(const std::function<bool(void)> &done, int timeout_ms);

#endif
