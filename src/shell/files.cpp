/*
** files.cpp -- N and B: the animations of the current one's folder, and the
** switch to another, which leaves the screen as a fresh start on it would.
*/
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <algorithm>
#include "export/export.h"
#include "msg/msg.h"
#include "shell/glb.h"
#include "shell/shell.h"

std::string anim_folder(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? std::string(path, (size_t)(slash - path + 1)) : std::string();
}

std::string anim_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static int ends_with_nocase(const std::string &name, const char *end) {
  size_t n = strlen(end);
  return name.size() > n && strcasecmp(name.c_str() + name.size() - n, end) == 0;
}

std::vector<std::string> list_animations(const std::string &folder) {
  std::vector<std::string> names;
  DIR *d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return names;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (e->d_type == DT_DIR) continue;
    if (ends_with_nocase(name, ".bam") || ends_with_nocase(name, ".bamc")) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());  /* byte order: std::string compares as memcmp */
  return names;
}

std::vector<std::string> switch_order(const std::vector<std::string> &names,
                                      const std::string &current, int step) {
  std::vector<std::string> after, before;  /* names above and below the current one */
  for (const std::string &n : names) {
    if (n > current) after.push_back(n);
    else if (n < current) before.push_back(n);
  }
  std::vector<std::string> order;
  if (step > 0) {
    order = after;
    order.insert(order.end(), before.begin(), before.end());
  } else {
    order.assign(before.rbegin(), before.rend());
    order.insert(order.end(), after.rbegin(), after.rend());
  }
  return order;
}

struct LOADED_S {      /* an animation read, decoded and given its frame bitmap */
  unsigned char *buf;
  int32_t size;
  BAM_ANIMATION_S *bam;
  BITMAP *curr_bmp;
};

/* 0, or -1 after its lines, as start-up gives them, with nothing kept. */
static int load_animation(const char *path, LOADED_S *l) {
  memset(l, 0, sizeof(*l));
  l->buf = read_file_in_mem(path, &l->size);
  if (!l->buf) {
    kav_msg("can't read %s\n", path);
    return -1;
  }
  l->bam = decode_bam(l->buf, l->size);
  if (!l->bam) {
    kav_msg("can't decode the BAM\n");
    free(l->buf);
    return -1;
  }
  l->curr_bmp = bam_create_bitmap(get_color_depth(), l->bam->anim->w, l->bam->anim->h);
  if (!l->curr_bmp) {
    kav_msg("can't create glb.curr_bmp bitmap\n");
    free_bam(l->bam);
    free(l->buf);
    return -1;
  }
  return 0;
}

void start_animation(VIEW_S *v, const char *path) {
  memcpy(v->pal_backup, glb.bam->pal, sizeof(PALETTE));
  classify_palette(glb.bam);
  init_choice(&v->choice);
  scan_layer_usage(glb.bam, v->choice.layers);
  read_user_file(path, &v->choice, glb.bam);
}

void draw_start_screen(VIEW_S *v, const char *path) {
  clear_bitmap(glb.buffer);
  draw_file_line(glb.buffer, path, v->col_white);
  draw_gradient_panels(&v->panels, v->choice.layers, glb.buffer, glb.pal32);
  draw_help_lines(glb.buffer, v->col_help);
  set_window_title(("kav_colors - " + anim_name(path)).c_str());
}

/* The loaded animation in glb in place of the current one, and everything
   that depends on it as start-up leaves it. */
static void take_animation(VIEW_S *v, LOADED_S *l, const char *path) {
  free(glb.bam_buf);
  free_bam(glb.bam);
  destroy_bitmap(glb.curr_bmp);
  glb.bam_buf = l->buf;
  glb.bam_size = l->size;
  glb.bam = l->bam;
  glb.curr_bmp = l->curr_bmp;
  start_animation(v, path);
  for (int k = 1; k < LAYER_COUNT; k++)
    if (v->choice.layers[k].row < 0 || v->choice.layers[k].row >= glb.pal32->h)
      v->choice.layers[k].row = 0;
  v->cur_layer = 1;
  v->redraw = -1;
  init_panels(&v->panels);
  init_panel_colours(&v->panels);
  v->play.playing = 0;
  draw_start_screen(v, path);
}

int switch_animation(VIEW_S *v, std::string *path, int step) {
  notes_clear(&v->notes);
  int serial = v->notes.serial;
  if (write_user_file(path->c_str(), &v->choice) != 0 && v->notes.serial == serial)
    notes_printf(&v->notes, "can't write %s", make_out_name(path->c_str(), "_user.bin").c_str());
  std::string folder = anim_folder(path->c_str());
  std::vector<std::string> names = list_animations(folder);
  std::vector<std::string> order = switch_order(names, anim_name(path->c_str()), step);
  if (order.empty()) {
    notes_add(&v->notes, "no other animation in this folder");
    return -1;
  }
  std::string skipped;
  for (const std::string &name : order) {
    std::string next = folder + name;
    LOADED_S l;
    if (load_animation(next.c_str(), &l) != 0) {
      skipped += (skipped.empty() ? "" : ", ") + name;
      continue;
    }
    take_animation(v, &l, next.c_str());
    *path = next;
    int at = (int)(std::find(names.begin(), names.end(), name) - names.begin()) + 1;
    notes_printf(&v->notes, "%s (%i of %i)%s%s", name.c_str(), at, (int)names.size(),
                 skipped.empty() ? "" : ", skipped ", skipped.c_str());
    return 0;
  }
  notes_printf(&v->notes, "none of the %i others opens", (int)order.size());
  return -1;
}
