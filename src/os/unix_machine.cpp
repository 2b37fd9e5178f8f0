/*
** unix_machine.cpp -- what the programs ask of the machine: memory, CPUs,
** their own path, terminals, closed outputs, and coarse timers.
*/
#include <errno.h>
#include <sched.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include "os/os.h"

// Answers questions about the machine from /proc and system calls, some with a fallback when the
// first source gives nothing. No state is kept here between calls. The value
// os_coarse_timers_begin returns must therefore be carried by the caller to os_coarse_timers_end.
int64_t os_memory_available(void) {
  /* MemAvailable of /proc/meminfo, else the free physical pages */
  int64_t avail = -1;
  FILE *f = fopen("/proc/meminfo", "r");
  if (f) {
    char line[128];
    long long kb;
    while (fgets(line, sizeof line, f))
      if (sscanf(line, "MemAvailable: %lld kB", &kb) == 1) avail = (int64_t)kb * 1024;
    fclose(f);
  }
  if (avail < 0) avail = (int64_t)sysconf(_SC_AVPHYS_PAGES) * sysconf(_SC_PAGESIZE);
  struct rlimit lim;
  // An address-space limit caps the answer: 8 GiB available under a 2 GiB limit gives 2 GiB.
  if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
      (int64_t)lim.rlim_cur < avail)
    avail = (int64_t)lim.rlim_cur;
  return avail;
}

int64_t os_page_size(void) {
  long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? page : 4096;
}

int os_cpu_count(void) {
  cpu_set_t set;
  // Counts the CPUs this process may run on: pinned to 2 of 16, it gets 2.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (int)n : 1;
}

std::string os_program_path(void) {
  char exe[4096];
  // readlink adds no terminating NUL, so a byte is kept for it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  return exe;
}

int os_is_terminal(int fd) { return isatty(fd); }

int os_bytes_waiting(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

void os_hold_closed_outputs(void) {
  for (int fd = 1; fd <= 2; fd++)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      // open returns the lowest free descriptor, often fd itself, which then simply stays open.
      // Being read-only, it makes writes still fail while keeping later files off numbers 1 and 2.
      int held = open("/dev/null", O_RDONLY);
      if (held >= 0 && held != fd) {
        dup2(held, fd);
        close(held);
      }
    }
}

long os_coarse_timers_begin(void) {
  long slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  // In nanoseconds: wakeups may come up to 10 ms late, letting the kernel group them.
  prctl(PR_SET_TIMERSLACK, 10000000UL, 0, 0, 0);
  return slack;
}

void os_coarse_timers_end(long before) {
  if (before > 0) prctl(PR_SET_TIMERSLACK, (unsigned long)before, 0, 0, 0);
}

void os_program_start(int *, char ***) {}

const char *os_signal_name(int sig) { return strsignal(sig); }

FILE *os_bytes_stream(void *data, size_t size) { return fmemopen(data, size, "r"); }

FILE *os_temp_stream(void) { return tmpfile(); }
