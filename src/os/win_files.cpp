/*
** win_files.cpp -- paths, what stands under a name, files read whole,
** folders listed and made, on Windows: UTF-8 paths turned wide at every
** call of the system.
*/
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include "os/os.h"
#include "os/win_private.h"

std::wstring win_wide(const std::string &utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), NULL, 0);
  std::wstring wide((size_t)(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &wide[0], n);
  return wide;
}

std::string win_utf8(const wchar_t *wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
  if (n <= 1) return std::string();
  std::string utf8((size_t)n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], n, NULL, NULL);
  utf8.resize((size_t)n - 1);
  return utf8;
}

/* Room of a path in the plain form: MAX_PATH less the 8.3 name that
   CreateDirectoryW keeps free, and so less the \* a listing adds. */
enum { PLAIN_PATH_UNITS = MAX_PATH - 12 };

std::wstring win_path(const std::string &utf8) {
  std::wstring wide = win_wide(utf8);
  if (wide.compare(0, 4, L"\\\\?\\") == 0 || wide.compare(0, 4, L"\\\\.\\") == 0) return wide;
  DWORD n = GetFullPathNameW(wide.c_str(), 0, NULL, NULL);
  if (n < PLAIN_PATH_UNITS) return wide;
  /* the long form takes the path as it stands, its "/" and ".." not
     read as the plain form reads them: it is given the full path */
  std::wstring full((size_t)n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, &full[0], NULL);
  if (n == 0 || n >= full.size()) return wide;
  full.resize(n);
  if (full.compare(0, 4, L"\\\\.\\") == 0) return full;
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

int win_fail(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: case ERROR_BAD_NET_NAME: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: errno = EACCES; break;
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
    case ERROR_FILENAME_EXCED_RANGE: case ERROR_BUFFER_OVERFLOW: errno = ENAMETOOLONG; break;
    case ERROR_DIRECTORY: errno = ENOTDIR; break;
    case ERROR_DIR_NOT_EMPTY: errno = ENOTEMPTY; break;
    case ERROR_BROKEN_PIPE: case ERROR_NO_DATA: errno = EPIPE; break;
    case ERROR_INVALID_NAME: case ERROR_INVALID_PARAMETER: errno = EINVAL; break;
    default: errno = EIO; break;
  }
  return -1;
}

int win_fail_at(DWORD error, const std::wstring &path) {
  size_t run = 0;
  for (wchar_t c : path) {
    run = c == L'/' || c == L'\\' ? 0 : run + 1;
    if (run > WIN_NAME_UNITS) return errno = ENAMETOOLONG, -1;
  }
  return win_fail(error);
}

static int is_separator(char c) { return c == '/' || c == '\\'; }

int os_backslash_separates(void) { return 1; }

void os_path_split(const char *path, std::string *folder, std::string *leaf) {
  const char *sep = NULL;
  for (const char *at = path; *at; at++)
    if (is_separator(*at)) sep = at;
  if (folder) *folder = sep ? std::string(path, (size_t)(sep - path + 1)) : std::string();
  if (leaf) *leaf = sep ? sep + 1 : path;
}

std::string os_path_join(const std::string &folder, const std::string &name) {
  if (folder.empty()) return name;
  return is_separator(folder.back()) ? folder + name : folder + "/" + name;
}

HANDLE win_open_to_ask(const std::wstring &path, int follow) {
  /* no access asked: what it is can be read of anything, a folder too */
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         NULL, OPEN_EXISTING, flags, NULL);
  if (h == INVALID_HANDLE_VALUE) win_fail_at(GetLastError(), path);
  return h;
}

void win_id_of(HANDLE h, OS_FILE_ID_S *id) {
  BY_HANDLE_FILE_INFORMATION info;
  *id = OS_FILE_ID_S{OS_OTHER, 0, 0};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) return;
  id->kind = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? OS_LINK
             : info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? OS_FOLDER : OS_REGULAR;
  id->device = info.dwVolumeSerialNumber;
  id->inode = (uint64_t)info.nFileIndexHigh << 32 | info.nFileIndexLow;
}

int os_file_id(const char *path, int follow, OS_FILE_ID_S *id) {
  *id = OS_FILE_ID_S{OS_NONE, 0, 0};
  HANDLE h = win_open_to_ask(win_path(path), follow);
  if (h == INVALID_HANDLE_VALUE) return -1;
  win_id_of(h, id);
  CloseHandle(h);
  return 0;
}

int os_same_file(const OS_FILE_ID_S *a, const OS_FILE_ID_S *b) {
  return a->kind != OS_NONE && b->kind != OS_NONE && a->device == b->device &&
         a->inode == b->inode;
}

/* The file opened for reading only when it is a regular file: a pipe, a
   device or the console is refused before anything is read from it, and
   opening never waits. The handle, or INVALID_HANDLE_VALUE with *failure. */
