/*
** win_children.cpp -- child processes of a batch on Windows, where a
** process cannot fork: the program itself started again inside the one
** job that the system ends with this process (from its start where the
** system can, else held suspended until it is in), with no console, the
** write end of its results pipe, its stop event and its standard output
** and error as the only handles it inherits. A stop reaches it through
** its event alone.
*/
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "os/os.h"
#include "os/win_private.h"

/* What a child started again is given first: the handles of its results
   pipe and of its stop event. */
static const char child_switch[] = "--kav-child-handles=";

/* The job of every child, made once and closed only by this process's
   end, which ends them all. */
static HANDLE batch_job(void) {
  static HANDLE job = NULL;
  if (job) return job;
  HANDLE j = CreateJobObjectW(NULL, NULL);
  if (!j) {
    win_fail(GetLastError());
    return NULL;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    win_fail(GetLastError());
    CloseHandle(j);
    return NULL;
  }
  return job = j;
}

/* One more argument on the command line, as CommandLineToArgvW reads it
   back: quoted when it holds blanks or quotes or is empty, a quote and the
   backslashes before one or before the closing quote escaped. */
static void add_argument(std::wstring *line, const std::wstring &arg) {
  *line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += arg;
    return;
  }
  *line += L'"';
  size_t slashes = 0;
  for (wchar_t ch : arg) {
    if (ch == L'\\') {
      slashes++;
      continue;
    }
    line->append(ch == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    *line += ch;
  }
  line->append(slashes * 2, L'\\');
  *line += L'"';
}

/* A copy of `h` that a child may inherit, or null with errno. */
static HANDLE inheritable(HANDLE h) {
  HANDLE copy = NULL;
  if (h == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    win_fail(h == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : GetLastError());
    return NULL;
  }
  return copy;
}

static HANDLE stream_handle(FILE *f) { return (HANDLE)_get_osfhandle(_fileno(f)); }

/* What a child inherits: the pipe's write end, its stop event, its
   standard output and error. */
enum { GIVEN_RESULTS, GIVEN_STOP, GIVEN_OUT, GIVEN_ERR, GIVEN_COUNT };

/* The program started suspended with `given` alone inherited (the list of
   handles the system lets through) and, where the system can (*in_job),
   inside `job` from its start: 0 with *pi, or -1 with errno. */
static int create_suspended(const std::wstring &line, HANDLE given[GIVEN_COUNT], HANDLE job,
                            PROCESS_INFORMATION *pi, int *in_job) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(NULL, 2, 0, &size);
  std::vector<unsigned char> room(size);
  LPPROC_THREAD_ATTRIBUTE_LIST list = (LPPROC_THREAD_ATTRIBUTE_LIST)room.data();
  if (!InitializeProcThreadAttributeList(list, 2, 0, &size)) return win_fail(GetLastError());
  int made = -1;
  /* a job at the start: Windows 10 on */
  *in_job = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job, sizeof job,
                                      NULL, NULL);
  if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, given,
                                GIVEN_COUNT * sizeof(HANDLE), NULL, NULL)) {
    STARTUPINFOEXW si = {};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdOutput = given[GIVEN_OUT];
    si.StartupInfo.hStdError = given[GIVEN_ERR];
    si.lpAttributeList = list;
    std::wstring exe = win_wide(os_program_path());
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(L'\0');
    /* A new process that ends in its own start-up, before it runs a line
       of ours, fails the start with ERROR_INTERNAL_ERROR (seen under Wine
       on a busy machine, once in some tens of batches): tried again, a few
       times. */
    for (int tries = 0; tries < 4 && made != 0; tries++) {
      if (CreateProcessW(exe.c_str(), writable.data(), NULL, NULL, TRUE,
                         CREATE_SUSPENDED | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, NULL,
                         NULL, &si.StartupInfo, pi))
        made = 0;
      else if (GetLastError() != ERROR_INTERNAL_ERROR)
        break;
    }
  }
  if (made != 0) win_fail(GetLastError());
  DeleteProcThreadAttributeList(list);
  return made;
}

