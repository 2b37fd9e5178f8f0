/*
** webp.cpp -- one direction as an animated WebP through libwebp's animation
** encoder, made in memory: lossless, the frames on the animation's box in
** the PNG's colours and alphas, each shown round(1000 / fps) ms, for ever.
*/
#include <string.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include "export/export.h"
#include "msg/msg.h"
#include "render/render.h"

int render_webp_duration(int fps) { return (2000 + fps) / (2 * fps); }  /* 1000 / fps, rounded */

/* The canvas enlarged `scale` times into the picture's ARGB, index by index. */
static void put_canvas(BITMAP *canvas, const uint32_t argb[256], int scale, WebPPicture *pic) {
  for (int y = 0; y < canvas->h; y++) {
    uint32_t *row = pic->argb + (size_t)y * scale * pic->argb_stride;
    const unsigned char *src = canvas->line[y];
    for (int x = 0, o = 0; x < canvas->w; x++)
      for (int k = 0; k < scale; k++) row[o++] = argb[src[x]];
    for (int k = 1; k < scale; k++)
      memcpy(row + (size_t)k * pic->argb_stride, row, sizeof(uint32_t) * (size_t)pic->width);
  }
}

/* Every frame of the direction added at its time; a frame without a
   picture is background. 0, or -1 with *why set. */
static int add_frames(WebPAnimEncoder *enc, const BAM_ANIMATION_S *bam, int dir, BITMAP *canvas,
                      int bg, const uint32_t argb[256], int scale, int duration,
                      WebPPicture *pic, const char **why) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) {
    *why = "libwebp is not the version built against";
    return -1;
  }
  config.lossless = 1;
  int t = 0;
  for (int f = 0; f < bam->anim->dirs[dir].frame_count; f++, t += duration) {
    if (export_frame_canvas(bam, dir, f, canvas, bg) != 0) clear_to_color(canvas, bg);
    put_canvas(canvas, argb, scale, pic);
    if (!WebPAnimEncoderAdd(enc, pic, t, &config)) {
      *why = WebPAnimEncoderGetError(enc);
      return -1;
    }
  }
  if (!WebPAnimEncoderAdd(enc, NULL, t, NULL)) {
    *why = WebPAnimEncoderGetError(enc);
    return -1;
  }
  return 0;
}

/* The canvas of the animation's box and the ARGB picture of it enlarged
   `scale` times, each index's colour in argb; 0, or -1 after a line naming
   `name` with nothing left to free. */
static int begin_picture(const BAM_ANIMATION_S *bam, const RGB *pal, const unsigned char alpha[256],
                         int scale, const char *name, uint32_t argb[256], BITMAP **canvas,
                         WebPPicture *pic) {
  const BAM_ANIM_S *a = bam->anim;
  int64_t w = (int64_t)a->w * scale, h = (int64_t)a->h * scale;
  if (w > WEBP_MAX_DIMENSION || h > WEBP_MAX_DIMENSION) {
    kav_msg("can't write %s : a WebP is at most %d pixels a side, this one would be %lld x %lld\n",
            msg_name(name).c_str(), WEBP_MAX_DIMENSION, (long long)w, (long long)h);
    return -1;
  }
  for (int i = 0; i < 256; i++)  /* a clear index is clear black, as every decoder shows it */
    argb[i] = alpha[i] == 0 ? 0 : (uint32_t)alpha[i] << 24 | (uint32_t)bam_8bit(pal[i].r) << 16 |
                                   (uint32_t)bam_8bit(pal[i].g) << 8 | (uint32_t)bam_8bit(pal[i].b);
  *canvas = render_bitmap(8, a->w, a->h);
  int pic_ok = WebPPictureInit(pic);
  pic->use_argb = 1;
  pic->width = (int)w;
  pic->height = (int)h;
  if (!*canvas || !pic_ok || !WebPPictureAlloc(pic)) {
    kav_msg("can't write %s : no memory for a picture of %lld x %lld\n", msg_name(name).c_str(), (long long)w,
            (long long)h);
    if (*canvas) destroy_bitmap(*canvas);
    return -1;
  }
  return 0;
}

int render_webp_still(const BAM_ANIMATION_S *bam, int dir, const RGB *pal,
                      const unsigned char alpha[256], int bg, int scale, const char *name,
                      std::vector<unsigned char> *out) {
  out->clear();
  uint32_t argb[256];
  BITMAP *canvas;
  WebPPicture pic;
  if (begin_picture(bam, pal, alpha, scale, name, argb, &canvas, &pic) != 0) return -1;
  if (export_frame_canvas(bam, dir, 0, canvas, bg) != 0) clear_to_color(canvas, bg);
  put_canvas(canvas, argb, scale, &pic);
  WebPConfig config;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  int r = WebPConfigInit(&config) ? 0 : -1;
  config.lossless = 1;
  if (r == 0 && !WebPEncode(&config, &pic)) r = -1;
  if (r == 0) out->assign(writer.mem, writer.mem + writer.size);
  else kav_msg("can't write %s : the encoder failed (%d)\n", msg_name(name).c_str(), (int)pic.error_code);
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&pic);
  destroy_bitmap(canvas);
  return r;
}

int render_webp_encode(const BAM_ANIMATION_S *bam, int dir, const RGB *pal,
                       const unsigned char alpha[256], int bg, int scale, int fps,
                       const char *name, std::vector<unsigned char> *out) {
  out->clear();
  uint32_t argb[256];
  BITMAP *canvas;
  WebPPicture pic;
  if (begin_picture(bam, pal, alpha, scale, name, argb, &canvas, &pic) != 0) return -1;
  int w = pic.width, h = pic.height;
  WebPAnimEncoderOptions options;
  WebPAnimEncoder *enc = NULL;
  if (WebPAnimEncoderOptionsInit(&options)) {
    options.anim_params.loop_count = 0;  /* for ever */
    options.anim_params.bgcolor = 0;     /* clear */
    enc = WebPAnimEncoderNew(w, h, &options);
  }
  const char *why = "out of memory";
  WebPData data;
  WebPDataInit(&data);
  int r = enc && add_frames(enc, bam, dir, canvas, bg, argb, scale, render_webp_duration(fps),
                            &pic, &why) == 0 ? 0 : -1;
  if (r == 0 && !WebPAnimEncoderAssemble(enc, &data)) {
    why = WebPAnimEncoderGetError(enc);
    r = -1;
  }
  if (r == 0) out->assign(data.bytes, data.bytes + data.size);
  else kav_msg("can't write %s : %s\n", msg_name(name).c_str(), why && *why ? why : "the encoder failed");
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  WebPPictureFree(&pic);
  destroy_bitmap(canvas);
  return r;
}
