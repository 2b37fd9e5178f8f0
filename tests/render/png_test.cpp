/*
** kav_render's PNG: images made by render_encode_png and by the program,
** read back by libpng and checked pixel by pixel (colour and alpha) against
** the indexes and palette they were made from, or against the PCX that
** Allegro writes of the same frame; the palette, tRNS and bits a pixel as
** short as the image allows, and no larger than libpng's own file.
*/
#include <math.h>
#include <stdlib.h>
#include <zlib.h>
#include "bam/bam.h"
#include "render_support.h"
#include "render/render.h"

namespace {

/* A PNG as libpng's own reader takes it, chunk CRCs checked to the end:
   the header's bits a pixel, PLTE and tRNS as stored, each pixel's index. */
struct INDEXED_S {
  int ok = 0, w = 0, h = 0, depth = 0, colour_type = -1;
  std::vector<png_color> plte;
  std::vector<uint8_t> trns;
  std::vector<uint8_t> index;  /* w * h, row by row */
};

struct READ_AT_S {
  const std::vector<uint8_t> *bytes;
  size_t at;
};

void read_from(png_structp png, png_bytep data, png_size_t n) {
  READ_AT_S *r = (READ_AT_S *)png_get_io_ptr(png);
  if (r->at + n > r->bytes->size()) png_error(png, "past the end");
  memcpy(data, r->bytes->data() + r->at, n);
  r->at += n;
}

INDEXED_S read_indexed(const std::vector<uint8_t> &bytes) {
  INDEXED_S out;
  READ_AT_S at = {&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, NULL);
    out.ok = 0;
    return out;
  }
  png_set_read_fn(png, &at, read_from);
  png_read_info(png, info);
  out.w = (int)png_get_image_width(png, info);
  out.h = (int)png_get_image_height(png, info);
  out.depth = png_get_bit_depth(png, info);
  out.colour_type = png_get_color_type(png, info);
  png_colorp plte = NULL;
  int n = 0;
  if (png_get_PLTE(png, info, &plte, &n)) out.plte.assign(plte, plte + n);
  png_bytep trns = NULL;
  int t = 0;
  if (png_get_tRNS(png, info, &trns, &t, NULL)) out.trns.assign(trns, trns + t);
  png_set_packing(png);  /* a byte a pixel */
  out.index.resize((size_t)out.w * out.h);
  for (int y = 0; y < out.h; y++) rows.push_back(&out.index[(size_t)y * out.w]);
  png_read_image(png, rows.data());
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, NULL);
  out.ok = 1;
  return out;
}

/* Rows of a PNG (one IDAT, 8 bits a pixel) stored through a filter. */
int filtered_rows(const std::vector<uint8_t> &bytes) {
  size_t at = 8;
  std::vector<uint8_t> data;
  int w = 0, h = 0;
  while (at + 12 <= bytes.size()) {
    uint32_t n = (uint32_t)bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    std::string type(bytes.begin() + (long)at + 4, bytes.begin() + (long)at + 8);
    const uint8_t *body = &bytes[at + 8];
    if (type == "IHDR") w = body[0] << 24 | body[1] << 16 | body[2] << 8 | body[3],
                        h = body[4] << 24 | body[5] << 16 | body[6] << 8 | body[7];
    if (type == "IDAT") data.assign(body, body + n);
    at += 12 + n;
  }
  std::vector<uint8_t> raw((size_t)(w + 1) * h);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, data.data(), data.size()) != Z_OK) return -1;
  int rows = 0;
  for (int y = 0; y < h; y++) rows += raw[(size_t)y * (w + 1)] != 0;
  return rows;
}

/* The same bytes through libpng's simplified reader: RGBA, as every viewer shows them. */
PNG_S rgba_from(const std::vector<uint8_t> &bytes) { return read_png_rgba("", &bytes); }

/* libpng's own PNG of the image with the palette `entries` long and that
   tRNS, 8 bits a pixel, at zlib level 9 with `strategy`, through `filters`. */
