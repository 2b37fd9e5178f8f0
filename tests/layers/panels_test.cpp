/*
** Colour panels: where the gradient column, markers, strips, highlight
** frame and layer list land on the buffer, and what the analysis plot and
** the preview strip show.
*/
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include <allegro.h>
#include <allegro/internal/aintern.h>  /* FONT_MONO_DATA: the font's glyph bits */
#include <gtest/gtest.h>
#include "layers/panels.h"
#include "library_fixture.h"
#include "support/headless.h"

namespace {

/* The panels' state with what the shell lends them beside it. */
struct PanelState : PANELS_S {
  LAYER_S layers[LAYER_COUNT];
  int cur_layer;
  int *cmap_idx;
};

/* Shade (x, y) of a library of up to 65536 rows, every row its own colour. */
int row_coded_shade(int x, int y) {
  return makecol(x * 4 + 3, y & 255, 64 + (y >> 8));
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream &operator<<(std::ostream &os, const Rgb &c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb rgb_of(int c) { return Rgb{getr(c), getg(c), getb(c)}; }
Rgb at(BITMAP *bmp, int x, int y) { return rgb_of(getpixel(bmp, x, y)); }

const Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, GREEN{0, 255, 0},
    BLUE{0, 0, 255}, YELLOW{255, 255, 0}, CYAN{0, 255, 255}, MAGENTA{255, 0, 255};

/* Pixels of the w x h area at (x, y) that are not black. */
std::vector<Rgb> lit(BITMAP *bmp, int x, int y, int w, int h) {
  std::vector<Rgb> out;
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++)
      if (!(at(bmp, i, j) == BLACK)) out.push_back(at(bmp, i, j));
  return out;
}

/* The built-in font's glyph of `c`, read from Allegro's font data. */
const FONT_GLYPH *glyph_of(int c) {
  if (font->vtable != font_vtable_mono) return nullptr;
  for (const FONT_MONO_DATA *d = (const FONT_MONO_DATA *)font->data; d; d = d->next)
    if (c >= d->begin && c < d->end) return d->glyphs[c - d->begin];
  return nullptr;
}

/* What printing `text` at (x, y) in `colour` over an opaque black
   background leaves in an 800 x 600 picture: each character an 8 x 8 cell,
   its glyph's set bits (rows of bytes, high bit first) in the colour, the
   rest of the cell black. */
void put_text(std::vector<Rgb> *picture, int x, int y, const std::string &text, const Rgb &colour) {
  for (size_t n = 0; n < text.size(); n++) {
    const FONT_GLYPH *g = glyph_of((unsigned char)text[n]);
    ASSERT_NE(g, nullptr) << "no glyph for '" << text[n] << "'";
    ASSERT_EQ(g->w, 8);
    ASSERT_EQ(g->h, 8);
    for (int j = 0; j < 8; j++)
      for (int i = 0; i < 8; i++)
        (*picture)[(y + j) * 800 + x + 8 * (int)n + i] = (g->dat[j] & (0x80 >> i)) ? colour : BLACK;
  }
}

class Panels : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_allegro();
    memset(&v, 0, sizeof v);
    init_layer_table(v.layers);
    v.cur_layer = v.prev_layer = 1;
    v.col_white = makecol(255, 255, 255);
    v.col_black = makecol(0, 0, 0);
    v.col_red = makecol(255, 0, 0);
    v.col_green = makecol(0, 255, 0);
    v.col_blue = makecol(0, 0, 255);
    v.col_yellow = makecol(255, 255, 0);
    v.col_cyan = makecol(0, 255, 255);
    v.col_magenta = makecol(255, 0, 255);
    buffer = create_bitmap(800, 600);
    clear_bitmap(buffer);
    analyse = create_bitmap(256, 256);
    clear_bitmap(analyse);
    preview = create_bitmap(256, 25);
    clear_bitmap(preview);
  }
  void TearDown() override {
    destroy_bitmap(buffer);
    destroy_bitmap(analyse);
    destroy_bitmap(preview);
    if (lib) destroy_bitmap(lib);
  }
  void use_library(BITMAP *l) {
    if (lib) destroy_bitmap(lib);
    lib = l;
  }
  void redraw(void) { redraw_colour_panels(&v, v.layers, v.cur_layer, buffer, lib, analyse, preview); }
  int marker_y(int row) { return panel_marker_y(row, v.row_h, v.row_top); }
  /* non-black pixels in the cells of the two markers of a row */
  size_t marker_pixels(int row) {
    int y = marker_y(row);
    return lit(buffer, 7, y, 8, 8).size() + lit(buffer, lib->w + 17, y, 8, 8).size();
  }

