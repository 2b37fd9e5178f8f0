/*
** temp_names.h -- the output writer's temporary names, private to the
** export: a name that stands is replaced by rename from one of these.
*/
#ifndef KAV_TEMP_NAMES_H
#define KAV_TEMP_NAMES_H

#include <signal.h>
#include <string>

/* What is known of a folder written into: its name limit, and the
   temporary files older than an hour found when this process first wrote
   into it, each removed by the next write of its name. */
struct OUT_FOLDER_S;

/* Once: SIGINT, SIGTERM and SIGHUP remove the file being written (unless
   they are ignored) before they end the process as they would have;
   SIGXFSZ is ignored, so that a size limit fails the write with its
   reason instead of ending the process. */
void export_temp_catch_signals(void);

/* Hold SIGINT, SIGTERM and SIGHUP back (the mask before in *before), so
   that a file is made and recorded with none between. */
void export_temp_block_signals(sigset_t *before);

/* Record `name` in the folder as the file to remove on a signal; clear it. */
void export_temp_set_pending(int dir_fd, const std::string &name);
void export_temp_clear_pending(void);

/* The folder's record, made (and its stale files found) on its first
   write; null when the folder cannot be looked at. */
OUT_FOLDER_S *export_temp_folder(int dir_fd);

/* Remove the stale temporary files of the name `base`, each looked at again. */
void export_temp_remove_stale(OUT_FOLDER_S *f, int dir_fd, const std::string &base);

/* A temporary name in the folder, as mkstemp makes one: BASE.tmp-XXXXXX,
   or ".kav.tmp-XXXXXX" when BASE is too long for the suffix. f may be null. */
std::string export_temp_name(const OUT_FOLDER_S *f, const std::string &base);

#endif