std::vector<uint8_t> libpng_file(BITMAP *bmp, const RGB *pal, int entries,
                                 const std::vector<uint8_t> &trns, int filters, int strategy) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, [](png_structp p, png_bytep d, png_size_t n) {
    std::vector<uint8_t> *o = (std::vector<uint8_t> *)png_get_io_ptr(p);
    o->insert(o->end(), d, d + n);
  }, NULL);
  png_set_compression_level(png, 9);
  png_set_compression_strategy(png, strategy);
  png_set_compression_buffer_size(png, 1 << 20);  /* one IDAT, as the encoder writes */
  png_set_filter(png, 0, filters);
  png_set_IHDR(png, info, bmp->w, bmp->h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < entries; i++)
    colours[i] = {(png_byte)_rgb_scale_6[pal[i].r], (png_byte)_rgb_scale_6[pal[i].g],
                  (png_byte)_rgb_scale_6[pal[i].b]};
  png_set_PLTE(png, info, colours, entries);
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), (int)trns.size(), NULL);
  png_write_info(png, info);
  for (int y = 0; y < bmp->h; y++) png_write_row(png, bmp->line[y]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

enum { FLAT, NOISE, RAMP, STRIPES, SLOPE, SAW, WAVES };

/* w x h of indexes 0..top: flat `top`, seeded noise, a diagonal ramp,
   vertical stripes, or what filters are for: a slope whose steps change
   from row to row, a saw of two periods, waves with a little noise; index
   `top` is always there, at the last pixel. */
BITMAP *picture(int w, int h, int top, int kind) {
  BITMAP *bmp = create_bitmap_ex(8, w, h);
  unsigned seed = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      seed = seed * 1103515245u + 12345u;
      int v = kind == FLAT ? top : kind == NOISE ? (int)(seed >> 16) % (top + 1)
            : kind == RAMP ? (x + y) % (top + 1) : kind == STRIPES ? (x / 3) % (top + 1)
            : kind == SLOPE ? (37 + x * (y + 3) / 4) % (top + 1)
            : kind == SAW ? ((x % 17) * 9 + (y % 13) * 3 + 5) % (top + 1)
            : (int)(128 + 100 * ::sin(x / 7.0) * ::cos(y / 9.0) + (seed >> 16) % 3) % (top + 1);
      bmp->line[y][x] = (unsigned char)v;
    }
  bmp->line[h - 1][w - 1] = (unsigned char)top;
  return bmp;
}

/* Images of every bit depth, widths that end inside a byte, clear and
   translucent entries shown or not, and one whose data passes the
   encoder's 64 KiB steps: each read back by libpng is its indexes in the
   colours and alphas given, with PLTE, tRNS and the depth as short as
   the image allows, and never larger than libpng's files of the zlib
   settings and filters it always tries. */
TEST(RenderPng, EncoderTable) {
  headless_allegro();
  RGB pal[256];
  for (int i = 0; i < 256; i++) pal[i] = {(unsigned char)(i % 64), (unsigned char)(63 - i % 64),
                                          (unsigned char)(i / 4), 0};
  const struct {
    const char *what;
    int w, h, top, kind;
    std::vector<std::pair<int, int>> alphas;  /* (index, alpha); the rest opaque */
    int depth, trns;                          /* what the file must hold */
  } cases[] = {
      {"one clear pixel", 1, 1, 0, FLAT, {{0, 0}}, 1, 1},
      {"one opaque pixel", 1, 1, 0, FLAT, {}, 1, 0},
      {"two entries, 9 wide", 9, 5, 1, NOISE, {{0, 0}}, 1, 1},
      {"four entries, 5 wide", 5, 7, 3, NOISE, {{2, 128}}, 2, 3},
      {"sixteen entries, 7 wide", 7, 3, 15, RAMP, {{0, 0}, {1, 128}}, 4, 2},
      {"seventeen entries", 33, 9, 16, STRIPES, {{0, 0}}, 8, 1},
      {"all 256", 40, 40, 255, RAMP, {{0, 0}, {255, 128}}, 8, 256},
      {"clear entry past the ones shown", 6, 6, 3, NOISE, {{9, 0}, {200, 0}}, 2, 0},
      {"clear entry not shown, below one shown", 16, 4, 5, FLAT, {{1, 0}}, 4, 0},
      {"noise past 64 KiB", 400, 400, 255, NOISE, {{0, 0}}, 8, 1},
      {"a slope", 90, 60, 255, SLOPE, {}, 8, 0},
      {"a saw", 90, 60, 255, SAW, {}, 8, 0},
      {"waves", 90, 60, 255, WAVES, {}, 8, 0},
  };
  for (const auto &c : cases) {
    unsigned char alpha[256];
    memset(alpha, 255, sizeof alpha);
    for (const auto &a : c.alphas) alpha[a.first] = (unsigned char)a.second;
    BITMAP *bmp = picture(c.w, c.h, c.top, c.kind);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(render_encode_png(bmp, pal, alpha, NULL, &bytes), 0) << c.what;
    INDEXED_S got = read_indexed(bytes);
    ASSERT_TRUE(got.ok) << c.what;
    EXPECT_EQ(got.colour_type, PNG_COLOR_TYPE_PALETTE) << c.what;
    EXPECT_EQ(got.depth, c.depth) << c.what;
    EXPECT_EQ((int)got.plte.size(), c.top + 1) << c.what;
    EXPECT_EQ((int)got.trns.size(), c.trns) << c.what;
    PNG_S seen = rgba_from(bytes);
    ASSERT_TRUE(seen.ok) << c.what;
    ASSERT_EQ(got.w, c.w);
    ASSERT_EQ(got.h, c.h);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        int i = bmp->line[y][x];
        ASSERT_EQ(got.index[(size_t)y * c.w + x], i) << c.what << " " << x << "," << y;
        ASSERT_EQ(seen.at(x, y), rgba_of(pal[i], alpha[i])) << c.what << " " << x << "," << y;
      }
    /* what the encoder always tries, as libpng makes it (its pixels unpacked) */
    const struct { int filters, strategy; } tries[] = {
        {PNG_FILTER_NONE, Z_DEFAULT_STRATEGY}, {PNG_FILTER_NONE, Z_RLE}, {PNG_ALL_FILTERS, Z_RLE}};
    for (const auto &t : tries) {
      if (c.depth != 8) break;
      std::vector<uint8_t> theirs = libpng_file(bmp, pal, c.top + 1, got.trns, t.filters, t.strategy);
      EXPECT_LE(bytes.size(), theirs.size()) << c.what << ", filters " << t.filters << ", strategy "
                                             << t.strategy;
    }
    if (c.kind >= SLOPE) {
      EXPECT_GT(filtered_rows(bytes), 0) << c.what << ": filters pay here";
    }
    destroy_bitmap(bmp);
  }
}

