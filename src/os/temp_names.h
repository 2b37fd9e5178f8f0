/*
** temp_names.h -- the writer's temporary names, the same on every system:
** BASE.tmp-XXXXXX in BASE's folder, or .kav.tmp-XXXXXX where the suffix
** would pass the folder's name limit; those left by a killed write are
** removed once they are an hour old.
*/
#ifndef KAV_OS_TEMP_NAMES_H
#define KAV_OS_TEMP_NAMES_H

#include <stddef.h>
#include <string>

enum { TEMP_STALE_SECONDS = 3600 };

/* Non-zero when `name` is a temporary name of any base. */
int temp_is_name(const char *name);

/* What BASE's temporary names start with, in a folder whose names hold at
   most name_max bytes. */
std::string temp_stem(const std::string &base, size_t name_max);

/* Non-zero when `name` is one of BASE's temporary names there. */
int temp_is_name_of(const std::string &name, const std::string &base, size_t name_max);

/* A new temporary name of BASE: its stem and six letters drawn from
   *seed, which the caller stirs with the time and the process. */
std::string temp_name(const std::string &base, size_t name_max, unsigned long long *seed);

#endif
