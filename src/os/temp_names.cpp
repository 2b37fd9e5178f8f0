/*
** temp_names.cpp -- how the writer's temporary names are made and known.
*/
#include <ctype.h>
#include <string.h>
#include "os/temp_names.h"

// Builds and recognises names made of a stem and six ASCII letters or digits. temp_stem chooses
// the stem from the base and the name limit; temp_name and temp_is_name_of both go through it, so
// they agree only when given the same name_max. temp_is_name needs no base and accepts either
// stem.
enum { TEMP_LETTERS = 6 };
static const char TEMP_SUFFIX[] = ".tmp-";
/* the temporary name of a name too long for the suffix */
static const char SHORT_TEMP[] = ".kav.tmp-";

static int temp_letters_at(const char *s) {
  if (strlen(s) != TEMP_LETTERS) return 0;
  for (; *s; s++)
    if (!isalnum((unsigned char)*s)) return 0;
  return 1;
}

int temp_is_name(const char *name) {
  size_t n = strlen(name), suffix = strlen(TEMP_SUFFIX);
  if (strncmp(name, SHORT_TEMP, strlen(SHORT_TEMP)) == 0 &&
      temp_letters_at(name + strlen(SHORT_TEMP)))
    return 1;
  // Strictly greater, so something must precede the suffix: ".tmp-abcdef" alone, 11 bytes, is
  // refused.
  return n > suffix + TEMP_LETTERS &&
         strncmp(name + n - TEMP_LETTERS - suffix, TEMP_SUFFIX, suffix) == 0 &&
         temp_letters_at(name + n - TEMP_LETTERS);
}

std::string temp_stem(const std::string &base, size_t name_max) {
  // With name_max 255 a 244-byte base just fits (244 + 5 + 6); at 245 the short stem replaces it.
  return base.size() + strlen(TEMP_SUFFIX) + TEMP_LETTERS > name_max ? SHORT_TEMP
                                                                     : base + TEMP_SUFFIX;
}

int temp_is_name_of(const std::string &name, const std::string &base, size_t name_max) {
  std::string stem = temp_stem(base, name_max);
  return name.size() == stem.size() + TEMP_LETTERS && name.compare(0, stem.size(), stem) == 0;
}

std::string temp_name(const std::string &base, size_t name_max, unsigned long long *seed) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string tmp = temp_stem(base, name_max);
  for (int k = 0; k < TEMP_LETTERS; k++) {
    *seed = *seed * 6364136223846793005ull + 1442695040888963407ull;
    // The generator's low bits repeat with short periods, so the high ones choose.
    tmp += letters[(*seed >> 33) % (sizeof letters - 1)];
  }
  return tmp;
}
