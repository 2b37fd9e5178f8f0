/*
** names.cpp -- output names, each built afresh from the animation path as
** given, and the guard that keeps every output off the animation itself.
*/
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include "export/export.h"
#include "msg/msg.h"

std::string make_out_name(const char *anim_path, const char *suffix) {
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

std::string export_frame_suffix(int dir, int frame) {
  char tail[48];  /* room for two full-width ints */
  snprintf(tail, sizeof tail, "_d%03i_f%03i", dir, frame);
  return tail;
}

std::string export_frame_name(const char *anim_path, int dir, int frame) {
  return export_stem(anim_path) + export_frame_suffix(dir, frame) + ".pcx";
}

int out_name_is_animation(const char *out_name, const char *anim_path) {
  if (!out_name || !anim_path) return 0;
  int same = strcmp(out_name, anim_path) == 0;
  struct stat out_st, anim_st;
  /* another spelling or a link of the same file */
  if (!same && stat(out_name, &out_st) == 0 && stat(anim_path, &anim_st) == 0)
    same = out_st.st_dev == anim_st.st_dev && out_st.st_ino == anim_st.st_ino;
  if (same) kav_msg("%s not written : it is the animation file\n", out_name);
  return same;
}

int save_pcx_output(const char *out_name, const char *anim_path, BITMAP *bmp,
                    const RGB *pal) {
  if (out_name_is_animation(out_name, anim_path)) return -1;
  return save_pcx(out_name, bmp, pal) == 0 ? 0 : -1;
}
