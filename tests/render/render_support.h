/*
** render_support.h -- what the kav_render tests share: running the
** program, reading its PNG, PCX, GIF and WebP images back, and a small animation
** whose palette holds layers its frames do not draw with.
*/
#ifndef KAV_RENDER_SUPPORT_H
#define KAV_RENDER_SUPPORT_H

#include <dirent.h>
#include <string.h>
#include <strings.h>
#include <algorithm>
#include <map>
#include <allegro.h>
#include <gif_lib.h>
#include <png.h>
#include <webp/demux.h>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "support/headless.h"
#include "support/process.h"

static const char *const SAMPLE_PATH = KAV_SOURCE "/samples/sample.bam";
static const char *const BAMC_PATH = KAV_SOURCE "/samples/sample_bamc.bam";

static inline RUN_RESULT_S render(const std::vector<std::string> &args,
                                  const std::string &cwd = test_cwd()) {
  return run_program(KAV_RENDER, args, cwd);
}

struct PNG_S {  /* an image as RGBA bytes */
  int w = 0, h = 0, ok = 0;
  std::vector<uint8_t> rgba;
  uint32_t at(int x, int y) const {
    const uint8_t *p = &rgba[4 * ((size_t)y * w + x)];
    return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
  }
};

/* A PNG read by libpng's simple reader, from its file or its bytes. */
static inline PNG_S read_png_rgba(const std::string &path, const std::vector<uint8_t> *bytes = nullptr) {
  PNG_S out;
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!(bytes ? png_image_begin_read_from_memory(&img, bytes->data(), bytes->size())
              : png_image_begin_read_from_file(&img, path.c_str())))
    return out;
  img.format = PNG_FORMAT_RGBA;
  out.w = (int)img.width;
  out.h = (int)img.height;
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  out.ok = png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr) != 0;
  return out;
}

/* An 8-bit PCX as Allegro reads it, its indexes and 6-bit palette; freed when it goes. */
struct Pcx {
  BITMAP *bmp = nullptr;
  PALETTE pal;
  ~Pcx() { if (bmp) destroy_bitmap(bmp); }
};

static inline void load_8bit(const std::string &path, Pcx *p) {
  headless_allegro();
  set_color_conversion(COLORCONV_NONE);
  p->bmp = load_picture(path, p->pal);
  set_color_conversion(COLORCONV_TOTAL);
  ASSERT_NE(p->bmp, nullptr) << path;
  ASSERT_EQ(bitmap_color_depth(p->bmp), 8) << path;
}

/* A 6-bit palette colour with its alpha, as PNG_S::at gives a pixel. */
static inline uint32_t rgba_of(const RGB &c, int alpha) {
  return (uint32_t)_rgb_scale_6[c.r] << 24 | _rgb_scale_6[c.g] << 16 | _rgb_scale_6[c.b] << 8 |
         (uint32_t)alpha;
}

/* A GIF as giflib's reader gives it; closed when it goes. */
struct GIF_S {
  GifFileType *gif = nullptr;
  ~GIF_S() {
    int err;
    if (gif) DGifCloseFile(gif, &err);
  }
};

static inline void read_gif(const std::string &path, GIF_S *g) {
  int err = 0;
  g->gif = DGifOpenFileName(path.c_str(), &err);
  ASSERT_NE(g->gif, nullptr) << path << ": " << GifErrorString(err);
  ASSERT_EQ(DGifSlurp(g->gif), GIF_OK) << path << ": " << GifErrorString(g->gif->Error);
}

/* Pixel (x, y) of frame i as RGBA, transparent ones 0. */
static inline uint32_t gif_rgba(const GIF_S &g, int i, int x, int y) {
  GraphicsControlBlock gcb;
  DGifSavedExtensionToGCB(g.gif, i, &gcb);
  const SavedImage &im = g.gif->SavedImages[i];
  int c = im.RasterBits[(size_t)y * im.ImageDesc.Width + x];
  if (c == gcb.TransparentColor) return 0;
  const GifColorType &rgb = g.gif->SColorMap->Colors[c];
  return (uint32_t)rgb.Red << 24 | rgb.Green << 16 | rgb.Blue << 8 | 255;
}