  PanelState v;
  BITMAP *buffer = nullptr, *analyse = nullptr, *preview = nullptr, *lib = nullptr;
};

TEST_F(Panels, GradientColumnAndMarkersForEachLibraryHeight) {
  const struct { int rows, row_h, row_top; int marker_first, marker_last; } cases[] = {
    {1, 600, 0, 297, 297},
    {64, 9, 12, 13, 580},
    {100, 6, 0, 0, 594},
    {600, 1, 0, -2, 596},
    {700, 0, 300, 297, 297},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    clear_bitmap(buffer);
    use_library(make_library(32, c.rows, row_coded_shade));
    draw_gradient_panels(&v, v.layers, buffer, lib);
    EXPECT_EQ(v.row_h, c.row_h);
    EXPECT_EQ(v.row_top, c.row_top);
    EXPECT_EQ(marker_y(0), c.marker_first);
    EXPECT_EQ(marker_y(c.rows - 1), c.marker_last);
    int bottom = c.row_top + c.rows * c.row_h;  /* first row below the column */
    if (c.row_h == 0) {
      EXPECT_TRUE(lit(buffer, 0, 0, 200, 600).empty()) << "a column with no height is drawn";
      continue;
    }
    for (int y = c.row_top; y < bottom; y += 1 + c.row_h / 3) {
      int row = (y - c.row_top) / c.row_h;
      EXPECT_EQ(at(buffer, 15, y), at(lib, 0, row)) << "y " << y;
      EXPECT_EQ(at(buffer, 46, y), at(lib, 31, row)) << "y " << y;
    }
    EXPECT_EQ(at(buffer, 14, c.row_top), BLACK);
    EXPECT_EQ(at(buffer, 47, c.row_top), BLACK);
    if (c.row_top > 0) {
      EXPECT_EQ(at(buffer, 15, c.row_top - 1), BLACK);
    }
    if (bottom < 600) {
      EXPECT_EQ(at(buffer, 15, bottom), BLACK);
    }
  }
  /* 100 rows: row r's markers at y 6r */
  use_library(make_library(32, 100, row_coded_shade));
  draw_gradient_panels(&v, v.layers, buffer, lib);
  for (int r : {0, 1, 37, 99}) EXPECT_EQ(marker_y(r), 6 * r);
}

TEST_F(Panels, RowStripsShowEachLayersRow) {
  use_library(make_library(32, 100, row_coded_shade));
  const int rows[LAYER_COUNT] = {0, 0, 3, 99, 1, 50};
  for (int k = 1; k < LAYER_COUNT; k++) v.layers[k].row = (int16_t)rows[k];
  draw_gradient_panels(&v, v.layers, buffer, lib);
  for (int k = 1; k < LAYER_COUNT; k++) {
    SCOPED_TRACE("layer " + std::to_string(k));
    for (int i = 0; i < 32; i++) {
      for (int y = 20 * k + 9; y <= 20 * k + 17; y++)
        ASSERT_EQ(at(buffer, 200 + i, y), at(lib, i, rows[k])) << "x " << 200 + i << " y " << y;
      EXPECT_EQ(at(buffer, 200 + i, 20 * k + 8), BLACK);
      EXPECT_EQ(at(buffer, 200 + i, 20 * k + 18), BLACK);
    }
    EXPECT_EQ(at(buffer, 199, 20 * k + 9), BLACK);
    EXPECT_EQ(at(buffer, 232, 20 * k + 9), BLACK);
  }
}

/* White outline (98, 20k + 8) - (196, 20k + 18), checked at its corners
   and edge middles, and black just inside. */
void expect_frame(BITMAP *buffer, int k, const Rgb &colour) {
  int top = 20 * k + 8, bottom = 20 * k + 18;
  for (int x : {98, 147, 196})
    for (int y : {top, bottom}) EXPECT_EQ(at(buffer, x, y), colour) << "layer " << k << " x " << x << " y " << y;
  EXPECT_EQ(at(buffer, 98, top + 5), colour) << "layer " << k;
  EXPECT_EQ(at(buffer, 196, top + 5), colour) << "layer " << k;
  EXPECT_EQ(at(buffer, 99, top + 1), BLACK) << "layer " << k;
}

