/*
** shell.h -- the viewer's screen and main loop.
*/
#ifndef KAV_SHELL_H
#define KAV_SHELL_H

#include <stdint.h>
#include <string>
#include <vector>
#include <allegro.h>
#include "input/input.h"
#include "shell/glb.h"
#include "shell/view.h"

struct FRAME_VIEW_S {    /* what one iteration's frame view drew */
  BITMAP *frame_bmp;     /* current frame's picture, or null */
  int view_x, view_y;    /* top-left of the zoomed frame on the buffer */
  int zoom;              /* screen pixels a frame pixel took */
};

/* "file = <path>" centred at the top. */
void draw_file_line(BITMAP *buffer, const char *path, int col_white);

/* The ten lines of key help. */
void draw_help_lines(BITMAP *buffer, int col_help);

/* Source columns [*from, *to) of n pixels drawn `zoom` times as wide from
   `at` that land within [0, limit). */
void shell_zoomed_span(int at, int n, int zoom, int limit, int *from, int *to);

/* `box` at `zoom` times its size at (x, y) of the buffer, as one
   stretch_blit of it would draw it, when all but its top-left frame_w x
   frame_h is colour 0; only the part of it that lands on the buffer is read. */
void shell_draw_box_zoomed(BITMAP *buffer, BITMAP *box, int frame_w, int frame_h, int x, int y,
                           int zoom);

/* Current frame at the view's zoom on the pivot, the cross, the two panels. */
void draw_frame_view(const VIEW_S *v, const GLB_S *g, FRAME_VIEW_S *fv);

/* Black over the frame view's area, one column and one row more. */
void erase_frame_view(const VIEW_S *v, const GLB_S *g, const FRAME_VIEW_S *fv);

/* Wait for the retrace, copy the buffer to the screen, erase the frame area. */
void show_screen(const VIEW_S *v, const GLB_S *g, const FRAME_VIEW_S *fv);

/* ---- the loop's pace (retrace.cpp) */

/* Start the program's own 70 Hz retrace timer. 0 / -1 (then the waits
   below fall back to the library's vsync). */
int shell_retrace_start(void);

/* Stop that timer (the waits fall back to vsync until it starts again):
   non-zero when it was running. */
int shell_retrace_stop(void);

/* Sleep until the timer's next retrace (before its first tick, the clock's
   next step of 1/70 s from its start). */
void shell_wait_retrace(void);

/* Milliseconds from `since_start_ms` after the timer's start to the clock's
   next step of 1/70 s (a step at the very moment is the one after it). */
int shell_retrace_step_ms(int64_t since_start_ms);

/* The whole retraces that last at least `ms` (70 a second). */
int shell_retraces_for(int ms);

/* A held key's wait between its steps: asleep for shell_retraces_for(ms)
   retraces. The screen then waits for one retrace more. */
void shell_pause(int ms);

/* Keys and screen updates until Esc (or the window's close button). The
   exit snapshots' result: 0, or -1 when one was not written; or
   SHELL_NO_CANVAS, at once, when S could not make its canvas. */
enum { SHELL_NO_CANVAS = -2 };
int main_loop(VIEW_S *v, const char *anim_path);

/* Have the window's close button act as Esc. */
void watch_close_button(void);

/* ---- presses (keys.cpp) */

/* Record, from now on, every key that goes from up to down. */
void shell_keys_watch(void);

/* The oldest press not taken yet, taken now: its key code, or 0 for none. */
int shell_keys_next(void);

/* Non-zero while `code` is down and its press has been taken. */
int shell_keys_held(int code);

/* held[code], for every code, set as shell_keys_held(code) says now. */
void shell_keys_held_all(unsigned char held[KEY_MAX]);

/* Non-zero while a press waits or any key is down. */
int shell_keys_any(void);

/* ---- which navigation key acts (key_choice.cpp) */

struct SHELL_KEY_ACT_S {  /* what the navigation chain does in one iteration */
  int key;                /* the key that acts, 0 for none */
  int wait_ms;            /* asleep first for this long (shell_pause), 0 for no wait */
  int until_up;           /* non-zero: it acts once the key is up */
};

/* The chain, first to last: Up, Down, Left, Right, Page Down, Page Up, End,
   Home, P. `press` is the press taken this iteration (0 for none); held[code]
   is non-zero for a key that is down and whose press was taken (a press that
   still waits in the queue is not held). The key that acts is `press` when it
   is in the chain, else the first key of the chain that repeats and is held,
   else none. Up, Down and P act once a press, when they are up; the others
   after a wait, and again in each iteration they are held: Left and Right
   100 ms, Page Down and Page Up 40, End and Home 200. */
