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

int input_list_folder(const std::string &folder, std::vector<std::string> *animations,
                      std::vector<std::string> *folders) {
  std::vector<OS_ENTRY_S> entries;
  animations->clear();
  folders->clear();
  if (os_list_folder(folder, &entries) != 0) return -1;
  for (const OS_ENTRY_S &e : entries)
    if (e.is_folder) folders->push_back(e.name);
    else if (ends_with_nocase(e.name, ".bam") || ends_with_nocase(e.name, ".bamc"))
      animations->push_back(e.name);
  /* byte order: std::string compares as memcmp */
  std::sort(animations->begin(), animations->end());
  std::sort(folders->begin(), folders->end());
  return 0;
}

std::vector<std::string> input_list_animations(const std::string &folder) {
  std::vector<std::string> names, folders;
  input_list_folder(folder, &names, &folders);
  return names;
}

std::vector<std::string> input_list_folders(const std::string &folder) {
  std::vector<std::string> animations, names;
  input_list_folder(folder, &animations, &names);
  return names;
}
