/*
** win_process.cpp -- a child process with its output in files, on
** Windows: started by CreateProcessW with an environment of its own, its
** handle kept under its id until it is waited for. Windows has no such
** limits and users as a run may ask for: such a run does not start.
*/
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <signal.h>
#include <map>
#include "support/process.h"

/* The processes started and not yet waited for. */
static std::map<pid_t, HANDLE> started;

static std::wstring wide(const std::string &text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0);
  std::wstring out((size_t)n, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n);
  return out;
}

/* One argument as the child's C library reads it back; apart from the os
   layer's own, which the batch tests try through the program. */
static void add_argument(std::wstring *line, const std::wstring &arg) {
  if (!line->empty()) *line += L' ';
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

/* The file `path` made afresh ("" for NUL), for the child to inherit. */
static HANDLE output_to(const std::string &path) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
  return CreateFileW(wide(path.empty() ? "NUL" : path).c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, NULL);
}

/* This process's environment with `p`'s changes: NAME=VALUE sets, a bare
   NAME removes (names in any case are one), DISPLAY as p.display says. */
static std::wstring environment_of(const PROC_S &p) {
  std::map<std::wstring, std::wstring> vars;  /* upper-cased name: NAME=VALUE */
  auto key = [](std::wstring name) {
    for (wchar_t &c : name) c = (wchar_t)towupper(c);
    return name;
  };
  wchar_t *block = GetEnvironmentStringsW();
  for (const wchar_t *at = block; at && *at; at += wcslen(at) + 1) {
    std::wstring entry = at;
    size_t eq = entry.find(L'=', 1);  /* "=C:=C:\\" names begin with '=' */
    if (eq != std::wstring::npos) vars[key(entry.substr(0, eq))] = entry;
  }
  if (block) FreeEnvironmentStringsW(block);
  std::vector<std::string> changes = p.env;
  changes.insert(changes.begin(), p.display.empty() ? "DISPLAY" : "DISPLAY=" + p.display);
  for (const std::string &change : changes) {
    std::wstring entry = wide(change);
    size_t eq = entry.find(L'=');
    if (eq == std::wstring::npos) vars.erase(key(entry));
    else vars[key(entry.substr(0, eq))] = entry;
  }
  std::wstring out;
  for (const auto &v : vars) out += v.second + L'\0';
  return out + L'\0';
}

pid_t proc_start(const PROC_S &p) {
  if (p.as_nobody || p.as_limit || p.fsize_limit) return -1;
  std::wstring line;
  for (const std::string &w : p.wrapper) add_argument(&line, wide(w));
  add_argument(&line, wide(p.program));
  for (const std::string &a : p.args) add_argument(&line, wide(a));
  HANDLE out = p.close_out ? NULL : output_to(p.out_path);
  HANDLE err = !p.err_path.empty() && p.err_path == p.out_path ? out : output_to(p.err_path);
  std::wstring env = environment_of(p), cwd = wide(p.cwd);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi;
  BOOL made = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
              CreateProcessW(NULL, &line[0], NULL, NULL, TRUE, CREATE_UNICODE_ENVIRONMENT,
                             &env[0], p.cwd.empty() ? NULL : cwd.c_str(), &si, &pi);
  if (out && out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != out && err != INVALID_HANDLE_VALUE) CloseHandle(err);
  if (!made) return -1;
  CloseHandle(pi.hThread);
  started[(pid_t)pi.dwProcessId] = pi.hProcess;
  return (pid_t)pi.dwProcessId;
}

/* An exit code as the Unix side's status: what stands for a signal there. */
static int status_of(DWORD code) {
  if (code == STATUS_CONTROL_C_EXIT) return -1000 - SIGINT;
  if (code == STATUS_ACCESS_VIOLATION || code == STATUS_STACK_OVERFLOW) return -1000 - SIGSEGV;
  return (int)code;
}

int wait_for_exit(pid_t pid, int timeout_ms, long *max_rss_kb) {
  auto it = started.find(pid);
  if (it == started.end()) return -2000;
  HANDLE h = it->second;
  started.erase(it);
  int result = -2000;
  if (WaitForSingleObject(h, timeout_ms < 0 ? INFINITE : (DWORD)timeout_ms) == WAIT_OBJECT_0) {
    DWORD code = 1;
    GetExitCodeProcess(h, &code);
    result = status_of(code);
    PROCESS_MEMORY_COUNTERS use = {};
    if (max_rss_kb && GetProcessMemoryInfo(h, &use, sizeof use))
      *max_rss_kb = (long)(use.PeakWorkingSetSize / 1024);
  } else {
    TerminateProcess(h, 1);
    WaitForSingleObject(h, INFINITE);
  }
  CloseHandle(h);
  return result;
}

std::vector<pid_t> proc_children(pid_t parent) {
  std::vector<pid_t> pids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return pids;
  PROCESSENTRY32W e;
  e.dwSize = sizeof e;
  for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
    if (e.th32ParentProcessID == (DWORD)parent && proc_alive((pid_t)e.th32ProcessID))
      pids.push_back((pid_t)e.th32ProcessID);
  CloseHandle(snap);
  return pids;
}

int proc_alive(pid_t pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)pid);
  if (!h) return 0;
  int running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

int proc_end(pid_t pid) {
  auto it = started.find(pid);
  return it != started.end() && TerminateProcess(it->second, 1) ? 0 : -1;
}
