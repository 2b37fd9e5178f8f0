/*
** unix_private.h -- what the Unix side of the os layer shares within
** itself: the temporary file being written, for the stop signals, and
** the temporary names of a folder.
*/
#ifndef KAV_OS_UNIX_PRIVATE_H
#define KAV_OS_UNIX_PRIVATE_H

#include <signal.h>
#include <string>
#include <sys/stat.h>
#include "os/os.h"

/* Once: SIGINT, SIGTERM and SIGHUP (unless ignored) remove the temporary
   file being written before they end the process as they would have. */
void unix_stops_catch(void);

/* In a child of a batch: SIGTERM, the parent-death signal, ends it (the
   temporary file removed) even when the batch was started with it ignored. */
void unix_stops_child(void);

/* Hold SIGINT, SIGTERM and SIGHUP back (the mask before in *before), so
   that a file is made and recorded with none between; then give it back. */
void unix_stops_block(sigset_t *before);
void unix_stops_unblock(const sigset_t *before);

/* Record `name` in the folder dir_fd as the file a stop signal removes;
   clear it once it is gone or has its final name. */
void unix_pending_set(int dir_fd, const std::string &name);
void unix_pending_clear(void);

/* The file `st` describes, as the os layer names it. */
void unix_id_of(const struct stat *st, OS_FILE_ID_S *id);


/* The signal mask a batch that holds the stop signals waits with: the one
   from before the hold, so that they come only while it waits. */
const sigset_t *unix_stops_wait_mask(const OS_STOPS_S *s);

/* What is known of a folder written into: its name limit, and the
   temporary files older than an hour found when this process first wrote
   into it, each removed by the next write of its name. */
struct UNIX_FOLDER_S;

/* The folder's record, made (and its stale files found) on its first
   write; null when the folder cannot be looked at. */
UNIX_FOLDER_S *unix_folder(int dir_fd);

/* Remove the stale temporary files of the name `base`, each looked at again. */
void unix_remove_stale(UNIX_FOLDER_S *f, int dir_fd, const std::string &base);

/* A temporary name in the folder, as mkstemp makes one: BASE.tmp-XXXXXX,
   or ".kav.tmp-XXXXXX" when BASE is too long for the suffix. f may be null. */
std::string unix_temp_name(const UNIX_FOLDER_S *f, const std::string &base);

#endif
