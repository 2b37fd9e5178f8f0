/*
** viewer.h -- end-to-end support: a private X server for the whole test
** program, the real kav_colors started in it, keys sent with xdotool.
*/
#ifndef KAV_TEST_VIEWER_H
#define KAV_TEST_VIEWER_H

#include <string>
#include <vector>
#include <sys/types.h>

struct VIEWER_S {
  pid_t pid;
  std::string out_path;  /* where its standard output goes */
  long max_rss_kb;       /* its peak resident memory, set by viewer_wait */
};

/* How to start it beyond its arguments; the defaults are viewer_start's. */
struct VIEWER_HOW_S {
  std::string cwd;                   /* working directory; "" for test_cwd() */
  std::vector<std::string> wrapper;  /* command that runs it (valgrind and options) */
  int with_display = 1;              /* 0: DISPLAY unset */
  std::string display;               /* DISPLAY instead of the private server's */
  int as_nobody = 0;                 /* when root, run as nobody, so file modes count */
  std::string program;               /* the viewer to start; "" for the one built */
  std::vector<std::string> env;      /* NAME=VALUE set in its environment, NAME removed */
};

/* An Xvfb of 800 x 600 on display n (n < 0: one it picks), once it takes
   clients: its pid, *name its display (":n"); -1 when it would not start. */
pid_t xvfb_start(int n, std::string *name);

/* The X server's display name (":n"), started on first use; "" if none. */
const char *test_display(void);

/* Start kav_colors with args, in test_cwd(). with_display 0 runs it with DISPLAY unset. */
int viewer_start(VIEWER_S *v, const std::vector<std::string> &args, int with_display = 1);

/* Start it as `how` says. */
int viewer_start_how(VIEWER_S *v, const VIEWER_HOW_S &how, const std::vector<std::string> &args);

/* Wait until the viewer's window is mapped (0), or -1 after timeout_ms. */
int viewer_wait_window(int timeout_ms = 10000);

/* Hold a key down long enough for the viewer's key poll to see it, and for
   a key that repeats while held, short enough for one step. */
void viewer_key(const char *keysym, int hold_ms = 150);

/* Hold a key for exactly hold_ms (a slowed viewer needs longer holds). */
void viewer_hold(const char *keysym, int hold_ms);

/* A bare press and release, as `xdotool key` sends it, with no wait after. */
void viewer_tap(const char *keysym);

/* Wait for the end: its exit status, or -1000 - signal, or -2000 on timeout
   (the viewer is then killed). *out gets what it printed. */
int viewer_wait(VIEWER_S *v, std::string *out, int timeout_ms = 20000);

/* Non-zero for a pixel of the bottom-left corner (with the shipped library),
   whose contents follow the keys pressed and what came of them. */
int in_corner(int x, int y);

/* Start, wait for the end, no keys. */
int viewer_run(const std::vector<std::string> &args, std::string *out, int with_display = 1);

/* LD_PRELOAD=... for the write-fault shim, the sanitizers' runtime first
   when they are built in. */
std::string fault_shim_preload(void);

#endif
