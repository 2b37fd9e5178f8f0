/*
** view.h -- VIEW_S, what the main routine keeps for the whole run: the
** user's choice and the panels' drawing state (records of the layers'
** folder, lent to the panels and the user file), and the shell's own rest.
*/
#ifndef KAV_VIEW_H
#define KAV_VIEW_H

#include <allegro.h>
#include "layers/layers.h"
#include "layers/panels.h"
#include "msg/msg.h"
#include "shell/layout.h"

/* Playback: while `playing`, the frame shown is the one the clock names,
   counted from `anchor_frame` shown at `anchor_ms` at `fps` frames a second. */
struct PLAY_S {
  int playing;           /* non-zero: the clock moves the frame */
  int fps;               /* one of 1, 2, 5, 10, 15, 20, 30, 60 */
  int64_t anchor_ms;     /* when anchor_frame was the frame shown */
  int anchor_frame;
};

enum { NOTE_SIZE = 1024 };  /* bytes a message line keeps */

/* The message lines of the corner: the last result, newest line last. */
struct NOTES_S {
  char line[NOTE_LINES][NOTE_SIZE];
  int serial;            /* changes with every line, so a change shows */
};

struct VIEW_S {
  CHOICE_S choice;       /* layers, dir, frame, show_pivot: what the user file keeps */
  CHOICE_S opened_choice; /* the choice the animation opened with: its user file's, or
                             the start values when it had none */
  PANELS_S panels;       /* highlight, markers, band sizes and the panels' colours */
  int cur_layer;         /* 1 to 5 */
  int quit;              /* set by Esc; the loop ends after that iteration */
  int redraw;            /* panels must be drawn even without a change */
  int gfx_card;          /* driver for set_gfx_mode */
  PALETTE pal_backup;    /* the animation's own colours */
  int *cmap_idx;         /* number shown for each gradient row */
  int col_help, col_white, col_black;  /* the shell's own drawing colours */
  PLAY_S play;           /* Space, + and - */
  int show_palette;      /* C: the palette grid shows */
  int zoom;              /* Z: screen pixels a frame pixel is wide, 1 to ZOOM_MAX */
  NOTES_S notes;         /* what S, N, B and failed writes said last */
};

/* Initial state: dir 0, frame 0, layer 1, cross shown, panels to draw,
   zoom 2. */
void init_view(VIEW_S *v);

/* The drawing colours, the shell's and the panels', for the depth now set. */
void init_view_colours(VIEW_S *v);

#endif