/* The image kept as the last: the same image again takes the same bytes;
   another picture, or the same in other colours or alphas, its own. */
TEST(RenderPng, LastImageIsMadeOnce) {
  headless_allegro();
  RGB pal[256] = {}, other[256] = {};
  unsigned char alpha[256], clear_one[256];
  memset(alpha, 255, sizeof alpha);
  memset(clear_one, 255, sizeof clear_one);
  clear_one[1] = 0;
  other[2].g = 40;
  BITMAP *a = picture(20, 10, 7, NOISE), *b = picture(20, 10, 7, RAMP);
  RENDER_PNG_LAST_S last{};
  const struct { BITMAP *bmp; const RGB *pal; const unsigned char *alpha; } steps[] = {
      {a, pal, alpha}, {a, pal, alpha}, {b, pal, alpha}, {a, pal, alpha},
      {a, other, alpha}, {a, other, clear_one}, {a, other, clear_one}};
  for (const auto &s : steps) {
    std::vector<uint8_t> through, afresh;
    ASSERT_EQ(render_encode_png(s.bmp, s.pal, s.alpha, &last, &through), 0);
    ASSERT_EQ(render_encode_png(s.bmp, s.pal, s.alpha, NULL, &afresh), 0);
    EXPECT_EQ(through, afresh);
  }
  destroy_bitmap(a);
  destroy_bitmap(b);
}

/* Every PNG of the run in `png` against the PCX of the same name in `pcx`:
   the same indexes in the same colours; clear entries alpha 0; with the
   translucent shadow, entry 1 of a frame black at 128 (of the pivot image
   opaque: its cross is no shadow). */
void check_against_pcx(const std::string &png, const std::string &pcx, const unsigned char clear[256],
                       int translucent) {
  std::vector<std::string> names = names_in(png);
  ASSERT_FALSE(names.empty()) << png;
  for (const std::string &name : names) {
    std::string stem = name.substr(0, name.size() - 4);
    Pcx p;
    load_8bit(pcx + "/" + stem + ".pcx", &p);
    PNG_S got = read_png_rgba(png + "/" + name);
    ASSERT_TRUE(got.ok) << name;
    ASSERT_TRUE(read_indexed(read_bytes(png + "/" + name)).ok) << name << ": every chunk whole";
    ASSERT_EQ(got.w, p.bmp->w) << name;
    ASSERT_EQ(got.h, p.bmp->h) << name;
    int pivot = stem.size() > 6 && stem.compare(stem.size() - 6, 6, "_pivot") == 0;
    for (int y = 0; y < got.h; y++)
      for (int x = 0; x < got.w; x++) {
        int i = p.bmp->line[y][x];
        uint32_t want = clear[i] ? 0 : rgba_of(p.pal[i], 255);
        if (translucent && i == 1 && !clear[1] && !pivot) want = 0x00000080u;
        ASSERT_EQ(png_seen(got, x, y), want) << name << " " << x << "," << y << " index " << i;
      }
  }
}

