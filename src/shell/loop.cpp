/*
** loop.cpp -- the main loop: take a press or a key held, change the
** viewing state, have everything redrawn into the buffer, show it; until
** Esc. An iteration that changed nothing the screen shows draws nothing and
** only waits for the retrace; after a few such, with nothing playing and no
** key down, the loop sleeps until the window has news.
*/
#include <string.h>
#include "export/export.h"
#include "layers/panels.h"
#include "shell/glb.h"
#include "shell/shell.h"

/* Set by the window's close button, on the library's own thread; the loop
   reads it as Esc. */
static volatile int close_asked = 0;

static void close_button_pressed(void) { close_asked = -1; }

void watch_close_button(void) { set_close_button_callback(close_button_pressed); }

struct SHOWN_S {       /* everything the screen shows depends on */
  int dir, frame, show_pivot, cur_layer, playing, fps, show_palette, zoom, notes, file;
  int active[LAYER_COUNT], row[LAYER_COUNT];
};

struct LOOP_S {
  std::string path;    /* the animation shown, as given or as N and B found it */
  int file;            /* counts the switches */
  SHOWN_S shown;       /* as last drawn */
  int drawn;           /* non-zero once the screen was */
  int quiet;           /* iterations in a row that drew nothing */
};

/* Quiet iterations before the loop sleeps until the window has news: long
   enough for the library's thread to have taken in what came. */
enum { QUIET_BEFORE_SLEEP = 7 };

