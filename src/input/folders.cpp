/*
** folders.cpp -- the animations of a folder, as the viewer's N and B and
** kav_render's folder inputs take them, and a folder's subfolders.
*/
#include <string.h>
#include <strings.h>
#include <algorithm>
#include "input/input.h"
#include "os/os.h"

static int ends_with_nocase(const std::string &name, const char *end) {
  size_t n = strlen(end);
  return name.size() > n && strcasecmp(name.c_str() + name.size() - n, end) == 0;
}

std::vector<std::string> input_list_animations(const std::string &folder) {
  std::vector<OS_ENTRY_S> entries;
  std::vector<std::string> names;
  os_list_folder(folder, &entries);
  for (const OS_ENTRY_S &e : entries)
    if ((ends_with_nocase(e.name, ".bam") || ends_with_nocase(e.name, ".bamc")) && !e.is_folder)
      names.push_back(e.name);
  std::sort(names.begin(), names.end());  /* byte order: std::string compares as memcmp */
  return names;
}

std::vector<std::string> input_list_folders(const std::string &folder) {
  std::vector<OS_ENTRY_S> entries;
  std::vector<std::string> names;
  os_list_folder(folder, &entries);
  for (const OS_ENTRY_S &e : entries)
    if (e.is_folder) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}
