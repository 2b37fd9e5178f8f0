/*
** folders.cpp -- kav_render's folder inputs: a folder stands for the
** animations in it, with -r for those of its subfolders too.
*/
#include "export/export.h"
#include "input/input.h"
#include "os/os.h"
#include "render/render.h"

/* `folder` joined with `name`, one "/" between. */
static std::string joined(const std::string &folder, const std::string &name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

/* The animations of `folder` with `sub` as their subfolder, then with -r
   those of each subfolder in byte order. */
static void take_folder(const std::string &folder, const std::string &sub, int recursive,
                        std::vector<std::string> *files, std::vector<std::string> *subs) {
  for (const std::string &name : input_list_animations(folder)) {
    files->push_back(joined(folder, name));
    subs->push_back(sub);
  }
  if (!recursive) return;
  for (const std::string &name : input_list_folders(folder))
    take_folder(joined(folder, name), sub + name + "/", recursive, files, subs);
}

void render_take_folders(RENDER_OPTS_S *o) {
  std::vector<std::string> files, subs;
  for (size_t i = 0; i < o->files.size(); i++) {
    OS_FILE_ID_S id;
    size_t before = files.size();
    if (os_file_id(o->files[i].c_str(), 1, &id) == 0 && id.kind == OS_FOLDER) {
      o->folders = 1;
      take_folder(o->files[i], o->subs[i], o->recursive, &files, &subs);
    }
    if (files.size() == before) {  /* a file, or a folder with nothing to take */
      files.push_back(o->files[i]);
      subs.push_back(o->subs[i]);
    }
  }
  o->files = files;
  o->subs = subs;
}
