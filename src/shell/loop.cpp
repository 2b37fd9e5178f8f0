/*
** loop.cpp -- the main loop: poll the keys, change the viewing state, have
** everything redrawn into the buffer, show it; until Esc.
*/
#include "export/export.h"
#include "layers/panels.h"
#include "shell/glb.h"
#include "shell/shell.h"

/* Set by the window's close button, on the library's own thread; the loop
   reads it as Esc. */
static volatile int close_asked = 0;

static void close_button_pressed(void) { close_asked = -1; }

void watch_close_button(void) { set_close_button_callback(close_button_pressed); }

/* A millisecond's sleep between polls: a held key costs no core. */
static void wait_key_up(int code) {
  while (key[code]) rest(1);
}

static int frame_count(const VIEW_S *v) {
  const BAM_ANIM_S *anim = glb.bam->anim;
  if (v->choice.dir < 0 || v->choice.dir >= anim->dir_count) return 0;
  return anim->dirs[v->choice.dir].frame_count;
}

/* After a change of direction the frame may not exist there: take the
   direction's last frame (0 when it has none). */
static void keep_frame_in_range(VIEW_S *v) {
  int count = frame_count(v);
  CHOICE_S *c = &v->choice;
  if (c->frame >= count) c->frame = count > 0 ? count - 1 : 0;
}

static void toggle_layers(VIEW_S *v) {
  for (int k = 1; k < LAYER_COUNT; k++) {
    LAYER_S *l = &v->choice.layers[k];
    if (l->used == -1 && key[l->key]) {
      l->active = l->active ? 0 : -1;
      wait_key_up(l->key);
    }
  }
}

/* The first key of the chain that is down acts; returns non-zero when the
   current layer or its row changed. */
static int navigate(VIEW_S *v) {
  CHOICE_S *c = &v->choice;
  LAYER_S *cur = &c->layers[v->cur_layer];
  int rows = glb.pal32->h;
  int dirs = glb.bam->anim->dir_count;
  if (key[KEY_UP]) {
    wait_key_up(KEY_UP);
    if (v->cur_layer > 1) { v->cur_layer--; return -1; }
  } else if (key[KEY_DOWN]) {
    wait_key_up(KEY_DOWN);
    if (v->cur_layer < LAYER_COUNT - 1) { v->cur_layer++; return -1; }
  } else if (key[KEY_LEFT]) {
    rest(100);
    if (cur->row > 0) { cur->row--; return -1; }
  } else if (key[KEY_RIGHT]) {
    rest(100);
    if (cur->row < rows - 1) { cur->row++; return -1; }
  } else if (key[KEY_PGDN]) {
    rest(40);
    c->frame = c->frame < frame_count(v) - 1 ? c->frame + 1 : 0;
  } else if (key[KEY_PGUP]) {
    rest(40);
    int count = frame_count(v);
    c->frame = c->frame > 0 ? c->frame - 1 : (count > 0 ? count - 1 : 0);
  } else if (key[KEY_END]) {
    rest(200);
    c->dir = c->dir < dirs - 1 ? c->dir + 1 : 0;
    keep_frame_in_range(v);
  } else if (key[KEY_HOME]) {
    rest(200);
    c->dir = c->dir > 0 ? c->dir - 1 : (dirs > 0 ? dirs - 1 : 0);
    keep_frame_in_range(v);
  } else if (key[KEY_P]) {
    wait_key_up(KEY_P);
    c->show_pivot = c->show_pivot ? 0 : -1;
  }
  return 0;
}

int main_loop(VIEW_S *v, const char *anim_path) {
  FRAME_VIEW_S fv = {NULL, 0, 0};
  int saved = 0;
  while (!v->quit) {
    if (key[KEY_ESC] || close_asked) {
      v->quit = -1;
    } else {
      toggle_layers(v);
      int changed = navigate(v);
      if (key[KEY_S]) {
        wait_key_up(KEY_S);
        kav_pcx_save(anim_path, glb.bam);
      }
      if (changed || v->redraw) {
        redraw_colour_panels(&v->panels, v->choice.layers, v->cur_layer, glb.buffer, glb.pal32,
                             glb.cmap_analyse, glb.cmap_prev);
        v->redraw = 0;
      }
    }
    draw_layer_list(&v->panels, v->choice.layers, v->cmap_idx, glb.buffer, glb.pal32);
    recolour_palette(glb.bam, v->choice.layers, v->pal_backup, glb.pal32);
    draw_frame_view(v, &fv);
    if (v->quit) saved = save_exit_snapshots(anim_path, &v->choice, glb.buffer, glb.bam);
    show_screen(v, &fv);
  }
  return saved;
}
