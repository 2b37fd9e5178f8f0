/*
** play_bench.cpp -- the viewer on an animation of 8192 x 8192 frames: its
** start-up to the first full screen beside what kav_render --info does with
** the same file, and playback at 60 frames a second (frames shown in a
** second of the real clock, drawn as the loop draws them).
*/
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <benchmark/benchmark.h>
#include "export/export.h"
#include "layers/panels.h"
#include "render/render.h"
#include "shell/glb.h"
#include "shell/play_steps.h"
#include "shell/layout.h"
#include "shell/shell.h"
#include "bench.h"

enum { HUGE_SIDE = 8192, HUGE_FRAMES = 3 };

/* Three 8192 x 8192 frames, run-length encoded: clear but for a band of the
   hair ramp through the middle, a little lower in each frame. */
BYTES bench_huge_animation(void) {
  BAMW_S b = bamw_new();
  for (int k = 0; k < 32; k++) {
    b.pal[2 + k][0] = (uint8_t)(40 + 6 * k);
    b.pal[2 + k][1] = b.pal[2 + k][2] = 0;
  }
  std::vector<int> cycle;
  for (int f = 0; f < HUGE_FRAMES; f++) {
    BYTES px((size_t)HUGE_SIDE * HUGE_SIDE, 0);
    for (int y = HUGE_SIDE / 2 - 200 + 40 * f; y < HUGE_SIDE / 2 + 200 + 40 * f; y++)
      for (int x = HUGE_SIDE / 2 - 300; x < HUGE_SIDE / 2 + 300; x++)
        px[(size_t)y * HUGE_SIDE + x] = (uint8_t)(2 + ((x + y) & 31));
    cycle.push_back(bamw_add_entry(&b, HUGE_SIDE, HUGE_SIDE, HUGE_SIDE / 2, HUGE_SIDE / 2, px, 0));
  }
  bamw_add_cycle(&b, cycle);
  return bamw_build(b);
}

/* The huge animation as a file in the scratch folder, made once. */
static const char *huge_path(void) {
  static std::string path;
  if (!path.empty()) return path.c_str();
  std::string p = bench_inputs()->dir + "/huge.bam";
  if (bench_inputs()->dir.empty() || bench_write_file(p, bench_huge_animation()) != 0) return NULL;
  path = p;
  return path.c_str();
}

static void release(VIEW_S *v) {
  BITMAP *bitmaps[] = {glb.pal32, glb.buffer, glb.curr_bmp, glb.cmap_analyse, glb.cmap_prev};
  for (BITMAP *b : bitmaps)
    if (b) destroy_bitmap(b);
  free_bam(glb.bam);
  free(v->cmap_idx);
  memset(&glb, 0, sizeof(glb));
}

/* One iteration that shows something, as the loop draws it, onto `screen_bmp`. */
static void draw_iteration(VIEW_S *v, BITMAP *screen_bmp, FRAME_VIEW_S *fv) {
  draw_layer_list(&v->panels, v->choice.layers, v->cmap_idx, glb.buffer, glb.pal32);
  recolour_palette(glb.bam, v->choice.layers, v->pal_backup, glb.pal32);
  draw_corner(v, glb.buffer, glb.bam, glb.pal32->w);
  draw_frame_view(v, &glb, fv);
  blit(glb.buffer, screen_bmp, 0, 0, 0, 0, BUFFER_W, BUFFER_H);
  erase_frame_view(v, &glb, fv);
}

/* The main routine's start-up, from the file to the first screen, on memory
   bitmaps. 0 / -1. */
static int start_up(const char *path, VIEW_S *v, BITMAP *screen_bmp) {
  memset(&glb, 0, sizeof(glb));
  init_view(v);
  OPENED_S opened;
  if (opened_load(path, OPENED_USER_FILE, &opened) != 0) return -1;
  shell_take_opened(v, &glb, &opened);
  if (bench_view_up(v, path) != 0) return -1;
  FRAME_VIEW_S fv;
  draw_iteration(v, screen_bmp, &fv);
  return 0;
}

static void viewer_start_up(benchmark::State &state) {
  headless_allegro();
  const char *path = huge_path();
  static VIEW_S v;
  BITMAP *screen_bmp = create_bitmap(BUFFER_W, BUFFER_H);
  if (!path) state.SkipWithError("no scratch folder");
  for (auto _ : state) {
    if (!path) break;
    if (start_up(path, &v, screen_bmp) != 0) state.SkipWithError("start-up failed");
    state.PauseTiming();
    release(&v);
    state.ResumeTiming();
  }
  destroy_bitmap(screen_bmp);
}
BENCHMARK(viewer_start_up)->Name("startup/huge")->Unit(benchmark::kMillisecond)->UseRealTime();

/* kav_render --info: read, decode, classify, scan, report (to /dev/null). */
static void render_info_run(benchmark::State &state) {
  headless_allegro();
  const char *path = huge_path();
  if (!path) state.SkipWithError("no scratch folder");
  FILE *null_out = fopen("/dev/null", "w");
  for (auto _ : state) {
    if (!path) break;
    int32_t size;
    unsigned char *buf = read_file_in_mem(path, &size);
    BAM_ANIMATION_S *bam = buf ? decode_bam(buf, size) : NULL;
    if (!bam) {
      state.SkipWithError("no animation");
      free(buf);
      break;
    }
    classify_palette(bam);
    CHOICE_S c;
    init_choice(&c);
    scan_layer_usage(bam, c.layers);
    render_info(null_out, path, bam, size, c.layers, 0);
    free_bam(bam);
    free(buf);
  }
  fclose(null_out);
}
BENCHMARK(render_info_run)->Name("info/huge")->Unit(benchmark::kMillisecond)->UseRealTime();

/* A second of playback at 60 frames a second at the zoom the argument
   names: the loop's own steps (the clock names the frame; a new one is
   drawn, else it waits for it). The figure is the frames shown in that
   second. */
static void playback(benchmark::State &state) {
  headless_allegro();
  const char *path = huge_path();
  static VIEW_S v;
  BITMAP *screen_bmp = create_bitmap(BUFFER_W, BUFFER_H);
  if (!path || start_up(path, &v, screen_bmp) != 0) {
    state.SkipWithError("no animation");
    release(&v);
    destroy_bitmap(screen_bmp);
    return;
  }
  int count = glb.bam->anim->dirs[0].frame_count;
  v.zoom = (int)state.range(0);
  FRAME_VIEW_S fv;
  for (auto _ : state) {
    while (v.play.fps < 60) play_step_rate(&v.play, 1, 0, 0);
    int64_t start = play_clock_ms();
    play_toggle(&v.play, start, 0);
    int shown = 0, last = -1;
    for (int64_t now = start; now - start < 1000; now = play_clock_ms()) {
      v.choice.frame = play_frame(&v.play, now, v.choice.frame, count);
      int step = (int)((now - start) * 60 / 1000);  /* the clock's frame, unwrapped */
      if (step != last) {
        draw_iteration(&v, screen_bmp, &fv);
        shown++;
        last = step;
      } else {
        rest(play_wait_ms(&v.play, now));
      }
    }
    v.play.playing = 0;
    bench_keep(("playback/huge/" + std::to_string(v.zoom) + "x").c_str(), shown);
  }
  release(&v);
  destroy_bitmap(screen_bmp);
}
BENCHMARK(playback)->Name("playback/huge")->Arg(2)->Arg(1)->Arg(4)->Iterations(3)
  ->Unit(benchmark::kMillisecond)->UseRealTime();
