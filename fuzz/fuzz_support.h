/*
** fuzz_support.h -- what every fuzz target shares: Allegro with no
** system driver, the loader's lines dropped, a private scratch folder.
*/
#ifndef KAV_FUZZ_SUPPORT_H
#define KAV_FUZZ_SUPPORT_H

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <allegro.h>
#include "headless_allegro.h"

/* Once per process: headless Allegro in 32-bit depth, every message
   dropped (the messages are the tests' business; here they only cost time). */
static inline void fuzz_headless(void) {
  if (headless_allegro() != 0) abort();
  headless_quiet();
}

static std::string fuzz_scratch_path;

static inline void fuzz_remove_scratch(void) {
  std::string cmd = "rm -rf '" + fuzz_scratch_path + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "can't remove %s\n", fuzz_scratch_path.c_str());
}

/* A fresh folder, removed at exit; in memory where there is /dev/shm, since
   every run writes a file. */
static inline const std::string &fuzz_scratch(const char *tag) {
  const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = std::string(base) + "/kav_fuzz_" + tag + "_XXXXXX";
  if (!mkdtemp(&tmpl[0])) abort();
  fuzz_scratch_path = tmpl;
  atexit(fuzz_remove_scratch);
  return fuzz_scratch_path;
}

/* Write bytes as a whole file; aborts when it can't (the run would be void). */
static inline void fuzz_write_file(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

#endif
