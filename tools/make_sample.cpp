/*
** make_sample.cpp -- draws the bundled sample animation: a small walking
** figure in the five colour families (hair, skin, three cloths), four
** directions of eight frames, run-length encoded, feet on the pivot.
**   make_sample OUT.bam OUT_BAMC.bam
*/
#define _USE_MATH_DEFINES  /* M_PI, where the C library keeps it out of standard C++ */
#include <math.h>
#include <stdio.h>
#include <string.h>
#include "bam_write.h"

enum { FRAME_W = 32, FRAME_H = 56, CENTRE_X = 16, CENTRE_Y = 54,
       DIRS = 4, FRAMES = 8 };

/* Palette: 0 transparent green, 1 outline black, five ramps of 32, a few
   fixed colours. Each ramp runs from black through the hue to white. */
enum { CLEAR = 0, OUTLINE = 1, HAIR = 2, SKIN = 34, CLOTH1 = 66, CLOTH2 = 98,
       CLOTH3 = 130, EYE = 162, SHOE = 163, SHOE_LIGHT = 164 };

static const int ramp_hues[5][3] = {
  {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}};

static void make_palette(BAMW_S *b) {
  for (int i = 0; i < 256; i++) b->pal[i][0] = b->pal[i][1] = b->pal[i][2] = 128;
  b->pal[CLEAR][0] = 0; b->pal[CLEAR][1] = 255; b->pal[CLEAR][2] = 0;
  b->pal[OUTLINE][0] = b->pal[OUTLINE][1] = b->pal[OUTLINE][2] = 0;
  for (int f = 0; f < 5; f++)
    for (int k = 0; k < 32; k++) {
      int level = (k + 1) * 510 / 33;  /* 15 .. 495 along black - hue - white */
      for (int c = 0; c < 3; c++) {
        int v = level <= 255 ? (ramp_hues[f][c] ? level : 0)
                             : (ramp_hues[f][c] ? 255 : level - 255);
        b->pal[HAIR + 32 * f + k][c] = (uint8_t)v;
      }
    }
  const uint8_t fixed[3][3] = {{40, 30, 60}, {90, 60, 30}, {130, 95, 55}};
  for (int i = 0; i < 3; i++) memcpy(b->pal[EYE + i], fixed[i], 3);
}

struct CANVAS_S {
  uint8_t px[FRAME_H][FRAME_W];
};

static void put(CANVAS_S *c, int x, int y, int index) {
  if (x >= 0 && x < FRAME_W && y >= 0 && y < FRAME_H) c->px[y][x] = (uint8_t)index;
}

/* A shaded ellipse or box of one ramp, lit from the upper left. */
static void shape(CANVAS_S *c, int ramp, double cx, double cy, double rx, double ry, int box) {
  for (int y = (int)floor(cy - ry); y <= (int)ceil(cy + ry); y++)
    for (int x = (int)floor(cx - rx); x <= (int)ceil(cx + rx); x++) {
      double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (box ? (fabs(dx) > 1 || fabs(dy) > 1) : dx * dx + dy * dy > 1) continue;
      double light = 0.55 - 0.35 * dx - 0.15 * dy;
      int k = (int)lround(light * 31);
      put(c, x, y, ramp + (k < 2 ? 2 : k > 29 ? 29 : k));
    }
}

static void outline(CANVAS_S *c) {
  CANVAS_S copy = *c;
  for (int y = 0; y < FRAME_H; y++)
    for (int x = 0; x < FRAME_W; x++) {
      if (copy.px[y][x] != CLEAR) continue;
      int near_figure = 0;
      for (int d = 0; d < 4; d++) {
        int nx = x + (d == 0) - (d == 1), ny = y + (d == 2) - (d == 3);
        if (nx >= 0 && nx < FRAME_W && ny >= 0 && ny < FRAME_H &&
            copy.px[ny][nx] != CLEAR && copy.px[ny][nx] != OUTLINE)
          near_figure = 1;
      }
      if (near_figure) c->px[y][x] = OUTLINE;
    }
}

