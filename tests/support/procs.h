/*
** procs.h -- test support: what /proc tells of a running program's
** processes.
*/
#ifndef KAV_TEST_PROCS_H
#define KAV_TEST_PROCS_H

#include <vector>
#include <sys/types.h>

/* Pids of the children of `parent`. */
std::vector<pid_t> procs_children(pid_t parent);

/* Non-zero while `pid` runs or sleeps: neither gone nor a zombie. */
int procs_alive(pid_t pid);

/* Bytes of `pid` in memory now (0 when it is gone). */
long long procs_resident(pid_t pid);

#endif
