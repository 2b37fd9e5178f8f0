/*
** folders.cpp -- kav_render's folder inputs: a folder stands for the
** animations in it, with -r for those of its subfolders too. The output
** folder and all under it are no input; a folder that cannot be read
** stays in the list, a failed file that says why.
*/
#include "export/export.h"
#include "input/input.h"
#include "os/os.h"
#include "render/render.h"

struct SCAN_S {                /* one -r walk */
  int recursive;
  OS_FILE_ID_S out;            /* --out, when it stands already */
  std::vector<std::string> *files, *subs;
};

/* The animations of `folder` with `sub` as their subfolder, then with -r
   those of each subfolder in byte order but --out. A folder that cannot
   be read is taken itself. */
static void take_folder(const SCAN_S *scan, const std::string &folder, const std::string &sub) {
  std::vector<std::string> animations, folders;
  if (input_list_folder(folder, &animations, &folders) != 0) {
    scan->files->push_back(folder);
    scan->subs->push_back(sub);
    return;
  }
  for (const std::string &name : animations) {
    scan->files->push_back(os_path_join(folder, name));
    scan->subs->push_back(sub);
  }
  if (!scan->recursive) return;
  for (const std::string &name : folders) {
    std::string path = os_path_join(folder, name);
    OS_FILE_ID_S id;
    if (os_file_id(path.c_str(), 0, &id) == 0 && os_same_file(&id, &scan->out)) continue;
    take_folder(scan, path, sub + name + "/");
  }
}

void render_take_folders(RENDER_OPTS_S *o) {
  std::vector<std::string> files, subs;
  SCAN_S scan = {o->recursive, OS_FILE_ID_S(), &files, &subs};
  os_file_id(o->out.c_str(), 1, &scan.out);
  for (size_t i = 0; i < o->files.size(); i++) {
    OS_FILE_ID_S id;
    size_t before = files.size();
    if (os_file_id(o->files[i].c_str(), 1, &id) == 0 && id.kind == OS_FOLDER) {
      o->folders = 1;
      take_folder(&scan, o->files[i], o->subs[i]);
    }
    if (files.size() == before) {  /* a file, or a folder with nothing to take */
      files.push_back(o->files[i]);
      subs.push_back(o->subs[i]);
    }
  }
  o->files = files;
  o->subs = subs;
}