TEST_F(Panels, HighlightMarkersAndStripFollowLayerAndRow) {
  use_library(make_library(32, 100, row_coded_shade));
  v.layers[1].row = 10;
  v.layers[2].row = 30;
  draw_gradient_panels(&v, v.layers, buffer, lib);

  redraw();  /* first iteration */
  EXPECT_EQ(v.prev_layer, 1);
  EXPECT_EQ(v.prev_row, 10);
  expect_frame(buffer, 1, WHITE);
  std::vector<Rgb> marker = lit(buffer, 7, marker_y(10), 8, 8);
  ASSERT_FALSE(marker.empty());
  for (const Rgb &c : marker) EXPECT_EQ(c, WHITE);
  EXPECT_FALSE(lit(buffer, 32 + 17, marker_y(10), 8, 8).empty());

  v.cur_layer = 2;  /* Down */
  redraw();
  expect_frame(buffer, 1, BLACK);
  expect_frame(buffer, 2, WHITE);
  EXPECT_EQ(marker_pixels(10), 0u) << "layer 1's markers are left behind";
  EXPECT_GT(marker_pixels(30), 0u);
  EXPECT_EQ(v.prev_layer, 2);
  EXPECT_EQ(v.prev_row, 30);

  v.layers[2].row = 31;  /* Right */
  redraw();
  /* the cells of rows 30 and 31 overlap; what only row 30's held is clear */
  EXPECT_TRUE(lit(buffer, 7, marker_y(30), 8, marker_y(31) - marker_y(30)).empty());
  EXPECT_TRUE(lit(buffer, 32 + 17, marker_y(30), 8, marker_y(31) - marker_y(30)).empty());
  EXPECT_GT(marker_pixels(31), 0u);
  expect_frame(buffer, 2, WHITE);
  for (int i = 0; i < 32; i++) {
    EXPECT_EQ(at(buffer, 200 + i, 20 * 2 + 13), at(lib, i, 31)) << "layer 2's strip, x " << i;
    EXPECT_EQ(at(buffer, 200 + i, 20 * 1 + 13), at(lib, i, 10)) << "layer 1's strip, x " << i;
  }
}

TEST_F(Panels, AnalysisPointsTakeTheMixedColourOfEqualComponents) {
  const Rgb shades[] = {
    {100, 100, 100}, {200, 200, 50}, {10, 200, 200}, {200, 50, 200}, {30, 60, 90}};
  const struct { int x; std::vector<std::pair<int, Rgb>> points; } want[] = {
    {0, {{155, WHITE}}},
    {51, {{55, YELLOW}, {205, BLUE}}},
    {102, {{245, RED}, {55, CYAN}}},
    {153, {{55, MAGENTA}, {205, GREEN}}},
    {204, {{225, RED}, {195, GREEN}, {165, BLUE}}},
  };
  /* row 0 the five shades, row 1 the same darkened */
  use_library(make_library(5, 2, [&](int x, int y) {
    return makecol(shades[x].r >> y, shades[x].g >> y, shades[x].b >> y);
  }));
  draw_gradient_panels(&v, v.layers, buffer, lib);
  redraw();
  size_t points = 0;
  for (const auto &w : want) {
    for (const auto &p : w.points)
      EXPECT_EQ(at(analyse, w.x, p.first), p.second) << "x " << w.x << " y " << p.first;
    EXPECT_EQ(lit(analyse, w.x, 0, 1, 256).size(), w.points.size()) << "x " << w.x;
    points += w.points.size();
  }
  EXPECT_EQ(lit(analyse, 0, 0, 256, 256).size(), points) << "points outside the five columns";

  v.layers[1].row = 1;
  redraw();
  EXPECT_EQ(at(analyse, 0, 255 - 50), WHITE);
  EXPECT_EQ(at(analyse, 0, 155), BLACK) << "the plot of the previous row stays";
  EXPECT_EQ(at(analyse, 51, 55), BLACK) << "the plot of the previous row stays";
}

