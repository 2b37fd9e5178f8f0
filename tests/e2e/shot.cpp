/*
** shot.cpp -- the viewer run with keys, and its Esc screenshot read back;
** the window read while it runs.
*/
#include <stdio.h>
#include <stdlib.h>
#include <gtest/gtest.h>
#include "e2e/shot.h"
#include "shell/layout.h"
#include "support/headless.h"
#include "support/process.h"

// Exact words are tried first, then prefixes, and whatever is left is taken as a key name for
// viewer_key. Failed waits are EXPECTs, so the remaining entries are still sent and shot_run still
// gets to Esc.
void shot_key(const VIEWER_S &v, const std::string &k) {
  if (k == "moved") {
    // The frame to leave is read when this entry runs, so an advance made earlier does not count.
    // When no frame can be read here, from is -1 and the first readable frame ends the wait.
    int from = status_frame(window_status());
    EXPECT_TRUE(wait_until([&] {
      int now = status_frame(window_status());
      return now >= 0 && now != from;
    }, 30000)) << "the frame stayed at " << from;
  } else if (k == "asleep") {
    EXPECT_EQ(viewer_wait_asleep(v.pid), 0) << "the loop never fell asleep";
  } else if (k.rfind("shows:", 0) == 0) {
    EXPECT_TRUE(window_status_holds(k.substr(6))) << window_status();
  } else if (k.rfind("send:", 0) == 0) {
    viewer_send(k.c_str() + 5);
  } else if (k.rfind("hold:", 0) == 0) {
    viewer_key(k.c_str() + 5, 150);
  } else {
    viewer_key(k.c_str());
  }
}

void shot_run(const std::string &anim, const KEYS &keys, SHOT_S *shot, const VIEWER_HOW_S &how,
              const std::string &ends_on) {
  headless_allegro();
  VIEWER_S v;
  // A failed ASSERT returns from this function only. The caller goes on with shot->bmp still null
  // and has to check it.
  ASSERT_EQ(viewer_start_how(&v, how, {anim}), 0);
  ASSERT_EQ(viewer_wait_window(), 0);
  for (const std::string &k : keys) shot_key(v, k);
  viewer_send("Escape");
  // The end of the process comes before the reads below, as the screenshot and the user file are
  // what the viewer leaves on Esc.
  shot->status = viewer_wait(&v, &shot->out);
  ASSERT_EQ(shot->status, 0) << shot->out;
  std::string last = ends_on.empty() ? anim : ends_on;
  // Cuts a four-character extension, so "walk.bam" leads to "walk_screen.pcx" and "walk_user.bin".
  // The name must have at least four characters.
  std::string base = last.substr(0, last.size() - 4);
  // A relative name was resolved by the viewer in its own working directory, which this process
  // does not share.
  if (!how.cwd.empty() && last[0] != '/') base = how.cwd + "/" + base;
  shot->bmp = load_picture(base + "_screen.pcx", NULL);
  ASSERT_NE(shot->bmp, nullptr);
  ASSERT_EQ(shot->bmp->w, 800);
  shot->user = read_bytes(base + "_user.bin");
}

int shot_rgb(BITMAP *bmp, int x, int y) {
  // getr, getg and getb decode by Allegro's current colour depth, so the bitmap has to be in that
  // format.
  int c = getpixel(bmp, x, y);
  return (getr(c) << 16) | (getg(c) << 8) | getb(c);
}

/* Text as the built-in font prints it in rgb on black, 32-bit. */
static BITMAP *printed(const std::string &text, int rgb) {
  int w = 8 * (int)text.size();
  // An empty text still gets a bitmap one pixel wide; its comparison then covers no columns and
  // succeeds.
  BITMAP *b = create_bitmap_ex(32, w > 0 ? w : 1, 8);
  clear_to_color(b, makecol32(0, 0, 0));
  textout_ex(b, font, text.c_str(), 0, 0, makecol32(rgb >> 16, (rgb >> 8) & 255, rgb & 255),
             makecol32(0, 0, 0));
  return b;
}

/* Non-zero when `want`'s columns [from, from + w) are what bmp shows at (x, y). */
static int same_cells(BITMAP *bmp, int x, int y, BITMAP *want, int from, int w) {
  for (int j = 0; j < 8; j++)
    for (int i = 0; i < w; i++) {
      // Pixels off the bitmap are skipped, not counted as different, so only the visible part of a
      // text is compared.
      if (x + i < 0 || x + i >= bmp->w || y + j < 0 || y + j >= bmp->h) continue;  /* a long line runs off the screen */
      int c = getpixel(want, from + i, j);
      if (shot_rgb(bmp, x + i, y + j) != ((getr32(c) << 16) | (getg32(c) << 8) | getb32(c))) return 0;
    }
  return -1;
}

