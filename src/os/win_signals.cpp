/*
** win_signals.cpp -- the stop signals of Windows: Ctrl-C (SIGINT),
** Ctrl-Break (SIGBREAK) and the console's close, log-off or shut-down
** (SIGTERM) reach one handler, which the system runs on a thread of its
** own. While a batch holds them it notes the first that came; otherwise it
** removes the temporary file being written and lets the system's own
** handler end the process.
*/
#include <errno.h>
#include <io.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include "os/os.h"
#include "os/win_private.h"

static SRWLOCK pending_lock = SRWLOCK_INIT;
/* The one temporary file being written, under the lock. */
static std::wstring pending_path;
static int pending_set = 0;

/* While a batch holds the stops: the first one that came, and an event
   set then, for the waits. */
static volatile LONG holding = 0;
static volatile LONG noted = 0;
static HANDLE stop_event = NULL;

void win_pending_lock(void) { AcquireSRWLockExclusive(&pending_lock); }
void win_pending_unlock(void) { ReleaseSRWLockExclusive(&pending_lock); }

void win_pending_set(const std::wstring &path) {
  pending_path = path;
  pending_set = 1;
}

void win_pending_clear(void) { pending_set = 0; }

static int signal_of(DWORD event) {
  if (event == CTRL_C_EVENT) return SIGINT;
  return event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
}

/* The temporary file removed, and the lock kept, so that none is made
   after it while the process ends. */
static void remove_pending_for_good(void) {
  win_pending_lock();
  if (pending_set) DeleteFileW(pending_path.c_str());
  pending_set = 0;
}

static BOOL WINAPI on_stop(DWORD event) {
  if (holding) {
    InterlockedCompareExchange(&noted, signal_of(event), 0);
    if (stop_event) SetEvent(stop_event);
    return TRUE;
  }
  remove_pending_for_good();
  return FALSE;  /* the next handler, the system's own, ends the process */
}

void win_stops_catch(void) {
  static int done = 0;
  if (done) return;
  done = 1;
  stop_event = CreateEventW(NULL, TRUE, FALSE, NULL);
  SetConsoleCtrlHandler(on_stop, TRUE);
}

/* No signal limits a file's size here. */
void os_ignore_size_limit(void) {}

struct OS_STOPS_S {
  int unused;
};

OS_STOPS_S *os_stops_hold(void) {
  OS_STOPS_S *s = new OS_STOPS_S();
  win_stops_catch();
  InterlockedExchange(&noted, 0);
  ResetEvent(stop_event);
  InterlockedExchange(&holding, 1);
  return s;
}

int os_stop_noted(OS_STOPS_S *) { return (int)noted; }

void os_stops_release(OS_STOPS_S *s) {
  InterlockedExchange(&holding, 0);
  delete s;
}

int win_stop_noted(void) { return (int)noted; }

void win_end_stopped(void) {
  remove_pending_for_good();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
}

/* The system's handler ends a process on every console event with this status. */
void os_end_by_signal(int) {
  remove_pending_for_good();
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

void os_end_now(int status) {
  remove_pending_for_good();
  _exit(status);
}

/* No descriptor speaks of a signal here. */
int os_stop_fd_open(OS_STOP_FD_S *held) {
  held->fd = -1;
  errno = ENOSYS;
  return -1;
}

void os_stop_fd_close(OS_STOP_FD_S *held) { held->fd = -1; }

int os_stop_fd_take(OS_STOP_FD_S *, const int *, int) { return 0; }

const char *os_signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "Interrupt";
    case SIGBREAK: return "Break";
    case SIGTERM: return "Terminated";
    case SIGSEGV: return "Segmentation fault";
    case SIGILL: return "Illegal instruction";
    case SIGFPE: return "Floating point exception";
    default: return "Unknown signal";
  }
}

/* Each descriptor's pipe looked at for bytes or its close, every 10 ms, a
   held stop waking the wait at once. */
int os_wait_readable(const int *fds, int n, int timeout_ms, OS_STOPS_S *stops, int *ready) {
  ULONGLONG end = GetTickCount64() + (ULONGLONG)(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int any = 0;
    for (int i = 0; i < n; i++) {
      HANDLE h = (HANDLE)_get_osfhandle(fds[i]);
      DWORD avail = 0;
      ready[i] = h == INVALID_HANDLE_VALUE || !PeekNamedPipe(h, NULL, 0, NULL, &avail, NULL) ||
                 avail > 0;
      any |= ready[i];
    }
    if (any) return 0;
    if (stops && noted) return errno = EINTR, -1;
    ULONGLONG now = GetTickCount64();
    if (timeout_ms >= 0 && now >= end) return 0;
    DWORD step = timeout_ms >= 0 && end - now < 10 ? (DWORD)(end - now) : 10;
    if (stops && stop_event) WaitForSingleObject(stop_event, step);
    else Sleep(step);
  }
}