/* The command line: the program, the handles it is given, the arguments. */
static std::wstring command_line(const OS_AGAIN_S *again, HANDLE results, HANDLE stop) {
  std::wstring line = L"\"" + win_wide(os_program_path()) + L"\"";
  char handles[64];
  snprintf(handles, sizeof handles, "%s%llu,%llu", child_switch,
           (unsigned long long)(uintptr_t)results, (unsigned long long)(uintptr_t)stop);
  add_argument(&line, win_wide(handles));
  for (const std::string &arg : again->args) add_argument(&line, win_wide(arg));
  return line;
}

/* The child started inside the job and let run: 0, or -1 with errno and
   nothing of it left. */
static int start_in_job(const OS_AGAIN_S *again, HANDLE results, HANDLE stop,
                        PROCESS_INFORMATION *pi) {
  HANDLE job = batch_job();
  if (!job) return -1;
  HANDLE given[GIVEN_COUNT] = {inheritable(results), inheritable(stop),
                               inheritable(stream_handle(again->out)),
                               inheritable(stream_handle(again->err))};
  int made = -1, in_job = 0;
  if (given[0] && given[1] && given[2] && given[3])
    made = create_suspended(command_line(again, given[GIVEN_RESULTS], given[GIVEN_STOP]), given,
                            job, pi, &in_job);
  int cause = errno;
  for (HANDLE h : given)
    if (h) CloseHandle(h);
  if (made != 0) return errno = cause, -1;
  /* else suspended until it is in the job, so that it never runs outside
     (but a batch ended just before would leave it suspended) */
  if ((!in_job && !AssignProcessToJobObject(job, pi->hProcess)) ||
      ResumeThread(pi->hThread) == (DWORD)-1) {
    win_fail(GetLastError());
    cause = errno;
    TerminateProcess(pi->hProcess, 1);
    CloseHandle(pi->hThread);
    CloseHandle(pi->hProcess);
    return errno = cause, -1;
  }
  CloseHandle(pi->hThread);
  return 0;
}

int os_child_start(OS_CHILD_S *c, OS_STOPS_S *, OS_CHILD_F, void *, int, const int *, int,
                   const OS_AGAIN_S *again) {
  c->pid = -1;
  c->result_fd = c->work_fd = -1;  /* what its arguments say is all it does */
  c->process = c->stop = NULL;
  fflush(stdout);
  fflush(stderr);
  fflush(again->out);
  fflush(again->err);
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, NULL, 0)) return win_fail(GetLastError());
  HANDLE stop = CreateEventW(NULL, TRUE, FALSE, NULL);
  PROCESS_INFORMATION pi;
  int started = stop ? start_in_job(again, write_end, stop, &pi) : win_fail(GetLastError());
  int cause = errno;
  CloseHandle(write_end);  /* the child's copy alone: the pipe closes with it */
  int fd = started == 0 ? _open_osfhandle((intptr_t)read_end, _O_RDONLY | _O_BINARY) : -1;
  if (fd < 0) {
    if (started == 0) {
      cause = errno;
      TerminateProcess(pi.hProcess, 1);
      CloseHandle(pi.hProcess);
    }
    CloseHandle(read_end);
    if (stop) CloseHandle(stop);
    return errno = cause, -1;
  }
  c->pid = (int)pi.dwProcessId;
  c->result_fd = fd;
  c->process = pi.hProcess;
  c->stop = stop;
  return 0;
}

/* What the child's watcher is given: the stop event to wait for, and an
   event it sets once it runs. */
struct WATCH_S {
  HANDLE stop, running;
};

/* In the child: its stop event set, it ends as a stop signal ends it, at
   once and without flushing what the C library holds. */
static DWORD WINAPI watch_stop(void *given) {
  WATCH_S *w = (WATCH_S *)given;
  HANDLE stop = w->stop;
  SetEvent(w->running);
  if (WaitForSingleObject(stop, INFINITE) == WAIT_OBJECT_0) win_end_stopped();
  return 0;
}

