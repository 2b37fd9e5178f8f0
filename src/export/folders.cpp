/*
** folders.cpp -- the animations of a folder, as the viewer's N and B and
** kav_render's folder inputs take them, and a folder's subfolders.
*/
#include <dirent.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <algorithm>
#include "export/export.h"

static int ends_with_nocase(const std::string &name, const char *end) {
  size_t n = strlen(end);
  return name.size() > n && strcasecmp(name.c_str() + name.size() - n, end) == 0;
}

/* The entry's type without following a link; DT_UNKNOWN asks lstat. */
static int entry_is_folder(const std::string &folder, const struct dirent *e) {
  if (e->d_type != DT_UNKNOWN) return e->d_type == DT_DIR;
  struct stat st;
  std::string path = (folder.empty() ? std::string(".") : folder) + "/" + e->d_name;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> export_list_animations(const std::string &folder) {
  std::vector<std::string> names;
  DIR *d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return names;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (!ends_with_nocase(name, ".bam") && !ends_with_nocase(name, ".bamc")) continue;
    if (!entry_is_folder(folder, e)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());  /* byte order: std::string compares as memcmp */
  return names;
}

std::vector<std::string> export_list_folders(const std::string &folder) {
  std::vector<std::string> names;
  DIR *d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return names;
  while (struct dirent *e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (entry_is_folder(folder, e)) names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}
