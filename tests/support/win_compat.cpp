/*
** win_compat.cpp -- the Unix calls of the tests that Windows makes under
** other names, or not at all.
*/
#include <errno.h>
#include <windows.h>
#include <string>
#include "support/win_compat.h"

static std::wstring wide(const char *text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
  std::wstring out(n > 0 ? (size_t)n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
  return out;
}

int link(const char *from, const char *to) {
  if (CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), NULL)) return 0;
  errno = GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : ENOENT;
  return -1;
}

int symlink(const char *, const char *) {
  errno = ENOSYS;
  return -1;
}

int mkfifo(const char *, int) {
  errno = ENOSYS;
  return -1;
}