int os_child_results_fd(int *argc, char ***argv) {
  size_t n = sizeof child_switch - 1;
  if (*argc < 2 || strncmp((*argv)[1], child_switch, n) != 0) return -1;
  unsigned long long results_value = 0, stop_value = 0;
  if (sscanf((*argv)[1] + n, "%llu,%llu", &results_value, &stop_value) != 2) return -1;
  HANDLE results = (HANDLE)(uintptr_t)results_value, stop = (HANDLE)(uintptr_t)stop_value;
  /* handles of another run's are no child's */
  if (GetFileType(results) != FILE_TYPE_PIPE || WaitForSingleObject(stop, 0) == WAIT_FAILED)
    return -1;
  /* the watcher running before the child goes on: a child done with its
     file before its watcher had started would end a thread still being
     set up, which Wine reports on standard error */
  WATCH_S watch = {stop, CreateEventW(NULL, TRUE, FALSE, NULL)};
  if (!watch.running) return -1;
  HANDLE watcher = CreateThread(NULL, 0, watch_stop, &watch, 0, NULL);
  if (watcher) {
    WaitForSingleObject(watch.running, INFINITE);
    CloseHandle(watcher);
  }
  CloseHandle(watch.running);
  if (!watcher) return -1;
  int fd = _open_osfhandle((intptr_t)results, _O_WRONLY | _O_BINARY);
  if (fd < 0) return -1;
  for (int i = 1; i < *argc; i++) (*argv)[i] = (*argv)[i + 1];
  --*argc;
  return fd;
}

void *os_shared_room(size_t) { return NULL; }

void os_shared_free(void *, size_t) {}

int os_child_give(OS_CHILD_S *, const void *, size_t) { return errno = EPIPE, -1; }

void os_child_no_more(OS_CHILD_S *c) { c->work_fd = -1; }

int os_read_full(int fd, void *data, size_t size) {
  unsigned char *at = (unsigned char *)data;
  while (size > 0) {
    int n = _read(fd, at, size > 65536 ? 65536u : (unsigned)size);
    if (n <= 0) return -1;
    at += n;
    size -= (size_t)n;
  }
  return 0;
}

/* Read from `at` on: the file's position, which the next child started
   again shares, ends at the end of what was read, where the child that
   wrote it had ended. */
int64_t os_stream_tail(FILE *f, int64_t at, int64_t end, std::string *text) {
  int fd = _fileno(f);
  char bytes[65536];
  if (_lseeki64(fd, at, SEEK_SET) < 0) return at;
  while (end < 0 || at < end) {
    unsigned room = end < 0 || end - at > (int64_t)sizeof bytes ? (unsigned)sizeof bytes : (unsigned)(end - at);
    int n = _read(fd, bytes, room);
    if (n <= 0) return at;
    text->append(bytes, (size_t)n);
    at += n;
  }
  return at;
}

int os_child_short(int err) { return err == EMFILE || err == ENFILE || err == EAGAIN || err == ENOMEM; }

int os_child_read(OS_CHILD_S *c, std::string *got) {
  char bytes[65536];
  int n = _read(c->result_fd, bytes, sizeof bytes);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  got->append(bytes, (size_t)n);
  return n == 0 ? -1 : 0;
}

void os_child_signal(const OS_CHILD_S *c, int) {
  if (c->stop) SetEvent((HANDLE)c->stop);
}

/* A child's end as a signal would have given it where one stands for it. */
static int status_of(DWORD code) {
  switch (code) {
    case STATUS_CONTROL_C_EXIT: return -1000 - (win_stop_noted() ? win_stop_noted() : SIGINT);
    case STATUS_ACCESS_VIOLATION:
    case STATUS_STACK_OVERFLOW: return -1000 - SIGSEGV;
    case STATUS_ILLEGAL_INSTRUCTION: return -1000 - SIGILL;
    case STATUS_INTEGER_DIVIDE_BY_ZERO:
    case STATUS_FLOAT_DIVIDE_BY_ZERO: return -1000 - SIGFPE;
    default: return code <= 255 ? (int)code : 1;
  }
}

int os_child_wait(OS_CHILD_S *c) {
  DWORD code = 1;
  WaitForSingleObject((HANDLE)c->process, INFINITE);
  GetExitCodeProcess((HANDLE)c->process, &code);
  CloseHandle((HANDLE)c->process);
  CloseHandle((HANDLE)c->stop);
  c->process = c->stop = NULL;
  _close(c->result_fd);
  c->result_fd = -1;
  return status_of(code);
}