/* The entries drawn clear: every pure green one, else index 0. */
void clear_entries(const BAMW_S &b, unsigned char clear[256]) {
  int any = 0;
  for (int i = 0; i < 256; i++) {
    clear[i] = b.pal[i][0] == 0 && b.pal[i][1] == 255 && b.pal[i][2] == 0;
    any |= clear[i];
  }
  if (!any) clear[0] = 1;
}

/* A palette without pure black draws the pivot cross in entry 1, which
   frames draw as their shadow: under --shadow translucent the frames'
   entry 1 turns black at 128 and the cross keeps its colour. The frames
   repeat a picture, between others. */
TEST(RenderPng, PivotCrossIsNoShadow) {
  std::string dir = scratch_dir();
  BAMW_S b = bamw_new();  /* greys, pure green at 0, no black: the line index is 1 */
  b.pal[1][0] = 200, b.pal[1][1] = 100, b.pal[1][2] = 50;
  int shadowed = bamw_add_entry(&b, 3, 2, 1, 1, BYTES{1, 1, 40, 0, 1, 90}, 1);
  int plain = bamw_add_entry(&b, 2, 2, 0, 0, BYTES{7, 8, 9, 10}, 0);
  bamw_add_cycle(&b, {shadowed, shadowed, plain, shadowed});
  write_bytes(dir + "/walk.bam", bamw_build(b));
  unsigned char clear[256];
  clear_entries(b, clear);
  ASSERT_EQ(render({dir + "/walk.bam", "--out", dir + "/pcx", "--format", "pcx"}).status, 0);
  for (const char *shadow : {"opaque", "translucent"}) {
    RUN_RESULT_S r = render({dir + "/walk.bam", "--out", dir + "/" + shadow, "--shadow", shadow});
    ASSERT_EQ(r.status, 0) << r.err;
    check_against_pcx(dir + "/" + shadow, dir + "/pcx", clear, strcmp(shadow, "translucent") == 0);
  }
  PNG_S cross = read_png_rgba(dir + "/translucent/walk_pivot.png");
  ASSERT_TRUE(cross.ok);
  int opaque = 0;
  for (int y = 0; y < cross.h; y++)
    for (int x = 0; x < cross.w; x++) opaque += (cross.at(x, y) & 255) == 255;
  EXPECT_EQ(opaque, cross.w + cross.h - 1) << "the two lines through the pivot, opaque";
}

/* Every PNG of every corpus animation, with either shadow, is its PCX. */
TEST(RenderPng, CorpusFramesAreThePcxFrames) {
  std::string corpus = KAV_CORPUS;
  std::vector<std::string> files;
  for (const std::string &name : bams_in(corpus)) files.push_back(name);
  if (files.empty()) GTEST_SKIP() << "no corpus beside the project";
  std::string dir = scratch_dir();
  int checked = 0;
  for (const std::string &file : files) {
    std::string path = corpus + "/" + file, out = dir + "/" + file;
    headless_allegro();
    int32_t size = 0;
    unsigned char *buf = read_file_in_mem(path.c_str(), &size);
    BAM_ANIMATION_S *bam = buf ? decode_bam(buf, size) : nullptr;
    free(buf);
    if (!bam) continue;  /* what fails to load writes nothing in any format */
    BAMW_S pal;  /* the file's palette, for its clear entries */
    for (int i = 0; i < 256; i++) memcpy(pal.pal[i], &bam->bam_pal[i], 3);
    free_bam(bam);
    unsigned char clear[256];
    clear_entries(pal, clear);
    ASSERT_EQ(render({path, "--out", out + "/pcx", "--format", "pcx"}).status, 0) << file;
    for (const char *shadow : {"opaque", "translucent"}) {
      std::string png = out + "/" + shadow;
      ASSERT_EQ(render({path, "--out", png, "--shadow", shadow}).status, 0) << file;
      if (names_in(png).empty()) continue;  /* nothing to draw */
      check_against_pcx(png, out + "/pcx", clear, strcmp(shadow, "translucent") == 0);
      checked++;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
