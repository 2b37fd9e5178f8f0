/*
** shot.cpp -- the viewer run with keys, and its Esc screenshot read back.
*/
#include <unistd.h>
#include <gtest/gtest.h>
#include "e2e/shot.h"
#include "support/headless.h"

void shot_run(const std::string &anim, const KEYS &keys, SHOT_S *shot, const VIEWER_HOW_S &how,
              const std::string &ends_on) {
  headless_allegro();
  VIEWER_S v;
  ASSERT_EQ(viewer_start_how(&v, how, {anim}), 0);
  ASSERT_EQ(viewer_wait_window(), 0);
  for (const std::string &k : keys) {
    if (k.rfind("sleep:", 0) == 0) usleep(1000 * atoi(k.c_str() + 6));
    else if (k.rfind("tap:", 0) == 0) viewer_tap(k.c_str() + 4);
    else viewer_key(k.c_str());
  }
  viewer_key("Escape");
  shot->status = viewer_wait(&v, &shot->out);
  ASSERT_EQ(shot->status, 0) << shot->out;
  std::string last = ends_on.empty() ? anim : ends_on;
  std::string base = last.substr(0, last.size() - 4);
  if (!how.cwd.empty() && last[0] != '/') base = how.cwd + "/" + base;
  shot->bmp = load_picture(base + "_screen.pcx", NULL);
  ASSERT_NE(shot->bmp, nullptr);
  ASSERT_EQ(shot->bmp->w, 800);
  shot->user = read_bytes(base + "_user.bin");
}

int shot_rgb(BITMAP *bmp, int x, int y) {
  int c = getpixel(bmp, x, y);
  return (getr(c) << 16) | (getg(c) << 8) | getb(c);
}

int shows_text(BITMAP *bmp, int x, int y, const std::string &text, int rgb) {
  int w = 8 * (int)text.size();
  BITMAP *want = create_bitmap_ex(32, w > 0 ? w : 1, 8);
  textout_ex(want, font, text.c_str(), 0, 0, makecol32(rgb >> 16, (rgb >> 8) & 255, rgb & 255),
             makecol32(0, 0, 0));
  int same = -1;
  for (int j = 0; j < 8 && same; j++)
    for (int i = 0; i < w && same; i++) {
      if (x + i < 0 || x + i >= bmp->w) continue;  /* a long line runs off the screen */
      int c = getpixel(want, i, j);
      if (shot_rgb(bmp, x + i, y + j) != ((getr32(c) << 16) | (getg32(c) << 8) | getb32(c)))
        same = 0;
    }
  destroy_bitmap(want);
  return same;
}

int screen_of_6bit(int r, int g, int b) {
  return (_rgb_scale_6[r] << 16) | (_rgb_scale_6[g] << 8) | _rgb_scale_6[b];
}

int user_field(const std::vector<uint8_t> &u, int at) {
  if (u.size() < (size_t)at + 4) return -12345;
  return (int)(u[at] | (u[at + 1] << 8) | (u[at + 2] << 16) | ((uint32_t)u[at + 3] << 24));
}

BITMAP *shot_window(void) {
  std::string cmd = std::string("DISPLAY=") + test_display() + " " KAV_GRAB_WINDOW;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return nullptr;
  std::string ppm;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) ppm.append(buf, n);
  if (pclose(p) != 0) return nullptr;
  int w = 0, h = 0, max = 0, at = 0;
  if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &at) != 3 || max != 255 || w <= 0 ||
      h <= 0 || ppm.size() != (size_t)at + 1 + 3 * (size_t)w * h)
    return nullptr;
  BITMAP *bmp = create_bitmap_ex(32, w, h);
  const unsigned char *px = (const unsigned char *)ppm.data() + at + 1;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++, px += 3) putpixel(bmp, x, y, makecol32(px[0], px[1], px[2]));
  return bmp;
}

int window_shows_text(int x, int y, const std::string &text, int rgb, int timeout_ms) {
  for (int waited = 0;; waited += 100) {
    BITMAP *now = shot_window();
    int shown = now && shows_text(now, x, y, text, rgb);
    if (now) destroy_bitmap(now);
    if (shown || waited >= timeout_ms) return shown;
    usleep(100 * 1000);
  }
}
