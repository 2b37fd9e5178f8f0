/*
** files.cpp -- N and B: the animations of the current one's folder, and the
** switch to another, which leaves the screen as a fresh start on it would.
*/
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include "export/export.h"
#include "input/input.h"
#include "msg/msg.h"
#include "os/os.h"
#include "shell/glb.h"
#include "shell/shell.h"

std::vector<std::string> shell_switch_order(const std::vector<std::string> &names,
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

void shell_take_opened(VIEW_S *v, GLB_S *g, OPENED_S *o) {
  free_bam(g->bam);
  g->bam = o->bam;
  memcpy(v->pal_backup, o->pal_backup, sizeof(PALETTE));
  v->choice = o->choice;
  free(o->buf);  /* the viewer never writes the file back */
  memset(o, 0, sizeof(*o));
}

void draw_start_screen(VIEW_S *v, const GLB_S *g, const char *path) {
  clear_bitmap(g->buffer);
  draw_file_line(g->buffer, path, v->col_white);
  draw_gradient_panels(&v->panels, v->choice.layers, g->buffer, g->pal32);
  draw_help_lines(g->buffer, v->col_help);
  set_window_title(("kav_colors - " + os_path_leaf(path)).c_str());
}

/* The opened animation in place of the current one, and everything that
   depends on it as start-up leaves it. */
static void show_opened(VIEW_S *v, GLB_S *g, OPENED_S *o, BITMAP *curr_bmp, const char *path) {
  opened_fit(o, g->pal32->h);
  shell_take_opened(v, g, o);
  destroy_bitmap(g->curr_bmp);
  g->curr_bmp = curr_bmp;
  v->opened_choice = v->choice;
  v->cur_layer = 1;
  v->redraw = -1;
  init_panels(&v->panels);
  init_panel_colours(&v->panels);
  v->play.playing = 0;
  draw_start_screen(v, g, path);
}

/* While a file is tried its lines go to standard output, and are kept. */
static void try_sink(const char *text, void *ctx) {
  fputs(text, stdout);
  *(std::string *)ctx += text;
}

/* The first file tried of those that open, or -1; *said gets that one's
   lines, *skipped counts those before it, *first_skipped and *reason (its
   first line) say the first of them. */
static int first_that_opens(const std::string &folder, const std::vector<std::string> &order,
                            OPENED_S *o, BITMAP **curr_bmp, std::string *said, int *skipped,
                            std::string *first_skipped, std::string *reason) {
  *skipped = 0;
  for (size_t i = 0; i < order.size(); i++) {
    std::string next = folder + order[i];
    said->clear();
    msg_set_sink(try_sink, said);
    int opened = open_for_view(next.c_str(), o, curr_bmp);
    if (opened != 0) kav_msg("skipped %s\n", msg_name(next).c_str());
    msg_set_sink(NULL, NULL);
    if (opened == 0) return (int)i;
    if ((*skipped)++ == 0) {
      *first_skipped = order[i];
      *reason = said->substr(0, said->find('\n'));
    }
  }
  return -1;
}

/* "skipped N, NAME: REASON" in `chars`: the reason without the routine
   that names itself first, the name cut in its middle to leave the reason
   room, the reason cut at its end. */
static void note_skipped(NOTES_S *n, int chars, int skipped, const std::string &name,
                         std::string reason) {
  size_t said = reason.find("() : ");
  if (said != std::string::npos) reason.erase(0, said + 5);
  std::string lead = "skipped " + std::to_string(skipped) + ", ";
  int room = chars - (int)lead.size() - 2;
  int for_reason = (int)reason.size() < room / 2 ? (int)reason.size() : room / 2;
  std::string line = lead + shell_cut_middle(name, room - for_reason) + ": " + reason;
  notes_add(n, line.substr(0, chars > 0 ? (size_t)chars : 0).c_str());
}

int switch_animation(VIEW_S *v, GLB_S *g, std::string *path, int step) {
  notes_clear(&v->notes);
  /* a failure says so and the switch goes on */
  if (export_user_choice_differs(&v->choice, &v->opened_choice))
    write_user_file(path->c_str(), &v->choice);
  std::string folder = os_path_folder(path->c_str());
  std::vector<std::string> names = input_list_animations(folder);
  std::vector<std::string> order = shell_switch_order(names, os_path_leaf(path->c_str()), step);
  if (order.empty()) {
    notes_add(&v->notes, "no other animation in this folder");
    return -1;
  }
  int chars = shell_corner_chars(g->pal32->w), skipped;
  std::string said, first_skipped, reason;
  OPENED_S o;
  BITMAP *curr_bmp;
  int i = first_that_opens(folder, order, &o, &curr_bmp, &said, &skipped, &first_skipped, &reason);
  msg_set_sink(notes_sink, &v->notes);
  if (i >= 0) {
    notes_add(&v->notes, said.c_str());  /* what opening it said, above the lines below */
    std::string next = folder + order[(size_t)i];
    show_opened(v, g, &o, curr_bmp, next.c_str());
    *path = next;
    int at = (int)(std::find(names.begin(), names.end(), order[(size_t)i]) - names.begin()) + 1;
    std::string of = " (" + std::to_string(at) + " of " + std::to_string(names.size()) + ")";
    notes_add(&v->notes, (shell_cut_middle(order[(size_t)i], chars - (int)of.size()) + of).c_str());
  } else {
    notes_printf(&v->notes, "none of the %i others opens", (int)order.size());
  }
  if (skipped > 0) note_skipped(&v->notes, chars, skipped, first_skipped, reason);
  return i >= 0 ? 0 : -1;
}
