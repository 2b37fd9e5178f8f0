/*
** win_private.h -- what the Windows side of the os layer shares within
** itself: paths turned wide for the system's calls and back, errno from
** the system's errors, and the temporary file being written, for Ctrl-C.
*/
#ifndef KAV_OS_WIN_PRIVATE_H
#define KAV_OS_WIN_PRIVATE_H

#include <windows.h>
#include <string>
#include "os/os.h"

/* A UTF-8 path (or any text) as the system's wide calls take it, and back;
   bytes that are no UTF-8 become U+FFFD. */
std::wstring win_wide(const std::string &utf8);
std::string win_utf8(const wchar_t *wide);

/* A UTF-8 path as the system's calls on files take it: win_wide's, or,
   when the whole path is too long for the system's plain form (MAX_PATH),
   its full form behind \\?\ (\\?\UNC\ for a share), which takes up to
   32,767 units. */
std::wstring win_path(const std::string &utf8);

/* errno set from the system's error `error`; returns -1. */
int win_fail(DWORD error);

/* The longest name of a file or folder, in UTF-16 units. */
enum { WIN_NAME_UNITS = 255 };

/* As win_fail, for a call on `path`: ENAMETOOLONG when one of its names
   is longer than the system takes, whatever the error said. */
int win_fail_at(DWORD error, const std::wstring &path);

/* A handle of what stands under `path` for asking what it is, links
   followed (`follow`) or not; INVALID_HANDLE_VALUE with errno. */
HANDLE win_open_to_ask(const std::wstring &path, int follow);

/* What the open handle is, as the os layer names it. */
void win_id_of(HANDLE h, OS_FILE_ID_S *id);

/* Once: Ctrl-C, Ctrl-Break and the console's close remove the temporary
   file being written before they end the process as they would have. */
void win_stops_catch(void);

/* Held while a temporary file is made and recorded, and while it gets
   its final name or is removed, so that the console's handler, which
   runs on a thread of its own, never finds it half done. */
void win_pending_lock(void);
void win_pending_unlock(void);

/* Record `path` as the file a stop removes (held under the lock); clear
   it once it is gone or has its final name. */
void win_pending_set(const std::wstring &path);
void win_pending_clear(void);

/* The stop signal this process noted while it held them, or 0. */
int win_stop_noted(void);

/* End the process at once as a stop ends it, from a thread other than the
   one at work: the temporary file being written removed first, nothing
   the C library holds flushed. */
void win_end_stopped(void);

#endif
