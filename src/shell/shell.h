/*
** shell.h -- the viewer's screen and main loop.
*/
#ifndef KAV_SHELL_H
#define KAV_SHELL_H

#include <allegro.h>
#include "shell/view.h"

struct FRAME_VIEW_S {    /* what one iteration's frame view drew */
  BITMAP *frame_bmp;     /* current frame's picture, or null */
  int view_x, view_y;    /* top-left of the doubled frame on the buffer */
};

/* "file = <path>" centred at the top. */
void draw_file_line(BITMAP *buffer, const char *path, int col_white);

/* The ten lines of key help. */
void draw_help_lines(BITMAP *buffer, int col_help);

/* `box` at double size at (x, y) of the buffer, as one stretch_blit of it
   would draw it, when all but its top-left frame_w x frame_h is colour 0. */
void draw_box_doubled(BITMAP *buffer, BITMAP *box, int frame_w, int frame_h, int x, int y);

/* Current frame at double size on the pivot, the cross, the two panels. */
void draw_frame_view(const VIEW_S *v, FRAME_VIEW_S *fv);

/* Black over the frame view's area, one column and one row more. */
void erase_frame_view(const VIEW_S *v, const FRAME_VIEW_S *fv);

/* Wait for the retrace, copy the buffer to the screen, erase the frame area. */
void show_screen(const VIEW_S *v, const FRAME_VIEW_S *fv);

/* Keys and screen updates until Esc (or the window's close button). The
   exit snapshots' result: 0, or -1 when one was not written. */
int main_loop(VIEW_S *v, const char *anim_path);

/* Have the window's close button act as Esc. */
void watch_close_button(void);

#endif
