/*
** shot.h -- end-to-end support for the corner's tests: the viewer run on an
** animation with keys, and what Esc left (screenshot, user file, output)
** read back; text on the screenshot compared with the built-in font's.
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

/* A key name for viewer_key, "tap:NAME" for a bare viewer_tap, or
   "sleep:MS" for a pause between keys. */
typedef std::vector<std::string> KEYS;

/* Start the viewer on anim as `how` says, press the keys, Esc, read back
   what Esc wrote for the animation then shown (ends_on; "" for anim). */
void shot_run(const std::string &anim, const KEYS &keys, SHOT_S *shot,
              const VIEWER_HOW_S &how = VIEWER_HOW_S(), const std::string &ends_on = "");

/* What the viewer's window shows now, as a 32-bit bitmap (the caller
   destroys it), or null when it could not be read. */
BITMAP *shot_window(void);

/* Non-zero once the window shows `text` at (x, y) in rgb on black, looked
   at again and again for up to timeout_ms. */
int window_shows_text(int x, int y, const std::string &text, int rgb, int timeout_ms = 5000);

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
