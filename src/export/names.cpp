/*
** names.cpp -- output names, each built afresh from the animation path as
** given.
*/
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include "export/export.h"

/* The length of `ext` when the name `path` ends in it after a name of its
   own (any case), else 0. */
static size_t extension_length(const std::string &path, const char *ext) {
  size_t n = path.size(), len = strlen(ext);
  if (n <= len || path[n - len - 1] == '/') return 0;
  return strcasecmp(path.c_str() + n - len, ext) == 0 ? len : 0;
}

std::string make_out_name(const char *anim_path, const char *suffix) {
  std::string name = anim_path ? anim_path : "";
  size_t cut = extension_length(name, ".bam");
  if (!cut) cut = extension_length(name, ".bamc");
  name.resize(name.size() - cut);
  return name + suffix;
}

std::string export_old_out_name(const char *anim_path, const char *suffix) {
  std::string name = anim_path ? anim_path : "";
  if (name.size() >= 4) name.resize(name.size() - 4);
  return name + suffix;
}

std::string export_stem(const char *anim_path) {
  std::string stem = anim_path ? anim_path : "";
  size_t n = stem.size();
  if (n >= 4 && stem[n - 4] == '.') stem.resize(n - 4);
  return stem;
}

std::string export_dir_suffix(int dir) {
  char tail[24];  /* room for a full-width int */
  snprintf(tail, sizeof tail, "_d%03i", dir);
  return tail;
}

std::string export_frame_suffix(int dir, int frame) {
  char tail[24];
  snprintf(tail, sizeof tail, "_f%03i", frame);
  return export_dir_suffix(dir) + tail;
}

std::string export_frame_name(const char *anim_path, int dir, int frame) {
  return export_stem(anim_path) + export_frame_suffix(dir, frame) + ".pcx";
}
