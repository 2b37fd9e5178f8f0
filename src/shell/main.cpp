/*
** main.cpp -- kav_colors start-up and shutdown: the library, the command
** line, the animation, the screen, then the main loop; release_glb frees
** everything on every way out.
*/
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <allegro.h>
#include "export/export.h"
#include "layers/panels.h"
#include "msg/msg.h"
#include "os/os.h"
#include "shell/glb.h"
#include "shell/layout.h"
#include "shell/shell.h"

/* Without a display allegro_init fails and any further call would crash;
   the library is then brought up with no system driver, so that the command
   line and the file are still checked, and the screen step fails cleanly.
   Returns non-zero when the real system driver is up. */
static int init_library(char *why, size_t why_size) {
  errno = 0;
  /* allegro_init starts the library's X thread, which wakes from a select()
     of 1 ms in a loop for as long as the program runs, and no setting of the
     library changes that. A thread takes the timer slack of the one that
     starts it: 10 ms of slack lets the kernel gather those wake-ups, for
     that thread alone, since the slack is put back before anything else
     starts (the timer thread of install_timer keeps the loop's pace). */
  long slack = os_coarse_timers_begin();
  int up = allegro_init() == 0;
  os_coarse_timers_end(slack);
  if (up) {
    shell_watch_x_connection();
    install_keyboard();
    shell_keys_watch();
    install_timer();
    shell_retrace_start();
    return -1;
  }
  int cause = errno;  /* the X connection's own failure, when there was one */
  const char *display = getenv("DISPLAY");
  if (!display || !*display)
    snprintf(why, why_size, "no display (DISPLAY is not set)");
  else if (*allegro_error)
    snprintf(why, why_size, "%s", allegro_error);
  else if (cause)
    snprintf(why, why_size, "no connection to the display %s (%s)", display, strerror(cause));
  else
    snprintf(why, why_size, "no connection to the display %s", display);
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    kav_msg("can't initialise the graphics library: %s\n", why);
    exit(1);
  }
  return 0;
}

static void print_help(void) {
  static const char *const text =
    "usage: kav_colors <file.bam> [-fullscreen]\n"
    "       kav_colors --help | -h | --version\n"
    "\n"
    "Shows a BAM animation (plain or BAMC) at double size on an 800 x 600\n"
    "screen and recolours its five colour layers live with gradients of the\n"
    "library pal32.bmp and pal32idx.txt, found in $KAV_GRADIENTS when set,\n"
    "else in the first of data/, <program>/../share/kav_colors, the source\n"
    "tree's data/ and the installed data folder that holds a pal32.bmp.\n"
    "\n"
    "keys:\n"
    "  Page Down / Page Up  next / previous frame (pause playback)\n"
    "  End / Home           next / previous direction\n"
    "  Up / Down            current layer\n"
    "  Left / Right         current layer's gradient row\n"
    "  F1 ... F5            layer on / off\n"
    "  P                    pivot cross shown / hidden\n"
    "  S                    every frame and the pivot image as PCX\n"
    "  Space                play / pause the direction, looping\n"
    "  + / -                faster / slower: 1 2 5 10 15 20 30 60 frames a second\n"
    "  N / B                next / previous animation of the folder\n"
    "  C                    palette grid shown / hidden\n"
    "  Z                    frame view at 2x (the start), 3x, 4x, 1x\n"
    "  Esc                  screenshot, frame, user file; quit\n";
  fputs(text, stdout);
}

/* The status of a run that only prints `what` (errno cleared before it):
   0 once it is out, else 1 after a line on standard error. */
static int told(const char *what) {
  if (fflush(stdout) == 0 && !ferror(stdout)) return 0;
  fprintf(stderr, "can't write %s : %s\n", what, strerror(errno ? errno : EIO));
  return 1;
}

