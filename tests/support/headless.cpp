/*
** headless.cpp -- test support shared by every test program.
*/
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <ctype.h>
#include <dirent.h>
#include <string.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "layers/layers.h"
#include "msg/msg.h"
#include "support/headless.h"

namespace fs = std::filesystem;

/* A path of the program's (UTF-8) as the C++ library takes it, on every system. */
static fs::path fs_path(const std::string &path) { return fs::u8path(path); }

// Call it only inside a running test, which gives the folder its name. Each call empties that
// folder, so a second call in one test, even through scratch_sample, wipes what the first one left
// there.
std::string scratch_dir(void) {
  const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(t->test_suite_name()) + "." + t->name();
  // Parameterised tests have slashes in their names, which would otherwise turn into nested
  // folders.
  for (char &c : name)
    if (c == '/') c = '_';
  std::error_code e;
  std::string dir = (fs::current_path(e) / "scratch" / name).u8string();
  test_remove_tree(dir);
  // test_remove_tree reports nothing, and making a folder that exists succeeds, so the listing is
  // what shows up leftovers.
  if (test_make_folders(dir) != 0 || !dir_names(dir).empty()) ADD_FAILURE() << "can't make " << dir;
  return dir;
}

// Judged by what is there afterwards, not by the creation's error: a folder that already existed
// counts as made, a plain file of that name does not.
int test_make_folders(const std::string &path) {
  std::error_code e;
  fs::create_directories(fs_path(path), e);
  return fs::is_directory(fs_path(path), e) ? 0 : -1;
}

void test_remove_tree(const std::string &path) {
  std::error_code e;
  fs::remove_all(fs_path(path), e);
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream f(fs_path(path), std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(f.is_open()) << path;
  f.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

std::vector<uint8_t> read_bytes(const std::string &path) {
  std::ifstream f(fs_path(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

BITMAP *load_picture(const std::string &path, RGB *pal) {
  std::vector<uint8_t> bytes = read_bytes(path);
  std::string end = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  for (char &c : end) c = (char)tolower((unsigned char)c);
  if (bytes.empty() || (end != ".pcx" && end != ".bmp")) return NULL;
  return layers_decode_picture(bytes.data(), (long)bytes.size(),
                               end == ".pcx" ? LAYERS_PICTURE_PCX : LAYERS_PICTURE_BMP, pal);
}

unsigned test_le16(const uint8_t *bytes, size_t size, size_t at) {
  // Tested in this order so that size - at can't wrap below zero; at + 2 > size could overflow for
  // a huge offset.
  if (at > size || size - at < 2) {
    ADD_FAILURE() << "a 16-bit field at " << at << " of " << size << " bytes";
    return 0;
  }
  return bytes[at] | (unsigned)bytes[at + 1] << 8;
}

uint32_t test_le32(const uint8_t *bytes, size_t size, size_t at) {
  // Checked here for all four bytes, so a short field fails once, with its own width, and never
  // yields half a value. Bytes 78 56 34 12 (hex) give 0x5678 | 0x1234 << 16 = 0x12345678.
  if (at > size || size - at < 4) {
    ADD_FAILURE() << "a 32-bit field at " << at << " of " << size << " bytes";
    return 0;
  }
  return test_le16(bytes, size, at) | (uint32_t)test_le16(bytes, size, at + 2) << 16;
}

int file_exists(const std::string &path) {
  std::error_code e;
  return fs::exists(fs_path(path), e);
}

std::vector<std::string> dir_names(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code e;
  // increment(e) ends the walk on an error where ++ would throw; a folder that can't be opened
  // gives an empty list.
  for (fs::directory_iterator it(fs_path(dir), e), end; !e && it != end; it.increment(e))
    names.push_back(it->path().filename().u8string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string scratch_sample(void) {
  std::string path = scratch_dir() + "/sample.bam";
  write_bytes(path, read_bytes(KAV_SOURCE "/samples/sample.bam"));
  return path;
}

static void append_message(const char *text, void *ctx) { ((std::string *)ctx)->append(text); }

std::string capture_messages(const std::function<void()> &fn) {
  std::string out;
  // The sink holds the address of a local, so it is taken back before out is returned. It is
  // replaced, not stacked: a capture inside fn ends this one.
  msg_set_sink(append_message, &out);
  fn();
  msg_set_sink(NULL, NULL);  /* back to the stream */
  return out;
}

std::string corpus_file(const char *name) {
  std::string path = std::string(KAV_CORPUS) + "/" + name;
  return file_exists(path) ? path : std::string();
}