SHELL_KEY_ACT_S shell_key_choice(int press, const unsigned char held[KEY_MAX]);

/* ---- asleep while idle (unix_idle.cpp, win_idle.cpp) */

/* Asleep until the window has news (a key, the close button, an exposure),
   a stop signal comes, `*wake` is set, or two seconds have passed; at once
   when a key is down or waits. 0, or -1 when there is no window to wait on. */
int shell_idle_wait(const volatile int *wake);

/* ---- the display connection (unix_x_lost.cpp, win_idle.cpp) */

/* From now on a lost connection to the display ends the run with status
   1 after Xlib's line, at once, whatever thread finds it. */
void shell_watch_x_connection(void);

/* ---- the bottom-left corner (corner.cpp) */

enum { STATUS_SIZE = 96 };

/* Its left edge for a gradient library `shades` wide. */
int shell_corner_left(int shades);

/* The characters of one of its lines then. */
int shell_corner_chars(int shades);

/* Where am I, in at most `chars` characters a line where it can: direction
   and frame as index/count ("-/0" for none) with the playback state and
   the zoom, each in a field as wide for every value the animation holds;
   then the frame entry shown with its size and centre. */
void status_lines(const VIEW_S *v, const BAM_ANIMATION_S *bam, int chars,
                  char lines[STATUS_LINES][STATUS_SIZE]);

/* Top-left of palette entry `index`'s cell in the grid. */
int grid_cell_x(int left, int index);
int grid_cell_y(int index);

/* The corner, whole: status, messages, palette grid (when shown), help. */
void draw_corner(const VIEW_S *v, BITMAP *buffer, const BAM_ANIMATION_S *bam, int shades);

/* ---- the message lines (notes.cpp) */

/* No lines. */
void notes_clear(NOTES_S *n);

/* Each line of `text` at the bottom, older ones up; screen only. */
void notes_add(NOTES_S *n, const char *text);
void notes_printf(NOTES_S *n, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* Message sink (ctx: the NOTES_S): standard output, and the notes. */
void notes_sink(const char *text, void *ctx);

/* The last `chars` characters of text. */
const char *text_tail(const char *text, int chars);

/* A name in at most `chars` characters: when longer, its start, "..." and
   its end, which holds its extension. */
std::string shell_cut_middle(const std::string &name, int chars);

/* ---- playback (play.cpp) */

enum { PLAY_FPS_DEFAULT = 15 };

/* Paused at 15 frames a second. */
void play_init(PLAY_S *p);

/* Milliseconds of a clock that only goes forward. */
int64_t play_clock_ms(void);

/* Count from `frame`, shown at now_ms. */
void play_anchor(PLAY_S *p, int64_t now_ms, int frame);

/* The frame to show at now_ms among count: `frame` itself when paused or
   when there is none; else the anchor's plus the frames the clock passed,
   wrapping. */
int play_frame(const PLAY_S *p, int64_t now_ms, int frame, int count);

/* Play or pause from `frame`, shown at now_ms. */
void play_toggle(PLAY_S *p, int64_t now_ms, int frame);

/* The next rate up (step 1) or down (-1), none past the ends; counted
   from `frame`, shown at now_ms, so that it does not jump. The new rate. */
int play_step_rate(PLAY_S *p, int step, int64_t now_ms, int frame);

/* ---- other animations of the folder (files.cpp) */

/* The names but `current` in the order N (step 1) or B (-1) tries them:
   from the one after (before) `current` on, wrapping. */
std::vector<std::string> shell_switch_order(const std::vector<std::string> &names,
                                      const std::string &current, int step);

/* The opened animation's tree into g (the one there freed), its colours
   and choice into v; *o is left zeroed. */
void shell_take_opened(VIEW_S *v, GLB_S *g, OPENED_S *o);

/* The buffer as start-up draws it: cleared, file line, gradient column and
   row strips, help; and the window's title. */
void draw_start_screen(VIEW_S *v, const GLB_S *g, const char *path);

/* Write the current user file when the choice is not the one it opened
   with, then open the next (step 1) or previous (-1) animation of the
   folder that loads; *path becomes its path. The notes say which one with
   "(n of m)", and how many were skipped with the first and its reason;
   standard output has each skipped file's lines and one naming it. 0 when
   it switched, -1 when the current one stays. */
int switch_animation(VIEW_S *v, GLB_S *g, std::string *path, int step);

#endif