int shows_text(BITMAP *bmp, int x, int y, const std::string &text, int rgb) {
  BITMAP *want = printed(text, rgb);
  int same = same_cells(bmp, x, y, want, 0, 8 * (int)text.size());
  destroy_bitmap(want);
  return same;
}

std::string text_at(BITMAP *bmp, int x, int y, int chars, int rgb) {
  std::string all;
  // The 95 printable characters in one strip: character g fills columns 8 * g to 8 * g + 7, so
  // 'A', at index 33, starts at column 264.
  for (int c = ' '; c <= '~'; c++) all += (char)c;
  BITMAP *glyphs = printed(all, rgb);
  std::string text;
  for (int k = 0; k < chars; k++) {
    char seen = '?';
    for (size_t g = 0; g < all.size() && seen == '?'; g++)
      if (same_cells(bmp, x + 8 * k, y, glyphs, 8 * (int)g, 8)) seen = all[g];
    text += seen;
  }
  destroy_bitmap(glyphs);
  return text;
}

int screen_of_6bit(int r, int g, int b) {
  // The table has 64 entries, so each component must be 0..63; callers shift 8-bit values right by
  // two first.
  return (_rgb_scale_6[r] << 16) | (_rgb_scale_6[g] << 8) | _rgb_scale_6[b];
}

int user_field(const std::vector<uint8_t> &u, int at) {
  // A file too short for the field gives a value that tests do not expect, instead of a read past
  // the end. The field at 38 needs 42 bytes.
  if (u.size() < (size_t)at + 4) return -12345;
  return (int)test_le32(u, (size_t)at);
}

std::string window_pixels(const std::string &display) {
  std::string cmd = "DISPLAY=" + (display.empty() ? std::string(test_display()) : display) +
                    " " KAV_GRAB_WINDOW " 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string ppm;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) ppm.append(buf, n);
  // Output counts only when the helper exits with 0, so a grab that broke off halfway is dropped.
  return pclose(p) == 0 ? ppm : "";
}

BITMAP *shot_window(const std::string &display) {
  std::string ppm = window_pixels(display);
  int w = 0, h = 0, max = 0, at = 0;
  // %n stores the header's length without adding to sscanf's count, hence 3. One whitespace byte
  // follows the header: "P6 800 600 255" gives at = 14, and the whole must be 15 + 1440000 bytes.
  if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &at) != 3 || max != 255 || w <= 0 ||
      h <= 0 || ppm.size() != (size_t)at + 1 + 3 * (size_t)w * h)
    return nullptr;
  headless_allegro();
  BITMAP *bmp = create_bitmap_ex(32, w, h);
  const unsigned char *px = (const unsigned char *)ppm.data() + at + 1;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++, px += 3) putpixel(bmp, x, y, makecol32(px[0], px[1], px[2]));
  return bmp;
}

int window_shows_text(int x, int y, const std::string &text, int rgb, int timeout_ms) {
  // Each try grabs the window afresh, and a failed grab only means another try.
  return wait_until([&] {
    BITMAP *now = shot_window();
    int shown = now && shows_text(now, x, y, text, rgb);
    if (now) destroy_bitmap(now);
    return shown != 0;
  }, timeout_ms);
}

std::string window_status(const std::string &display) {
  BITMAP *now = shot_window(display);
  if (!now) return "";
  /* the corner starts further right when the library is wider */
  std::string line;
  // Tries each pixel column, as the line's start is not fixed to the 8-pixel grid; 32 is the width
  // of "dir ".
  for (int x = CORNER_LEFT; x + 32 <= CORNER_RIGHT + 1 && line.empty(); x++)
    if (shows_text(now, x, STATUS_Y, "dir ", SHOT_WHITE))
      line = text_at(now, x, STATUS_Y, (CORNER_RIGHT + 1 - x) / 8, SHOT_WHITE);
  destroy_bitmap(now);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

int window_status_holds(const std::string &text, int timeout_ms) {
  return wait_until([&] { return window_status().find(text) != std::string::npos; }, timeout_ms);
}

int status_frame(const std::string &status) {
  size_t at = status.find("frame ");
  if (at == std::string::npos) return -1;
  char *end = nullptr;
  long frame = strtol(status.c_str() + at + 6, &end, 10);
  // The number must end at a slash: "frame 3/12" gives 3, while "frame 3" gives -1.
  return end && *end == '/' ? (int)frame : -1;
}