/* dir 0 faces the viewer, 1 walks left, 2 shows the back, 3 walks right. */
static void draw_figure(CANVAS_S *c, int dir, int frame) {
  memset(c->px, CLEAR, sizeof c->px);
  double phase = 2 * M_PI * frame / FRAMES;
  double swing = sin(phase), bob = fabs(cos(phase));
  double top = 4 + bob;
  int side = dir == 1 || dir == 3;
  double facing = dir == 1 ? -1 : 1;
  double body_rx = side ? 4.5 : 6.5;

  /* legs and shoes */
  for (int leg = -1; leg <= 1; leg += 2) {
    double stride = side ? leg * swing * 4 * facing : 0;
    double lift = side ? 0 : (leg * swing > 0 ? 2 * leg * swing : 0);
    double lx = CENTRE_X + (side ? stride : leg * 3);
    shape(c, CLOTH2, lx, top + 38 - lift / 2, 2.5, 8 - lift / 2, 1);
    for (int x = -3; x <= 3; x++)
      for (int y = 0; y < 3; y++)
        put(c, (int)lround(lx + x + (side ? facing : 0)), CENTRE_Y - 2 + y - (int)lift,
            y == 0 ? SHOE_LIGHT : SHOE);
  }
  /* cape behind the body when seen from the back or the side */
  if (dir == 2) shape(c, CLOTH3, CENTRE_X, top + 22, 8, 11, 0);
  if (side) shape(c, CLOTH3, CENTRE_X - 4 * facing, top + 22, 3, 10, 0);
  /* body, belt */
  shape(c, CLOTH1, CENTRE_X, top + 21, body_rx, 9, 0);
  shape(c, CLOTH3, CENTRE_X, top + 29, body_rx, 1.5, 1);
  /* arms with hands */
  for (int arm = -1; arm <= 1; arm += 2) {
    if (side && arm < 0) continue;
    double ax = CENTRE_X + (side ? swing * 3 * facing : arm * (body_rx + 1.5));
    double ay = top + 21 + (side ? 0 : arm * swing * 1.5);
    shape(c, CLOTH1, ax, ay, 1.8, 6, 0);
    shape(c, SKIN, ax, ay + 6.5, 1.8, 1.8, 0);
  }
  /* head: face, then hair over it */
  shape(c, SKIN, CENTRE_X + (side ? facing : 0), top + 7, 5.5, 6, 0);
  if (dir == 0) {
    shape(c, HAIR, CENTRE_X, top + 3, 6, 3.5, 0);
    put(c, CENTRE_X - 2, (int)(top + 7), EYE);
    put(c, CENTRE_X + 2, (int)(top + 7), EYE);
  } else if (dir == 2) {
    shape(c, HAIR, CENTRE_X, top + 6, 6, 6.5, 0);
  } else {
    shape(c, HAIR, CENTRE_X - 1.5 * facing, top + 4.5, 5.5, 4.5, 0);
    put(c, (int)lround(CENTRE_X + 3.5 * facing), (int)(top + 7), EYE);
  }
  outline(c);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_sample OUT.bam OUT_BAMC.bam\n");
    return 2;
  }
  BAMW_S b = bamw_new();
  make_palette(&b);
  b.marker = CLEAR;
  for (int d = 0; d < DIRS; d++) {
    std::vector<int> cycle;
    for (int f = 0; f < FRAMES; f++) {
      CANVAS_S c;
      draw_figure(&c, d, f);
      BYTES px(&c.px[0][0], &c.px[0][0] + FRAME_W * FRAME_H);
      cycle.push_back(bamw_add_entry(&b, FRAME_W, FRAME_H, CENTRE_X, CENTRE_Y, px, 0));
    }
    bamw_add_cycle(&b, cycle);
  }
  BYTES plain = bamw_build(b);
  BYTES packed = bamw_compress(plain);
  for (int i = 0; i < 2; i++) {
    const BYTES &bytes = i ? packed : plain;
    FILE *f = fopen(argv[1 + i], "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
      fprintf(stderr, "make_sample: can't write %s\n", argv[1 + i]);
      return 1;
    }
  }
  return 0;
}
