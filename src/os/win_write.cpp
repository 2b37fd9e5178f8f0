/*
** win_write.cpp -- how every output reaches the disk on Windows: written
** to a temporary name in the final name's folder, checked at every step,
** and moved over the final name only when whole (MoveFileExW replaces
** what stood). Ctrl-C removes the temporary file; a failure leaves
** whatever stood under the name as it was.
*/
#include <errno.h>
#include <io.h>
#include <vector>
#include "os/os.h"
#include "os/temp_names.h"
#include "os/win_private.h"

/* The longest name a folder takes, in bytes of UTF-8 at the least. */
enum { WIN_NAME_MAX = 255 };

/* Where a name lies: its folder and its last component. */
struct PLACE_S {
  std::string folder;  /* as os_path_split gives it; "" is the working folder */
  std::string base;
  OS_FILE_ID_S folder_id;
};

static int open_place(const char *path, PLACE_S *place) {
  os_path_split(path, &place->folder, &place->base);
  HANDLE h = win_open_to_ask(win_path(place->folder.empty() ? "." : place->folder), 1);
  if (h == INVALID_HANDLE_VALUE) return -1;
  win_id_of(h, &place->folder_id);
  CloseHandle(h);
  if (place->folder_id.kind == OS_FOLDER) return 0;
  errno = ENOTDIR;
  return -1;
}

static std::wstring place_path(const PLACE_S *place, const std::string &name) {
  return win_path(os_path_join(place->folder, name));
}

/* What stands under the place's name, links not followed. */
static void standing_at(const PLACE_S *place, OS_FILE_ID_S *id) {
  *id = OS_FILE_ID_S{OS_NONE, 0, 0};
  HANDLE h = win_open_to_ask(place_path(place, place->base), 0);
  if (h == INVALID_HANDLE_VALUE) return;
  win_id_of(h, id);
  CloseHandle(h);
}

/* The caller's check of what stands under the name now: 0 to go on. */
static int place_refused(const PLACE_S *place, OS_WRITE_CHECK_F check, void *ctx) {
  if (!check) return 0;
  OS_FILE_ID_S id;
  standing_at(place, &id);
  return check(&id, ctx) != 0 ? -1 : 0;
}

/* ---- the folders written into: the stale temporary files each held */

struct FOLDER_S {
  OS_FILE_ID_S id;
  std::vector<std::string> stale;
};

static std::vector<FOLDER_S> folders;

/* Non-zero when the file `e` found was last written over an hour ago. */
static int found_stale(const WIN32_FIND_DATAW *e) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER at = {{e->ftLastWriteTime.dwLowDateTime, e->ftLastWriteTime.dwHighDateTime}};
  ULARGE_INTEGER then = {{now.dwLowDateTime, now.dwHighDateTime}};
  /* file times count 100 ns */
  return at.QuadPart + (ULONGLONG)TEMP_STALE_SECONDS * 10000000ull < then.QuadPart;
}

/* The stale temporary files of the place's folder, noted on its first
   write there, or null when it cannot be looked at. */
static FOLDER_S *folder_of(const PLACE_S *place) {
  for (FOLDER_S &f : folders)
    if (os_same_file(&f.id, &place->folder_id)) return &f;
  FOLDER_S f;
  f.id = place->folder_id;
  WIN32_FIND_DATAW e;
  HANDLE d = FindFirstFileExW(place_path(place, "*").c_str(), FindExInfoBasic, &e,
                              FindExSearchNameMatch, NULL, FIND_FIRST_EX_LARGE_FETCH);
  if (d != INVALID_HANDLE_VALUE) {
    do {
      std::string name = win_utf8(e.cFileName);
      if (!(e.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
          temp_is_name(name.c_str()) && found_stale(&e))
        f.stale.push_back(name);
    } while (FindNextFileW(d, &e));
    FindClose(d);
  }
  folders.push_back(f);
  return &folders.back();
}

/* Remove the stale temporary files of the place's name, each looked at again. */
static void remove_stale(FOLDER_S *f, const PLACE_S *place) {
  for (size_t i = f->stale.size(); i-- > 0;) {
    const std::string &s = f->stale[i];
    if (!temp_is_name_of(s, place->base, WIN_NAME_MAX)) continue;
    WIN32_FIND_DATAW e;
    HANDLE d = FindFirstFileW(place_path(place, s).c_str(), &e);
    if (d != INVALID_HANDLE_VALUE) {
      FindClose(d);
      if (found_stale(&e)) DeleteFileW(place_path(place, s).c_str());
    }
    f->stale.erase(f->stale.begin() + (long)i);
  }
}

/* ---- the write */

int os_write_all(int fd, const void *data, size_t size) {
  const unsigned char *at = (const unsigned char *)data;
  while (size > 0) {
    unsigned want = size > (1u << 30) ? (1u << 30) : (unsigned)size;
    int n = _write(fd, at, want);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return -1;
    }
    at += n;
    size -= (size_t)n;
  }
  return 0;
}

