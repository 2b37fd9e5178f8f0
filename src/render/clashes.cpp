/*
** clashes.cpp -- the output names of a run checked before any work: no
** two files may write the same names, and no folder may stand under a
** name that is to be written (a folder is never replaced).
*/
#include <stdio.h>
#include <stdlib.h>
#include <map>
#include "export/export.h"
#include "msg/msg.h"
#include "os/os.h"
#include "render/render_steps.h"

/* What every output name of a file is built from: its subfolder and its
   stem (for BAM its file's name); the options fix the rest alike for all. */
static std::string name_key(const RENDER_OPTS_S *o, size_t i) {
  const char *path = o->files[i].c_str();
  return o->subs[i] + os_path_leaf(o->format == RENDER_BAM ? path : export_stem(path).c_str());
}

/* The number of "_dDDD" or "_fFFF" ending at `end` in name, written as
   export_dir_suffix and export_frame_suffix write it, up to `most`: its
   value and *at where its "_" stands, or -1. */
static int number_before(const std::string &name, size_t end, char letter, int most, size_t *at) {
  size_t start = name.rfind(std::string("_") + letter, end);
  if (start == std::string::npos || end - start < 5) return -1;
  std::string digits = name.substr(start + 2, end - start - 2);
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6)
    return -1;
  int n = atoi(digits.c_str());
  char canonical[24];
  snprintf(canonical, sizeof canonical, "%03i", n);
  if (n > most || digits != canonical) return -1;
  *at = start;
  return n;
}

/* The stem before `suffix` at the end of `rest`: 0 with *stem set, or -1. */
static int cut_suffix(const std::string &rest, const std::string &suffix, std::string *stem) {
  size_t n = suffix.size();
  if (rest.size() < n || rest.compare(rest.size() - n, n, suffix) != 0) return -1;
  *stem = rest.substr(0, rest.size() - n);
  return 0;
}

/* The stem whose images would take the name `rest` (an output name less
   its extension) under the options: 0 with *stem set, or -1 when none would. */
static int stem_of(const RENDER_OPTS_S *o, const std::string &rest, std::string *stem) {
  if (o->swatches) return cut_suffix(rest, "_swatches_layer" + std::to_string(o->swatches), stem);
  if (o->sheet)
    return cut_suffix(rest, (o->dir >= 0 ? export_dir_suffix(o->dir) : "") + "_sheet", stem);
  int animated = o->format == RENDER_GIF || o->format == RENDER_WEBP;
  if (!animated && render_all_chosen(o) && cut_suffix(rest, EXPORT_PIVOT_SUFFIX, stem) == 0)
    return 0;
  size_t d_end = rest.size();
  if (!animated) {
    int frame = number_before(rest, rest.size(), 'f', 65535, &d_end);
    if (frame < 0 || (o->frame >= 0 && frame != o->frame)) return -1;
  }
  size_t at;
  int dir = number_before(rest, d_end, 'd', 255, &at);
  if (dir < 0 || !render_dir_chosen(o, dir)) return -1;
  *stem = rest.substr(0, at);
  return 0;
}

/* RENDER_USAGE after its line when a folder stands under a name that a
   file of the run would write into the output folder `folder` (--out and
   sub). */
static int check_folder(const RENDER_OPTS_S *o, const std::string &sub,
                        const std::map<std::string, const char *> &keys) {
  std::string folder = sub.empty() ? o->out : os_path_join(o->out, sub);
  std::vector<OS_ENTRY_S> entries;
  if (os_list_folder(folder, &entries) != 0) return RENDER_OK;  /* made later, empty */
  std::string ext = render_format_ext(o->format);
  for (const OS_ENTRY_S &e : entries) {
    if (!e.is_folder) continue;
    std::string where = os_path_join(folder, e.name);
    if (o->gallery && sub.empty() && e.name == "index.html") {
      kav_msg("the gallery page would be %s, which is a folder\n", msg_name(where).c_str());
      return RENDER_USAGE;
    }
    std::string rest = e.name, stem = e.name;
    if (o->format != RENDER_BAM &&
        (cut_suffix(e.name, ext, &rest) != 0 || stem_of(o, rest, &stem) != 0))
      continue;
    auto it = keys.find(sub + stem);
    if (it == keys.end()) continue;
    kav_msg("%s would write %s, which is a folder\n", msg_name(it->second).c_str(), msg_name(where).c_str());
    return RENDER_USAGE;
  }
  return RENDER_OK;
}

int render_check_names(const RENDER_OPTS_S *o) {
  if (o->info) return RENDER_OK;  /* nothing is written */
  std::map<std::string, const char *> seen;
  std::map<std::string, int> subs;
  for (size_t i = 0; i < o->files.size(); i++) {
    const char *path = o->files[i].c_str();
    std::string key = name_key(o, i);
    auto it = seen.find(key);
    if (it != seen.end()) {
      kav_msg("%s and %s would write the same names into %s\n", msg_name(it->second).c_str(), msg_name(path).c_str(),
              msg_name(o->out + (o->subs[i].empty() ? "" : "/" + o->subs[i])).c_str());
      return RENDER_USAGE;
    }
    seen[key] = path;
    subs[o->subs[i]] = 1;
  }
  if (o->gallery) subs[""] = 1;
  for (const auto &s : subs)
    if (check_folder(o, s.first, seen) != RENDER_OK) return RENDER_USAGE;
  return RENDER_OK;
}
