/*
** view_bench.cpp -- the viewer started on memory bitmaps, and the frame
** view's enlargement beside the copy of the buffer to the screen.
*/
#include <string.h>
#include <benchmark/benchmark.h>
#include "layers/panels.h"
#include "shell/glb.h"
#include "shell/layout.h"
#include "shell/shell.h"
#include "bench.h"


int bench_view_up(VIEW_S *v, const char *path) {
  init_view_colours(v);
  glb.buffer = create_bitmap(BUFFER_W, BUFFER_H);
  if (!glb.buffer) return -1;
  clear_bitmap(glb.buffer);
  if (load_gradient_library(KAV_SOURCE "/data/pal32.bmp", KAV_SOURCE "/data/pal32idx.txt",
                            &glb.pal32, &v->cmap_idx, v->choice.layers) != 0)
    return -1;
  glb.curr_bmp = bam_create_bitmap(32, glb.bam->anim->w, glb.bam->anim->h);
  glb.cmap_analyse = create_bitmap(PANEL_ANALYSE_W, PANEL_ANALYSE_H);
  glb.cmap_prev = create_bitmap(PANEL_PREVIEW_W, PANEL_PREVIEW_H);
  if (!glb.curr_bmp || !glb.cmap_analyse || !glb.cmap_prev) return -1;
  clear_bitmap(glb.cmap_analyse);
  clear_bitmap(glb.cmap_prev);
  draw_start_screen(v, &glb, path);
  /* the first iteration's panel redraw; idle ones skip it */
  redraw_colour_panels(&v->panels, v->choice.layers, v->cur_layer, glb.buffer, glb.pal32,
                       glb.cmap_analyse, glb.cmap_prev);
  return 0;
}

/* Start-up as the viewer does it, from bytes in memory. 0 / -1. */
static int start_view(const BYTES *file, const char *path, VIEW_S *v) {
  memset(&glb, 0, sizeof(glb));
  init_view(v);
  unsigned char *buf = file->empty() ? NULL : (unsigned char *)malloc(file->size());
  if (!buf) return -1;
  memcpy(buf, file->data(), file->size());
  OPENED_S opened;
  if (opened_decode(buf, (int32_t)file->size(), path, 0, &opened) != 0) return -1;
  shell_take_opened(v, &glb, &opened);
  return bench_view_up(v, path);
}

static void stop_view(VIEW_S *v) {
  BITMAP *bitmaps[] = {glb.pal32, glb.buffer, glb.curr_bmp, glb.cmap_analyse, glb.cmap_prev};
  for (BITMAP *b : bitmaps)
    if (b) destroy_bitmap(b);
  free_bam(glb.bam);
  free(v->cmap_idx);
  memset(&glb, 0, sizeof(glb));
}

/* The viewer started on `bytes`, showing a frame in the middle of a
   direction; 0, or -1 with the benchmark skipped. */
static int start_middle_view(benchmark::State &state, const BYTES *bytes, VIEW_S *v) {
  headless_allegro();
  if (start_view(bytes, "large.bam", v) != 0) {
    state.SkipWithError("no animation");
    stop_view(v);
    return -1;
  }
  v->choice.dir = glb.bam->anim->dir_count / 2;
  v->choice.frame = glb.bam->anim->dirs[v->choice.dir].frame_count / 2;
  return 0;
}

/* The one call of the frame view, drawn whenever the frame shown changes,
   that no other call can stand in for. */
static void stretch_frame(benchmark::State &state) {
  static VIEW_S v;
  if (start_middle_view(state, &bench_inputs()->rle, &v) != 0) return;
  FRAME_VIEW_S fv = {NULL, 0, 0, ZOOM_START};
  recolour_palette(glb.bam, v.choice.layers, v.pal_backup, glb.pal32);
  draw_frame_view(&v, &glb, &fv);
  int fw = fv.frame_bmp->w, fh = fv.frame_bmp->h;
  for (auto _ : state) {
    stretch_blit(glb.curr_bmp, glb.buffer, 0, 0, fw, fh, fv.view_x, fv.view_y, 2 * fw, 2 * fh);
    benchmark::ClobberMemory();
  }
  stop_view(&v);
}
BENCHMARK(stretch_frame)->Name("stretch_frame/large")->UseRealTime();


/* show_screen's copy, to a memory bitmap of the same depth. */
static void blit_buffer(benchmark::State &state) {
  headless_allegro();
  BITMAP *buffer = create_bitmap(BUFFER_W, BUFFER_H), *target = create_bitmap(BUFFER_W, BUFFER_H);
  clear_to_color(buffer, makecol(10, 20, 30));
  clear_bitmap(target);
  for (auto _ : state) {
    blit(buffer, target, 0, 0, 0, 0, BUFFER_W, BUFFER_H);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(buffer);
  destroy_bitmap(target);
}
BENCHMARK(blit_buffer)->UseRealTime();