/* Every byte through the handle: 0, or -1 with errno. */
static int write_handle(HANDLE h, const unsigned char *data, size_t size) {
  while (size > 0) {
    DWORD want = size > (1u << 30) ? (1u << 30) : (DWORD)size, n = 0;
    if (!WriteFile(h, data, want, &n, NULL)) return win_fail(GetLastError());
    if (n == 0) return errno = EIO, -1;
    data += n;
    size -= n;
  }
  return 0;
}

/* The file of handle h removed at its close (`gone`), whoever closes it:
   the system too, when it ends the process. */
static int removed_at_close(HANDLE h, int gone) {
  FILE_DISPOSITION_INFO disposition = {(BOOLEAN)(gone ? TRUE : FALSE)};
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition)
             ? 0 : win_fail(GetLastError());
}

/* A new temporary file, recorded for Ctrl-C and, where the file system
   can (*guarded), removed at its close until it is whole, so that a
   process ended meanwhile by any means leaves none: its handle and *tmp,
   or INVALID_HANDLE_VALUE with errno. */
static HANDLE make_temp(const PLACE_S *place, std::wstring *tmp, int *guarded) {
  static unsigned long long seed = 0;
  for (int attempt = 0; attempt < 1000; attempt++) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    seed ^= (unsigned long long)now.QuadPart * 6364136223846793005ull ^ GetCurrentProcessId();
    *tmp = place_path(place, temp_name(place->base, WIN_NAME_MAX, &seed));
    win_pending_lock();
    /* shared for deletion, so that Ctrl-C can remove it while it is open */
    HANDLE h = CreateFileW(tmp->c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD error = GetLastError();
    if (h != INVALID_HANDLE_VALUE) {
      *guarded = removed_at_close(h, 1) == 0;
      win_pending_set(*tmp);
    }
    win_pending_unlock();
    if (h != INVALID_HANDLE_VALUE) return h;
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      win_fail_at(error, *tmp);
      return h;
    }
  }
  errno = EEXIST;
  return INVALID_HANDLE_VALUE;
}

/* Bytes to a temporary file, close, move over the name: 0, or -1 with errno. */
static int write_and_move(const PLACE_S *place, const unsigned char *data, size_t size) {
  std::wstring tmp;
  int guarded = 0;
  HANDLE h = make_temp(place, &tmp, &guarded);
  if (h == INVALID_HANDLE_VALUE) return -1;
  int ok = write_handle(h, data, size) == 0 && (!guarded || removed_at_close(h, 0) == 0);
  int cause = errno;
  if (!CloseHandle(h) && ok) {
    ok = 0;
    win_fail(GetLastError());
    cause = errno;
  }
  win_pending_lock();
  std::wstring final_path = place_path(place, place->base);
  if (ok && !MoveFileExW(tmp.c_str(), final_path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = 0;
    win_fail_at(GetLastError(), final_path);
    cause = errno;
  }
  if (!ok) DeleteFileW(tmp.c_str());
  win_pending_clear();
  win_pending_unlock();
  errno = cause;
  return ok ? 0 : -1;
}

int os_write_file(const char *path, const void *data, size_t size, OS_WRITE_CHECK_F check,
                  void *ctx, int check_first) {
  win_stops_catch();
  PLACE_S place;
  if (open_place(path, &place) != 0) return -1;
  remove_stale(folder_of(&place), &place);
  if (place_refused(&place, check, ctx) != 0) return -2;
  if (check_first) return 0;
  return write_and_move(&place, (const unsigned char *)data, size);
}

int os_write_standing(const char *path, OS_FILE_ID_S *standing) {
  PLACE_S place;
  *standing = OS_FILE_ID_S{OS_NONE, 0, 0};
  if (open_place(path, &place) != 0) return -1;
  standing_at(&place, standing);
  return 0;
}

void os_scan_folder(const char *path) {
  PLACE_S place;
  std::string folder = os_path_join(path, "");
  if (open_place((folder.empty() ? std::string("./") : folder).c_str(), &place) == 0)
    folder_of(&place);
}
