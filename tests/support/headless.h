/*
** headless.h -- test support: Allegro without a display, files in a
** scratch folder, captured messages.
*/
#ifndef KAV_TEST_HEADLESS_H
#define KAV_TEST_HEADLESS_H

#include <functional>
#include <string>
#include <vector>
#include <stddef.h>
#include <stdint.h>

#include <allegro.h>
#include "headless_allegro.h"  /* headless_allegro, shared with benchmarks and fuzz targets */
#ifdef _WIN32
#include "support/win_compat.h"
#endif

/* Non-zero where symbolic links and FIFOs can be made (not under Wine). */
#ifdef _WIN32
enum { TEST_UNIX = 0 };
#else
enum { TEST_UNIX = 1 };
#endif

/* Skip the test, saying why, where the system lacks what it needs. */
#ifdef _WIN32
#define UNIX_ONLY(why) GTEST_SKIP() << (why)
#else
#define UNIX_ONLY(why) \
  do {                 \
  } while (0)
#endif

/* A fresh empty folder under the build tree, named after the current test. */
std::string scratch_dir(void);

/* The folder `path` and its missing parents made: 0, or -1 when it is not
   there after. Everything under `path`, and it, removed. */
int test_make_folders(const std::string &path);
void test_remove_tree(const std::string &path);

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> read_bytes(const std::string &path);
int file_exists(const std::string &path);

/* The little-endian 16- and 32-bit fields at `at` of a file's bytes; a
   field past their end fails the test and reads as 0. */
unsigned test_le16(const uint8_t *bytes, size_t size, size_t at);
uint32_t test_le32(const uint8_t *bytes, size_t size, size_t at);
static inline unsigned test_le16(const std::vector<uint8_t> &bytes, size_t at) {
  return test_le16(bytes.data(), bytes.size(), at);
}
static inline uint32_t test_le32(const std::vector<uint8_t> &bytes, size_t at) {
  return test_le32(bytes.data(), bytes.size(), at);
}

/* Every name in a folder but "." and "..", sorted. */
std::vector<std::string> dir_names(const std::string &dir);

/* The bundled sample in a fresh scratch folder (so that its user file
   starts afresh): its path. */
std::string scratch_sample(void);

/* A PCX or BMP file (told by its name's ending, any case) as Allegro decodes
   it, read through its bytes so that no locale changes the name; pal (may
   be null) gets its palette. Null when it can't be read or decoded. */
BITMAP *load_picture(const std::string &path, RGB *pal);

/* Run `fn` and return the messages it gave (kav_msg), prefixes included;
   they go nowhere else meanwhile. */
std::string capture_messages(const std::function<void()> &fn);

/* The corpus file's path, or "" when the corpus is not beside the project. */
std::string corpus_file(const char *name);

#endif
