/*
** viewer.h -- end-to-end support: a private X server for the whole test
** program, the real kav_colors started in it, keys sent through XTest, and
** waits for what its window shows.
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

/* Wait until the viewer's window on `display` ("" for test_display()) shows
   its first screen, the status line drawn, so that the loop runs: 0, or -1
   after timeout_ms. */
int viewer_wait_window(int timeout_ms = 30000, const std::string &display = "");

/* A key to the window with the keyboard: hold_ms 0 sends a bare press, its
   key-down and key-up in one write to the server, so that no load can part
   them; else the key stays down hold_ms. Back once the server has them. */
void viewer_send(const char *keysym, int hold_ms = 0, const std::string &display = "");

/* viewer_send, then a wait until the window shows anything else than it
   did before (a failure of the test when it does not within timeout_ms). */
void viewer_key(const char *keysym, int hold_ms = 0, const std::string &display = "",
                int timeout_ms = 30000);

/* Non-zero while the viewer's loop is asleep until the window has news. */
int viewer_asleep(pid_t viewer);

/* Wait until the viewer's loop is asleep until the window has news (its
   main thread in the poll of the X connection and the signals): 0, or -1
   after timeout_ms. */
int viewer_wait_asleep(pid_t viewer, int timeout_ms = 30000);

/* Wait until the viewer's loop is seen awake and then asleep, so that its
   sleep has just begun (it wakes by itself every two seconds): 0, or -1
   after timeout_ms. */
int viewer_wait_fallen_asleep(pid_t viewer, int timeout_ms = 30000);

/* Wait for the end: its exit status, or -1000 - signal, or -2000 on timeout
   (the viewer is then killed). *out gets what it printed. */
int viewer_wait(VIEWER_S *v, std::string *out, int timeout_ms = 30000);

/* Non-zero for a pixel of the bottom-left corner (with the shipped library),
   whose contents follow the keys pressed and what came of them. */
int in_corner(int x, int y);

/* Start, wait for the end, no keys. */
int viewer_run(const std::vector<std::string> &args, std::string *out, int with_display = 1);

/* LD_PRELOAD=... for the write-fault shim, the sanitizers' runtime first
   when they are built in. */
std::string fault_shim_preload(void);

#endif