/* An animated WebP as libwebp's demuxer and decoder give it: each frame's
   whole canvas as RGBA and the time it ends, in ms. */
struct WEBP_S {
  int w = 0, h = 0, ok = 0, loops = -1;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<int> ends;
  uint32_t at(int f, int x, int y) const {
    const uint8_t *p = &frames[f][4 * ((size_t)y * w + x)];
    uint32_t c = (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
    return p[3] == 0 ? 0 : c;
  }
};

static inline WEBP_S read_webp(const std::string &path) {
  WEBP_S out;
  std::vector<uint8_t> bytes = read_bytes(path);
  WebPData data = {bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return out;
  options.color_mode = MODE_RGBA;  /* not premultiplied: alpha 128 keeps its colour */
  WebPAnimDecoder *dec = WebPAnimDecoderNew(&data, &options);
  WebPAnimInfo info;
  if (!dec || !WebPAnimDecoderGetInfo(dec, &info)) {
    WebPAnimDecoderDelete(dec);
    return out;
  }
  out.w = (int)info.canvas_width;
  out.h = (int)info.canvas_height;
  out.loops = (int)info.loop_count;
  out.ok = 1;
  while (WebPAnimDecoderHasMoreFrames(dec)) {
    uint8_t *rgba;
    int end;
    if (!WebPAnimDecoderGetNext(dec, &rgba, &end)) {
      out.ok = 0;
      break;
    }
    out.frames.emplace_back(rgba, rgba + 4 * (size_t)out.w * out.h);
    out.ends.push_back(end);
  }
  WebPAnimDecoderDelete(dec);
  return out;
}

/* PNG RGBA with every transparent pixel as 0. */
static inline uint32_t png_seen(const PNG_S &p, int x, int y) {
  uint32_t c = p.at(x, y);
  return (c & 255) == 0 ? 0 : c;
}

/* The names in a folder, sorted. */
static inline std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  for (struct dirent *e; d && (e = readdir(d));)
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  if (d) closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

/* The names in a folder that end in .bam in any case, sorted. */
static inline std::vector<std::string> bams_in(const std::string &dir) {
  std::vector<std::string> bams;
  for (const std::string &name : names_in(dir))
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".bam") == 0) bams.push_back(name);
  return bams;
}

/* The last line of `text`, its newline kept. */
static inline std::string last_line(const std::string &text) {
  size_t from = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
  return from == std::string::npos ? text : text.substr(from + 1);
}

/* Two directions of 2 x 2 pictures on a palette with a hair ramp at 1..32
   and a cloth 1 ramp at 33..64; the frames draw only with hair (and the
   clear index 0). Direction 1 shows an entry without a picture between
   two that have one; `empty_dir` adds a third direction of no frames.
   Entry 70 is a second pure green, drawn in the first picture. */
static inline BAMW_S layered_fixture(int empty_dir) {
  BAMW_S b = bamw_new();
  for (int k = 0; k < 32; k++) {
    int v = 8 * k + 7;
    b.pal[1 + k][0] = (uint8_t)v, b.pal[1 + k][1] = 0, b.pal[1 + k][2] = 0;  /* dark reds */
    b.pal[33 + k][0] = 0, b.pal[33 + k][1] = 0, b.pal[33 + k][2] = (uint8_t)v;  /* dark blues */
  }
  b.pal[70][0] = 0, b.pal[70][1] = 255, b.pal[70][2] = 0;
  int a = bamw_add_entry(&b, 2, 2, 1, 1, BYTES{1, 70, 5, 9}, 1);
  int c = bamw_add_entry(&b, 2, 2, 0, 0, BYTES{20, 30, 0, 2}, 0);
  int none = bamw_add_entry(&b, 0, 0, 0, 0, BYTES{}, 1);
  bamw_add_cycle(&b, {a, c});
  bamw_add_cycle(&b, {c, none, a});
  if (empty_dir) b.cycles.push_back({0, 0});
  return b;
}

#endif