static void open_screen(VIEW_S *v, int argc, char **argv) {
  if (argc == 3 && strcasecmp(argv[2], "-fullscreen") == 0)
    v->gfx_card = GFX_AUTODETECT_FULLSCREEN;
  set_color_depth(32);
  if (set_gfx_mode(v->gfx_card, BUFFER_W, BUFFER_H, 0, 0) < 0) {
    set_color_depth(24);
    if (set_gfx_mode(v->gfx_card, BUFFER_W, BUFFER_H, 0, 0) < 0) {
      kav_msg("can't initialise screen mode %i*%i 32 or 24 bpp\nallegro_error = %s\n",
             BUFFER_W, BUFFER_H, allegro_error);
      exit(1);
    }
  }
}

/* The frame view's bitmap and the two panel bitmaps; the panels start black
   so that an Esc held at start shows no leftover memory. */
static void create_work_bitmaps(VIEW_S *v) {
  const struct { BITMAP **bmp; int w, h; const char *name; } work[] = {
    {&glb.curr_bmp, glb.bam->anim->w, glb.bam->anim->h, "glb.curr_bmp"},
    {&glb.cmap_analyse, PANEL_ANALYSE_W, PANEL_ANALYSE_H, "glb.cmap_analyse"},
    {&glb.cmap_prev, PANEL_PREVIEW_W, PANEL_PREVIEW_H, "glb.cmap_prev"},
  };
  for (const auto &b : work) {
    *b.bmp = bam_create_bitmap(get_color_depth(), b.w, b.h);
    if (!*b.bmp) {
      free(v->cmap_idx);
      kav_msg("can't create %s bitmap\n", b.name);
      exit(1);
    }
  }
  clear_bitmap(glb.cmap_analyse);
  clear_bitmap(glb.cmap_prev);
}

int main(int argc, char **argv) {
  static VIEW_S view;
  char why[ALLEGRO_ERROR_SIZE + 64] = "";
  os_program_start(&argc, &argv);

  /* a log of the run follows it line by line */
  setvbuf(stdout, NULL, _IOLBF, 0);
  memset(&glb, 0, sizeof(glb));
  init_view(&view);
  int system_up = init_library(why, sizeof(why));
  atexit(release_glb);

  if (argc != 2 && argc != 3) {
    errno = 0;
    kav_msg("syntaxe : kav_colors <file.bam> [-fullscreen]\n");
    exit(told("the usage line"));
  }
  /* these two are taken for themselves, not for a file of that name */
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    errno = 0;
    print_help();
    exit(told("the help"));
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    errno = 0;
    printf("kav_colors %s\n", KAV_VERSION);
    exit(told("the version"));
  }
  OPENED_S opened;
  if (opened_load(argv[1], OPENED_USER_FILE, &opened) != 0) exit(1);
  shell_take_opened(&view, &glb, &opened);

  if (!system_up) {
    kav_msg("can't initialise the graphics library: %s\n", why);
    exit(1);
  }
  open_screen(&view, argc, argv);
  watch_close_button();
  init_view_colours(&view);
  glb.buffer = create_bitmap(BUFFER_W, BUFFER_H);
  if (!glb.buffer) {
    kav_msg("can't create a BITMAP for screen buffer (%i * %i pixels)\n", BUFFER_W, BUFFER_H);
    exit(1);
  }
  clear_bitmap(glb.buffer);
  if (layers_load_gradient_folder(layers_gradient_dir(NULL, NULL), &glb.pal32, &view.cmap_idx,
                                  view.choice.layers) != 0)
    exit(1);
  create_work_bitmaps(&view);
  draw_start_screen(&view, &glb, argv[1]);

  view.opened_choice = view.choice;
  /* from here every message shows in the corner too */
  msg_set_sink(notes_sink, &view.notes);
  /* an exit write not made ends the run with 1; a failed S, already told, does not */
  int saved = main_loop(&view, argv[1]);
  free(view.cmap_idx);
  if (saved == SHELL_NO_CANVAS) return 255;  /* S had no canvas: its line is out */
  return saved == 0 ? 0 : 1;
}
END_OF_MAIN()
