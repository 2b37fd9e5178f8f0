/*
** headless.h -- test support: Allegro without a display, files in a
** scratch folder, captured standard output.
*/
#ifndef KAV_TEST_HEADLESS_H
#define KAV_TEST_HEADLESS_H

#include <functional>
#include <string>
#include <vector>
#include <stdint.h>

/* Allegro with no system driver, 32-bit colour depth; once per process. */
void headless_allegro(void);

/* A fresh empty folder under the build tree, named after the current test. */
std::string scratch_dir(void);

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> read_bytes(const std::string &path);
int file_exists(const std::string &path);

/* Run `fn` and return what it printed on standard output. */
std::string capture_stdout(const std::function<void()> &fn);

/* The corpus file's path, or "" when the corpus is not beside the project. */
std::string corpus_file(const char *name);

#endif
