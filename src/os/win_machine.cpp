/*
** win_machine.cpp -- what the programs ask of the machine on Windows:
** memory, CPUs, their own path, terminals, closed outputs, the arguments
** in UTF-8 with their wildcards expanded, and a stream over bytes.
*/
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <wctype.h>
#include <algorithm>
#include <vector>
#include "os/os.h"
#include "os/win_private.h"
#include <shellapi.h>

int64_t os_memory_available(void) {
  MEMORYSTATUSEX m;
  m.dwLength = sizeof m;
  if (!GlobalMemoryStatusEx(&m)) return INT64_MAX;
  /* the address space left bounds it as an address-space limit would */
  return (int64_t)(m.ullAvailPhys < m.ullAvailVirtual ? m.ullAvailPhys : m.ullAvailVirtual);
}

int64_t os_page_size(void) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize > 0 ? info.dwPageSize : 4096;
}

int os_cpu_count(void) {
  DWORD_PTR mine = 0, system = 0;
  int n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system))
    for (; mine; mine &= mine - 1) n++;
  return n > 0 ? n : 1;
}

std::string os_program_path(void) {
  std::wstring exe(32768, L'\0');
  DWORD n = GetModuleFileNameW(NULL, &exe[0], (DWORD)exe.size());
  if (n == 0 || n >= exe.size()) return "";
  exe.resize(n);
  std::string path = win_utf8(exe.c_str());
  for (char &c : path)
    if (c == '\\') c = '/';
  return path;
}

int os_is_terminal(int fd) { return _isatty(fd); }

int os_bytes_waiting(int) { return -1; }

void os_hold_closed_outputs(void) {
  for (int fd = 1; fd <= 2; fd++)
    if (_get_osfhandle(fd) == -1) {
      int held = _open("NUL", _O_RDONLY);
      if (held >= 0 && held != fd) {
        _dup2(held, fd);
        _close(held);
      }
    }
}

/* No timer slack to ask for here. */
long os_coarse_timers_begin(void) { return 0; }
void os_coarse_timers_end(long) {}

/* Non-zero when `name` fits `pattern`, whose '*' stands for any run of
   characters and '?' for one, letters in either case, as names on
   Windows are. */
static int fits(const wchar_t *name, const wchar_t *pattern) {
  const wchar_t *star = NULL, *retry = NULL;
  while (*name) {
    if (*pattern == L'*') {
      star = pattern++;
      retry = name;
    } else if (*pattern == L'?' || towupper(*pattern) == towupper(*name)) {
      pattern++;
      name++;
    } else if (star) {
      pattern = star + 1;  /* the star takes one character more */
      name = ++retry;
    } else {
      return 0;
    }
  }
  while (*pattern == L'*') pattern++;
  return *pattern == 0;
}

/* The names `arg` stands for, each its folder part as written and a name
   that fits its last part, in byte order, as a Unix shell would give them:
   the console does not expand '*' and '?' before a program sees them.
   `arg` itself when its last part has neither or nothing fits. Every name
   of the folder is tried against the pattern, never the system's short
   names, which match otherwise ("*.bam" would take "x.bamx"). */
static void expand_into(const std::string &arg, std::vector<std::string> *args) {
  std::string folder, leaf;
  os_path_split(arg.c_str(), &folder, &leaf);
  std::vector<OS_ENTRY_S> entries;
  if (leaf.find_first_of("*?") == std::string::npos ||
      os_list_folder(folder.empty() ? "." : folder, &entries) != 0) {
    args->push_back(arg);
    return;
  }
  std::wstring pattern = win_wide(leaf);
  std::vector<std::string> found;
  for (const OS_ENTRY_S &e : entries)
    if (fits(win_wide(e.name).c_str(), pattern.c_str())) found.push_back(folder + e.name);
  if (found.empty()) found.push_back(arg);
  std::sort(found.begin(), found.end());
  args->insert(args->end(), found.begin(), found.end());
}

void os_program_start(int *argc, char ***argv) {
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
  int n = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return;
  std::vector<std::string> args;
  for (int i = 0; i < n; i++) {
    if (i == 0) args.push_back(win_utf8(wide[i]));
    else expand_into(win_utf8(wide[i]), &args);
  }
  LocalFree(wide);
  /* kept for the whole run, as the C library keeps its own argv */
  char **utf8 = (char **)calloc(args.size() + 1, sizeof *utf8);
  if (!utf8) return;
  for (size_t i = 0; i < args.size(); i++) utf8[i] = strdup(args[i].c_str());
  *argc = (int)args.size();
  *argv = utf8;
}

/* The C library's tmpfile makes its file in the drive's root, which a
   user may not write: this one is in the user's temporary folder, made
   for deletion at its close. */
FILE *os_temp_stream(void) {
  wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
  if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"kav", 0, name)) {
    win_fail(GetLastError());
    return NULL;
  }
  FILE *f = _wfopen(name, L"w+bTD");
  if (!f) DeleteFileW(name);
  return f;
}

/* The bytes in a temporary stream: the C library here has no stream over
   memory. */
FILE *os_bytes_stream(void *data, size_t size) {
  FILE *f = os_temp_stream();
  if (!f) return NULL;
  if (fwrite(data, 1, size, f) != size || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return NULL;
  }
  return f;
}