static HANDLE open_regular(const char *path, int *failure) {
  std::wstring wide = win_path(path);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    win_fail_at(GetLastError(), wide);
    *failure = OS_READ_OPEN;
    return h;
  }
  OS_FILE_ID_S id;
  win_id_of(h, &id);
  if (id.kind != OS_REGULAR) {
    CloseHandle(h);
    *failure = id.kind == OS_FOLDER ? OS_READ_FOLDER : OS_READ_NOT_REGULAR;
    errno = id.kind == OS_FOLDER ? EISDIR : EINVAL;
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

/* Up to `room` bytes from h into buf, until the end or a failure (errno
   set then): the count. */
static int64_t read_up_to(HANDLE h, unsigned char *buf, size_t room) {
  size_t got = 0;
  while (got < room) {
    DWORD want = room - got > (1u << 30) ? (1u << 30) : (DWORD)(room - got), n = 0;
    if (!ReadFile(h, buf + got, want, &n, NULL)) {
      win_fail(GetLastError());
      break;
    }
    if (n == 0) break;
    got += n;
  }
  return (int64_t)got;
}

int os_read_file(const char *path, int64_t most, OS_BYTES_S *got) {
  *got = OS_BYTES_S{NULL, 0, -1, OS_READ_OK};
  HANDLE h = open_regular(path, &got->failure);
  if (h == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER len;
  int failure = OS_READ_OK;
  if (!GetFileSizeEx(h, &len)) failure = OS_READ_SIZE, win_fail(GetLastError());
  else if (len.QuadPart > most) failure = OS_READ_TOO_BIG;
  if (failure != OS_READ_SIZE) got->length = len.QuadPart;
  /* one spare byte so that an empty file still gets a buffer of its own */
  if (failure == OS_READ_OK && !(got->data = (unsigned char *)malloc((size_t)len.QuadPart + 1)))
    failure = OS_READ_MEMORY, errno = ENOMEM;
  if (failure == OS_READ_OK) {
    got->size = read_up_to(h, got->data, (size_t)len.QuadPart);
    if (got->size != len.QuadPart) failure = OS_READ_SHORT;
  }
  int cause = errno;
  CloseHandle(h);
  if (failure == OS_READ_OK) return 0;
  free(got->data);
  got->data = NULL;
  got->failure = failure;
  errno = cause;
  return -1;
}

int64_t os_read_start(const char *path, unsigned char *buf, size_t room, int *failure) {
  int why = OS_READ_OK;
  HANDLE h = open_regular(path, &why);
  if (failure) *failure = why;
  if (h == INVALID_HANDLE_VALUE) return -1;
  int64_t n = read_up_to(h, buf, room);
  CloseHandle(h);
  return n;
}

int os_list_folder(const std::string &path, std::vector<OS_ENTRY_S> *entries) {
  entries->clear();
  std::wstring pattern = win_path(os_path_join(path, "*"));
  WIN32_FIND_DATAW e;
  HANDLE d = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &e, FindExSearchNameMatch, NULL,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (d == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    /* a file there: the system's error for it varies (Wine: a name not valid) */
    DWORD a = GetFileAttributesW(win_path(path).c_str());
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) return errno = ENOTDIR, -1;
    /* a folder of no names at all (a drive's root can be one) */
    if (error == ERROR_FILE_NOT_FOUND) return 0;
    return win_fail_at(error, pattern);
  }
  do {
    if (wcscmp(e.cFileName, L".") == 0 || wcscmp(e.cFileName, L"..") == 0) continue;
    int folder = (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                 !(e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    entries->push_back(OS_ENTRY_S{win_utf8(e.cFileName), folder});
  } while (FindNextFileW(d, &e));
  FindClose(d);
  return 0;
}

/* Non-zero when a folder stands under `path`, links followed. */
static int folder_at(const std::wstring &path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int os_make_folders(const std::string &path) {
  std::wstring wide = win_path(path);
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (folder_at(wide)) return 0;
    errno = ENOTDIR;
    return -1;
  }
  size_t end = path.find_last_not_of("/\\");
  size_t sep = end == std::string::npos ? std::string::npos : path.find_last_of("/\\", end);
  if (sep != std::string::npos && sep > 0 && os_make_folders(path.substr(0, sep)) != 0) return -1;
  /* another process may have made it meanwhile */
  if (!CreateDirectoryW(wide.c_str(), NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
    return win_fail_at(GetLastError(), wide);
  return folder_at(wide) ? 0 : (errno = ENOTDIR, -1);
}

int os_make_folders_in(const std::string &top, const std::string &sub, std::string *link) {
  if (os_make_folders(top) != 0) return -1;
  std::string at = top;
  for (size_t from = 0; from < sub.size();) {
    size_t end = sub.find('/', from);
    if (end == std::string::npos) end = sub.size();
    std::string name = sub.substr(from, end - from);
    from = end + 1;
    if (name.empty()) continue;
    at = os_path_join(at, name);
    std::wstring wide = win_path(at);
    if (!CreateDirectoryW(wide.c_str(), NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
      return win_fail(GetLastError());
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      /* a link or junction is never followed */
      if (link) *link = at;
      errno = ELOOP;
      return -1;
    }
    if (!folder_at(wide)) {
      errno = ENOTDIR;
      return -1;
    }
  }
  return 0;
}
