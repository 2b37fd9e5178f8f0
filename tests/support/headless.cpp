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
#include "layers/layers.h"
#include "msg/msg.h"
#include "support/headless.h"

std::string scratch_dir(void) {
  const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(t->test_suite_name()) + "." + t->name();
  for (char &c : name)
    if (c == '/') c = '_';
  char cwd[4096];
  std::string dir = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/scratch/" + name;
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "can't make " << dir;
  return dir;
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::vector<uint8_t> read_bytes(const std::string &path) {
  std::vector<uint8_t> out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = fgetc(f)) != EOF) out.push_back((uint8_t)c);
  fclose(f);
  return out;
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
  if (at > size || size - at < 2) {
    ADD_FAILURE() << "a 16-bit field at " << at << " of " << size << " bytes";
    return 0;
  }
  return bytes[at] | (unsigned)bytes[at + 1] << 8;
}

uint32_t test_le32(const uint8_t *bytes, size_t size, size_t at) {
  if (at > size || size - at < 4) {
    ADD_FAILURE() << "a 32-bit field at " << at << " of " << size << " bytes";
    return 0;
  }
  return test_le16(bytes, size, at) | (uint32_t)test_le16(bytes, size, at + 2) << 16;
}

int file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> dir_names(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (struct dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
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
  msg_set_sink(append_message, &out);
  fn();
  msg_set_sink(NULL, NULL);  /* back to the stream */
  return out;
}

std::string corpus_file(const char *name) {
  std::string path = std::string(KAV_CORPUS) + "/" + name;
  return file_exists(path) ? path : std::string();
}
