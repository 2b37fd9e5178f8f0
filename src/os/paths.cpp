/*
** paths.cpp -- a path's folder and its own name, the same on every system
** once os_path_split has found the last separator.
*/
#include "os/os.h"

std::string os_path_folder(const char *path) {
  std::string folder;
  os_path_split(path, &folder, NULL);
  return folder;
}

std::string os_path_leaf(const char *path) {
  std::string leaf;
  os_path_split(path, NULL, &leaf);
  return leaf;
}