/* Asleep until the key is up, looking once a retrace. */
static void wait_key_up(int code) {
  while (key[code]) shell_wait_retrace();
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

static void toggle_layers(VIEW_S *v, int press) {
  for (int k = 1; k < LAYER_COUNT; k++) {
    LAYER_S *l = &v->choice.layers[k];
    if (l->used == -1 && press == l->key) {
      l->active = l->active ? 0 : -1;
      wait_key_up(l->key);
    }
  }
}

/* The step of navigation key `k`; non-zero when the current layer or its
   row changed. */
static int step(VIEW_S *v, int k) {
  CHOICE_S *c = &v->choice;
  LAYER_S *cur = &c->layers[v->cur_layer];
  int rows = glb.pal32->h;
  int dirs = glb.bam->anim->dir_count;
  if (k == KEY_UP) {
    if (v->cur_layer > 1) { v->cur_layer--; return -1; }
  } else if (k == KEY_DOWN) {
    if (v->cur_layer < LAYER_COUNT - 1) { v->cur_layer++; return -1; }
  } else if (k == KEY_LEFT) {
    if (cur->row > 0) { cur->row--; return -1; }
  } else if (k == KEY_RIGHT) {
    if (cur->row < rows - 1) { cur->row++; return -1; }
  } else if (k == KEY_PGDN) {
    v->play.playing = 0;
    c->frame = c->frame < frame_count(v) - 1 ? c->frame + 1 : 0;
  } else if (k == KEY_PGUP) {
    v->play.playing = 0;
    int count = frame_count(v);
    c->frame = c->frame > 0 ? c->frame - 1 : (count > 0 ? count - 1 : 0);
  } else if (k == KEY_END || k == KEY_HOME) {
    if (k == KEY_END) c->dir = c->dir < dirs - 1 ? c->dir + 1 : 0;
    else c->dir = c->dir > 0 ? c->dir - 1 : (dirs > 0 ? dirs - 1 : 0);
    keep_frame_in_range(v);
    play_anchor(&v->play, play_clock_ms(), c->frame);
  } else if (k == KEY_P) {
    c->show_pivot = c->show_pivot ? 0 : -1;
  }
  return 0;
}

/* The key of the navigation chain that acts, after its wait (taken at a
   bound too); non-zero when the current layer or its row changed. */
static int navigate(VIEW_S *v, int press) {
  unsigned char held[KEY_MAX];
  shell_keys_held_all(held);
  SHELL_KEY_ACT_S act = shell_key_choice(press, held);
  if (act.until_up) wait_key_up(act.key);
  else if (act.wait_ms > 0) shell_pause(act.wait_ms);
  return step(v, act.key);
}

/* S: the export, and its result on screen: the count, or what failed.
   -1 when it could not make its canvas. */
static int export_all(VIEW_S *v, const char *path) {
  notes_clear(&v->notes);
  EXPORT_COUNT_S count;
  if (kav_pcx_save(path, glb.bam, &count) == 0)
    notes_printf(&v->notes, "%i images written", count.written);
  return count.no_canvas ? -1 : 0;
}

/* Space, +, -, N, B, C and Z, once a press. */
static void press_keys(VIEW_S *v, LOOP_S *l, int press) {
  int64_t now = play_clock_ms();
  if (press == KEY_SPACE) play_toggle(&v->play, now, v->choice.frame);
  if (press == KEY_EQUALS || press == KEY_PLUS_PAD)
    play_step_rate(&v->play, 1, now, v->choice.frame);
  if (press == KEY_MINUS || press == KEY_MINUS_PAD)
    play_step_rate(&v->play, -1, now, v->choice.frame);
  if (press == KEY_N || press == KEY_B) {
    if (switch_animation(v, &glb, &l->path, press == KEY_N ? 1 : -1) == 0) l->file++;
  }
  if (press == KEY_C) v->show_palette = v->show_palette ? 0 : -1;
  if (press == KEY_Z) v->zoom = v->zoom % ZOOM_MAX + 1;  /* 2, 3, 4, 1, 2 ... */
}

static void what_shows(const VIEW_S *v, const LOOP_S *l, SHOWN_S *s) {
  memset(s, 0, sizeof(*s));
  s->dir = v->choice.dir;
  s->frame = v->choice.frame;
  s->show_pivot = v->choice.show_pivot;
  s->cur_layer = v->cur_layer;
  s->playing = v->play.playing;
  s->fps = v->play.fps;
  s->show_palette = v->show_palette;
  s->zoom = v->zoom;
  s->notes = v->notes.serial;
  s->file = l->file;
  for (int k = 0; k < LAYER_COUNT; k++) {
    s->active[k] = v->choice.layers[k].active;
    s->row[k] = v->choice.layers[k].row;
  }
}

/* Layer list, recolouring, corner, frame view, snapshots on Esc, the copy.
   -1 when an exit snapshot was not written. */
static int draw_screen(VIEW_S *v, const char *path, FRAME_VIEW_S *fv) {
  int saved = 0;
  draw_layer_list(&v->panels, v->choice.layers, v->cmap_idx, glb.buffer, glb.pal32);
  recolour_palette(glb.bam, v->choice.layers, v->pal_backup, glb.pal32);
  draw_corner(v, glb.buffer, glb.bam, glb.pal32->w);
  draw_frame_view(v, &glb, fv);
  if (v->quit) saved = save_exit_snapshots(path, &v->choice, glb.buffer, glb.bam);
  show_screen(v, &glb, fv);
  return saved;
}

int main_loop(VIEW_S *v, const char *anim_path) {
  FRAME_VIEW_S fv = {NULL, 0, 0, ZOOM_START};
  int saved = 0;
  LOOP_S l = LOOP_S();
  l.path = anim_path;
  while (!v->quit) {
    /* one press an iteration, in the order they came */
    int press = shell_keys_next();
    if (press == KEY_ESC || shell_keys_held(KEY_ESC) || close_asked) {
      v->quit = -1;
    } else {
      toggle_layers(v, press);
      int changed = navigate(v, press);
      if (press == KEY_S) {
        wait_key_up(KEY_S);
        if (export_all(v, l.path.c_str()) != 0) return SHELL_NO_CANVAS;
      }
      press_keys(v, &l, press);
      if (changed || v->redraw) {
        redraw_colour_panels(&v->panels, v->choice.layers, v->cur_layer, glb.buffer, glb.pal32,
                             glb.cmap_analyse, glb.cmap_prev);
        v->redraw = 0;
      }
      /* the frame shown on Esc is the one saved: the clock stops there */
      v->choice.frame = play_frame(&v->play, play_clock_ms(), v->choice.frame, frame_count(v));
    }
    SHOWN_S now;
    what_shows(v, &l, &now);
    if (v->quit || !l.drawn || memcmp(&now, &l.shown, sizeof now) != 0) {
      saved = draw_screen(v, l.path.c_str(), &fv);
      l.shown = now;
      l.drawn = -1;
      l.quiet = 0;
    } else if (++l.quiet >= QUIET_BEFORE_SLEEP && !v->play.playing && !shell_keys_any()) {
      if (shell_idle_wait(&close_asked) != 0) shell_wait_retrace();
      l.quiet = 0;
    } else {
      shell_wait_retrace();
    }
  }
  return saved;
}
