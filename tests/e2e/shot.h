/*
** shot.h -- end-to-end support: the viewer run on an animation with keys,
** each waited for on its window, and what Esc left (screenshot, user file,
** output) read back; text on a screenshot or the window read with the
** built-in font.
*/
#ifndef KAV_TEST_SHOT_H
#define KAV_TEST_SHOT_H

#include <string>
#include <vector>
#include <allegro.h>
#include "e2e/viewer.h"

struct SHOT_S {
  BITMAP *bmp = nullptr;       /* the Esc screenshot, 800 x 600 */
  std::vector<uint8_t> user;   /* the user file after Esc */
  std::string out;             /* standard output */
  int status = -1;
  ~SHOT_S() {
    if (bmp) destroy_bitmap(bmp);
  }
};

/* The keys of a run, each one of:
     "NAME"        a bare press, then a wait until the window shows its effect
     "send:NAME"   a bare press whose effect the window does not show
     "hold:NAME"   the key held down 150 ms, then a wait for its effect
     "asleep"      a wait until the loop sleeps until the window has news
     "moved"       a wait until the frame the status line names is another
     "shows:TEXT"  a wait until the status line holds TEXT */
typedef std::vector<std::string> KEYS;

/* One entry of KEYS, to the viewer v. */
void shot_key(const VIEWER_S &v, const std::string &key);

/* Start the viewer on anim as `how` says, press the keys, Esc, read back
   what Esc wrote for the animation then shown (ends_on; "" for anim). */
void shot_run(const std::string &anim, const KEYS &keys, SHOT_S *shot,
              const VIEWER_HOW_S &how = VIEWER_HOW_S(), const std::string &ends_on = "");

/* The viewer's window on `display` ("" for test_display()) as the grab
   helper gives it, a binary PPM; "" when none shows. */
std::string window_pixels(const std::string &display = "");

/* What the viewer's window shows now, as a 32-bit bitmap (the caller
   destroys it), or null when it could not be read. */
BITMAP *shot_window(const std::string &display = "");

/* Non-zero once the window shows `text` at (x, y) in rgb on black, looked
   at again and again for up to timeout_ms. */
int window_shows_text(int x, int y, const std::string &text, int rgb, int timeout_ms = 30000);

/* The first status line the window shows now, from its "dir " to the
   corner's right edge ("?" for a cell that is no character); "" when the
   window shows none. */
std::string window_status(const std::string &display = "");

/* Non-zero once the status line holds `text`, looked at for up to timeout_ms. */
int window_status_holds(const std::string &text, int timeout_ms = 30000);

/* The frame a status line names, -1 when it names none. */
int status_frame(const std::string &status);

/* The `chars` characters of the built-in font in rgb on black that the
   screenshot shows from (x, y); "?" for a cell that is none of them. */
std::string text_at(BITMAP *bmp, int x, int y, int chars, int rgb);

/* 0xRRGGBB of a screenshot pixel. */
int shot_rgb(BITMAP *bmp, int x, int y);

/* Non-zero when the screenshot shows exactly `text` at (x, y) as the
   built-in font prints it in rgb on black. */
int shows_text(BITMAP *bmp, int x, int y, const std::string &text, int rgb);

/* The screen colour of a 6-bit palette entry. */
int screen_of_6bit(int r, int g, int b);

/* Signed 32-bit little-endian field of the user file. */
int user_field(const std::vector<uint8_t> &user, int at);

const int SHOT_WHITE = 0xffffff, SHOT_YELLOW = 0xffff00, SHOT_BLACK = 0;

#endif
