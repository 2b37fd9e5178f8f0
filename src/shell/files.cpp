/*
** files.cpp -- N and B: the animations of the current one's folder, and the
** switch to another, which leaves the screen as a fresh start on it would.
*/
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include "export/export.h"
#include "export/opened.h"
#include "msg/msg.h"
#include "shell/glb.h"
#include "shell/shell.h"

std::string anim_folder(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? std::string(path, (size_t)(slash - path + 1)) : std::string();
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

/* `path` opened as the viewer shows it, with its frame bitmap. 0, or -1
   after its lines with nothing kept. */
static int open_for_view(const char *path, OPENED_S *o, BITMAP **curr_bmp) {
  if (opened_load(path, OPENED_USER_FILE, o) != 0) return -1;
  *curr_bmp = bam_create_bitmap(get_color_depth(), o->bam->anim->w, o->bam->anim->h);
  if (*curr_bmp) return 0;
  kav_msg("can't create glb.curr_bmp bitmap\n");
  opened_free(o);
  return -1;
}

void take_opened(VIEW_S *v, GLB_S *g, OPENED_S *o) {
  free(g->bam_buf);
  free_bam(g->bam);
  g->bam_buf = o->buf;
  g->bam_size = o->size;
  g->bam = o->bam;
  memcpy(v->pal_backup, o->pal_backup, sizeof(PALETTE));
  v->choice = o->choice;
  memset(o, 0, sizeof(*o));
}

void draw_start_screen(VIEW_S *v, const GLB_S *g, const char *path) {
  clear_bitmap(g->buffer);
  draw_file_line(g->buffer, path, v->col_white);
  draw_gradient_panels(&v->panels, v->choice.layers, g->buffer, g->pal32);
  draw_help_lines(g->buffer, v->col_help);
  set_window_title(("kav_colors - " + export_leaf_name(path)).c_str());
}

/* The opened animation in place of the current one, and everything that
   depends on it as start-up leaves it. */
static void show_opened(VIEW_S *v, GLB_S *g, OPENED_S *o, BITMAP *curr_bmp, const char *path) {
  take_opened(v, g, o);
  destroy_bitmap(g->curr_bmp);
  g->curr_bmp = curr_bmp;
  layers_fit_rows(v->choice.layers, g->pal32->h);
  v->cur_layer = 1;
  v->redraw = -1;
  init_panels(&v->panels);
  init_panel_colours(&v->panels);
  v->play.playing = 0;
  draw_start_screen(v, g, path);
}

int switch_animation(VIEW_S *v, GLB_S *g, std::string *path, int step) {
  notes_clear(&v->notes);
  write_user_file(path->c_str(), &v->choice);  /* a failure says so and the switch goes on */
  std::string folder = anim_folder(path->c_str());
  std::vector<std::string> names = export_list_animations(folder);
  std::vector<std::string> order = switch_order(names, export_leaf_name(path->c_str()), step);
  if (order.empty()) {
    notes_add(&v->notes, "no other animation in this folder");
    return -1;
  }
  std::string skipped;
  for (const std::string &name : order) {
    std::string next = folder + name;
    OPENED_S o;
    BITMAP *curr_bmp;
    if (open_for_view(next.c_str(), &o, &curr_bmp) != 0) {
      skipped += (skipped.empty() ? "" : ", ") + name;
      continue;
    }
    show_opened(v, g, &o, curr_bmp, next.c_str());
    *path = next;
    int at = (int)(std::find(names.begin(), names.end(), name) - names.begin()) + 1;
    notes_printf(&v->notes, "%s (%i of %i)%s%s", name.c_str(), at, (int)names.size(),
                 skipped.empty() ? "" : ", skipped ", skipped.c_str());
    return 0;
  }
  notes_printf(&v->notes, "none of the %i others opens", (int)order.size());
  return -1;
}