TEST_F(Panels, PreviewBarsCoverTheStripInFullColour) {
  use_library(coded_library(32, 8));
  v.layers[1].row = 5;
  draw_gradient_panels(&v, v.layers, buffer, lib);
  clear_to_color(preview, makecol(1, 2, 3));
  redraw();
  /* bar i spans i * 255 / 32 .. (i + 1) * 255 / 32; where two meet, the
     later one shows */
  for (int x = 0; x < 256; x++) {
    int i = 0;
    while (i + 1 < 32 && (i + 1) * 255 / 32 <= x) i++;
    for (int y : {0, 12, 24}) ASSERT_EQ(at(preview, x, y), at(lib, i, 5)) << "x " << x << " y " << y;
  }
  EXPECT_EQ(at(preview, 7, 0), at(lib, 1, 5));
  EXPECT_EQ(at(preview, 6, 0), at(lib, 0, 5));
  EXPECT_EQ(at(preview, 247, 0), at(lib, 31, 5));
  EXPECT_EQ(at(preview, 255, 24), at(lib, 31, 5));
  /* analysis columns of 32 shades: 0, 7, 15, 23 ... 247 */
  for (int x = 0; x < 256; x++) {
    bool shade_column = false;
    for (int i = 0; i < 32; i++) shade_column |= (i * 255 / 32 == x);
    EXPECT_EQ(lit(analyse, x, 0, 1, 256).empty(), !shade_column) << "x " << x;
  }
  EXPECT_FALSE(lit(analyse, 247, 0, 1, 256).empty());
  EXPECT_FALSE(lit(analyse, 15, 0, 1, 256).empty());
}

TEST_F(Panels, LayerListPrintsLabelsInTheirStateAndRowNumbers) {
  use_library(make_library(32, 100, row_coded_shade));
  std::vector<int> cmap_idx(100);
  for (int i = 0; i < 100; i++) cmap_idx[i] = 1000 - 7 * i;
  v.cmap_idx = cmap_idx.data();
  const int rows[LAYER_COUNT] = {0, 0, 12, 99, 5, 70};
  for (int k = 1; k < LAYER_COUNT; k++) v.layers[k].row = (int16_t)rows[k];
  v.layers[2].active = -1;
  v.layers[4].active = 1;  /* any non-zero value counts */
  draw_layer_list(&v, v.layers, v.cmap_idx, buffer, lib);

  /* the five labels at (100, 20k + 10), the numbers at 32 + 206 padded to
     the four cells of 1000, the widest; nothing else drawn */
  std::vector<Rgb> want(800 * 600, BLACK);
  for (int k = 1; k < LAYER_COUNT; k++) {
    char number[16];
    snprintf(number, sizeof number, "%-4d", cmap_idx[rows[k]]);
    EXPECT_EQ(strlen(number), 4u);
    put_text(&want, 100, 20 * k + 10, v.layers[k].name, (k == 2 || k == 4) ? GREEN : RED);
    put_text(&want, 238, 20 * k + 10, number, WHITE);
  }
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++)
      ASSERT_EQ(at(buffer, x, y), want[y * 800 + x]) << "x " << x << " y " << y;

  /* F2 on an active layer: the label turns red in the next list */
  v.layers[2].active = 0;
  draw_layer_list(&v, v.layers, v.cmap_idx, buffer, lib);
  std::vector<Rgb> label = lit(buffer, 100, 50, 96, 8);
  ASSERT_FALSE(label.empty());
  for (const Rgb &c : label) EXPECT_EQ(c, RED);
}

TEST_F(Panels, ShorterNumberLeavesNoDigitOfALongerOne) {
  const struct { const char *what; std::vector<int> cmap_idx; int wide_row, short_row; } cases[] = {
    {"widest in the first row", {12345, 7, 80}, 0, 1},
    {"widest in the last row", {7, 80, 12345}, 2, 0},
  };
  use_library(make_library(32, 3, row_coded_shade));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    clear_bitmap(buffer);
    std::vector<int> cmap_idx = c.cmap_idx;
    v.cmap_idx = cmap_idx.data();
    v.layers[1].row = (int16_t)c.wide_row;
    draw_layer_list(&v, v.layers, v.cmap_idx, buffer, lib);
    EXPECT_FALSE(lit(buffer, 238 + 4 * 8, 30, 8, 8).empty()) << "fifth digit of 12345";
    v.layers[1].row = (int16_t)c.short_row;
    draw_layer_list(&v, v.layers, v.cmap_idx, buffer, lib);
    EXPECT_FALSE(lit(buffer, 238 + 2 * 8, 30, 8, 8).empty()) << "the 7 in the third cell";
    EXPECT_TRUE(lit(buffer, 238, 30, 16, 8).empty());
    EXPECT_TRUE(lit(buffer, 238 + 3 * 8, 30, 16, 8).empty()) << "digits of 12345 left behind";
  }
}

}  // namespace
