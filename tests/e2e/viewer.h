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
};

/* The X server's display name (":n"), started on first use; "" if none. */
const char *test_display(void);

/* Start kav_colors with args, in the project folder (the gradient library's
   home). with_display 0 runs it with DISPLAY unset. */
int viewer_start(VIEWER_S *v, const std::vector<std::string> &args, int with_display = 1);

/* Wait until the viewer's window is mapped (0), or -1 after timeout_ms. */
int viewer_wait_window(int timeout_ms = 10000);

/* Hold a key down long enough for the viewer's key poll to see it, and for
   a key that repeats while held, short enough for one step. */
void viewer_key(const char *keysym, int hold_ms = 150);

/* Wait for the end: its exit status, or -1000 - signal, or -2000 on timeout
   (the viewer is then killed). *out gets what it printed. */
int viewer_wait(VIEWER_S *v, std::string *out, int timeout_ms = 20000);

/* Start, wait for the end, no keys. */
int viewer_run(const std::vector<std::string> &args, std::string *out, int with_display = 1);

#endif
