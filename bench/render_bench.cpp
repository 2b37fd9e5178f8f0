/*
** render_bench.cpp -- kav_render's own figures: 200 generated animations
** rendered with one job and with N, against the speed-up min(N, cores)
** would give; GIF output against giflib storing every frame whole, BAM
** output against writing, and zlib-compressing, the same bytes; PNG
** output (png_bench.cpp) against optipng and Pillow. Prints one table like kav_bench's.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <map>
#include <zlib.h>
#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <benchmark/benchmark.h>
#include "bench.h"
#include "export/export.h"
#include "msg/msg.h"
#include "render/render.h"

// Times each encoder beside a floor that does the least work for the same output, then prints the
// ratios as table rows. The benchmarks run first and leave their fastest times in `times`, keyed
// by function name, and two output sizes in `sizes`; print_output_rows only reads those maps. The
// remaining rows start the kav_render program, or a browser on its gallery, and take wall-clock
// time. They depend on order: print_jobs_rows writes the 200 input files, which the gallery row
// gets as a list and print_fresh_row finds again by name.
enum { SET_FILES = 200, SET_DIRS = 8, SET_FRAMES = 8, SET_SIDE = 72 };

// Filled by Collector, read by print_output_rows. A missing name means that the benchmark gave no
// usable run, for instance because a filter on the command line left it out.
static std::map<std::string, double> times;  /* fastest ns per iteration, by name */
// Filled by webp_out alone, after its timed loop, for both formats.
static std::map<std::string, size_t> sizes;  /* bytes of an output, by format */

class Collector : public benchmark::BenchmarkReporter {
 public:
  // True tells the library to go on; false would end the run before any benchmark.
  bool ReportContext(const Context &) override { return true; }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      // Means and medians over repetitions aren't runs, and a run that ended in an error has no
      // time worth keeping.
      if (r.run_type == Run::RT_Aggregate || r.error_occurred) continue;
      std::string name = r.benchmark_name();
      // UseRealTime() adds "/real_time" to the name, so "gif_out/real_time" has to become
      // "gif_out" again to match the names in print_output_rows.
      size_t cut = name.find("/real_time");
      if (cut != std::string::npos) name.erase(cut);
      // The adjusted time is in the benchmark's own unit and the multiplier is that unit's count
      // in a second: 2.5 ms gives 2.5 * 1e9 / 1e3 = 2,500,000 ns.
      double ns = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      // The count() test must come first: times[name] alone would insert a 0 that no later time
      // could beat.
      if (!times.count(name) || ns < times[name]) times[name] = ns;
      fprintf(stderr, "  %-28s %14.0f ns\n", name.c_str(), ns);
    }
  }
};

/* The large animation, decoded and recoloured as kav_render has it. */
struct DECODED_S {
  BAM_ANIMATION_S *bam;
  // One flag per palette index, handed to the GIF encoder.
  unsigned char clear[256];
  int bg, line;
};

// Made by the first call and shared by all later ones, so callers must not free it. The benchmarks
// call it ahead of their timed loops, which keeps the decoding out of the figures.
static const DECODED_S *decoded(void) {
  static DECODED_S d;
  // d is static and so starts as zeros; a set `bam` is the sign that the work is done.
  if (d.bam) return &d;
  const BYTES &rle = bench_inputs()->rle;
  d.bam = decode_bam(rle.data(), (int32_t)rle.size());
  classify_palette(d.bam);
  render_clear_indexes(d.bam->bam_pal, d.clear);
  export_indexes(d.bam, &d.bg, &d.line);
  return &d;
}

/* Every layer at row 7 of a generated library, its 8-bit colours. */
static void ramp_colours(const BAM_ANIMATION_S *bam, unsigned char rgb[256][3],
                         unsigned char written[256]) {
  // Made once and kept, 32 columns by 16 rows. The formulas stay within a byte: 8 * 31 = 248, 16 *
  // 15 = 240, 255 - 248 = 7. At x = 1 of row 7 the colour is (8, 112, 247).
  static BITMAP *lib = NULL;
  if (!lib) {
    lib = create_bitmap_ex(32, 32, 16);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 32; x++) putpixel(lib, x, y, makecol32(8 * x, 16 * y, 255 - 8 * x));
  }
  LAYER_S layers[LAYER_COUNT];
  init_layer_table(layers);
  // Starts at 1, so entry 0 keeps what init_layer_table gave it.
  for (int t = 1; t < LAYER_COUNT; t++) layers[t].active = -1, layers[t].row = 7;
  layers_recolour_entries(bam, layers, lib, rgb, written);
}

static std::string out_name(const char *leaf) { return bench_inputs()->dir + "/" + leaf; }

static void gif_out(benchmark::State &state) {
  const DECODED_S *d = decoded();
  std::vector<unsigned char> bytes;
  std::string name = out_name("out.gif");
  for (auto _ : state) {
    // Encoding and writing are both timed, since gif_whole also does both. `bytes` lives outside
    // the loop so that its storage can serve the next iteration.
    render_gif_encode(d->bam, 0, d->clear, d->bg, 1, 15, name.c_str(), &bytes);
    export_write_file(name.c_str(), NULL, bytes.data(), bytes.size());
  }
}

/* The direction's canvases, as many bytes as the GIF's frames hold. */
static BYTES canvas_bytes(void) {
  const DECODED_S *d = decoded();
  const BAM_ANIM_S *a = d->bam->anim;
  BITMAP *canvas = create_bitmap_ex(8, a->w, a->h);
  BYTES all;
  for (int f = 0; f < a->dirs[0].frame_count; f++) {
    export_frame_canvas(d->bam, 0, f, canvas, d->bg);
    // Rows are appended without gaps, so frame f starts at f * w * h; gif_whole relies on this
    // when it steps through the buffer.
    for (int y = 0; y < a->h; y++) all.insert(all.end(), canvas->line[y], canvas->line[y] + a->w);
  }
  destroy_bitmap(canvas);
  return all;
}

// giflib's output callback: it appends to the vector passed to EGifOpen. It must return n, because
// giflib takes a smaller count as a failed write.
static int put_gif_bytes(GifFileType *gif, const GifByteType *bytes, int n) {
  BYTES *out = (BYTES *)gif->UserData;
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

/* Floor: the same canvases through giflib with every frame stored whole
   (the least an encoder does), written. */
static void gif_whole(benchmark::State &state) {
  const DECODED_S *d = decoded();
  const BAM_ANIM_S *a = d->bam->anim;
  // The canvases are made before the loop, so the floor's time holds no frame drawing.
  BYTES pixels = canvas_bytes(), gif;
  GifColorType colours[256];
  // Any 256 distinct colours will do: the table has a fixed size in the file, and the LZW data is
  // made from the indexes alone.
  for (int i = 0; i < 256; i++)
    colours[i] = {(GifByteType)i, (GifByteType)(255 - i), (GifByteType)(i / 2)};
  ColorMapObject *map = GifMakeMapObject(256, colours);
  std::string name = out_name("whole.gif");
  for (auto _ : state) {
    // Without this each iteration would append another whole GIF to the last one and write ever
    // more bytes.
    gif.clear();
    int err = 0;
    GifFileType *g = EGifOpen(&gif, put_gif_bytes, &err);
    EGifPutScreenDesc(g, a->w, a->h, 8, 0, map);
    // One step is one canvas: at 100 x 80, frame 2 begins at byte 16,000.
    for (size_t at = 0; at < pixels.size(); at += (size_t)a->w * a->h) {
      // Each image covers the full canvas and brings no colour table of its own (NULL), so the
      // screen's table serves them all.
      EGifPutImageDesc(g, 0, 0, a->w, a->h, false, NULL);
      for (int y = 0; y < a->h; y++) EGifPutLine(g, &pixels[at + (size_t)y * a->w], a->w);
    }
    EGifCloseFile(g, &err);
    export_write_file(name.c_str(), NULL, gif.data(), gif.size());
  }
  GifFreeMapObject(map);
}

static void bam_out(benchmark::State &state, const BYTES *file, const char *leaf) {
  unsigned char rgb[256][3], written[256];
  ramp_colours(decoded()->bam, rgb, written);
  std::vector<unsigned char> room;
  // The copy also keeps the shared input unchanged for decoded() and the floors, which read the
  // same bytes.
  BYTES mine = *file;  /* a plain file is recoloured in place, the same each time */
  std::string name = out_name(leaf);
  for (auto _ : state) {
    const unsigned char *bytes = NULL;
    size_t size = 0;
    // The result comes back as a pointer and a size, not as a vector. It may lie in `mine` or in
    // `room`, so both have to stay alive and untouched until the write below is done.
    render_bam_encode(mine.data(), (int32_t)mine.size(), rgb, written, name.c_str(), &room, &bytes,
                      &size);
    export_write_file(name.c_str(), NULL, bytes, size);
  }
}

static void bam_plain(benchmark::State &state) { bam_out(state, &bench_inputs()->rle, "out.bam"); }
static void bam_packed(benchmark::State &state) { bam_out(state, &bench_inputs()->rle_bamc, "outc.bam"); }

/* Floor of the plain file: its bytes written. */
static void write_floor(benchmark::State &state) {
  const BYTES &bytes = bench_inputs()->rle;
  std::string name = out_name("floor.bam");
  for (auto _ : state) export_write_file(name.c_str(), NULL, bytes.data(), bytes.size());
}

/* Floor of the "BAMC" file: its data inflated (the loaded tree keeps no
   copy of it), compressed at level 9 and written. */
static void compress_floor(benchmark::State &state) {
  const BYTES &file = bench_inputs()->rle_bamc;
  // The inflated data is expected to be as long as the plain file; this size is also the limit
  // given to uncompress.
  BYTES data(bench_inputs()->rle.size());
  // compressBound is zlib's worst case, so compress2 can't run out of room. The extra 12 bytes
  // hold the place of the header that precedes the zlib data in the input, so that the floor
  // writes a file with a header's length too.
  BYTES packed(compressBound(data.size()) + 12);
  std::string name = out_name("floorc.bam");
  for (auto _ : state) {
    // zlib reads this as the room available and overwrites it with the length produced, so it is
    // set again in each iteration; the same goes for `n` below.
    uLongf made = data.size();
    uncompress(data.data(), &made, file.data() + 12, file.size() - 12);
    uLongf n = packed.size() - 12;
    compress2(packed.data() + 12, &n, data.data(), made, 9);
    export_write_file(name.c_str(), NULL, packed.data(), n + 12);
  }
}

/* The WebP's colours: the PNG's palette and alphas, the shadow translucent. */
struct WEBP_COLOURS_S {
  RGB pal[256];
  unsigned char alpha[256];
};

// Made on the first call, which comes before the timed loops of webp_out and webp_floor, then
// shared.
static const WEBP_COLOURS_S *webp_colours(void) {
  static WEBP_COLOURS_S c;
  static int made = 0;
  if (!made) render_image_palette(decoded()->bam, RENDER_SHADOW_TRANSLUCENT, c.pal, c.alpha);
  made = 1;
  return &c;
}

static void webp_out(benchmark::State &state) {
  const DECODED_S *d = decoded();
  const WEBP_COLOURS_S *c = webp_colours();
  std::vector<unsigned char> bytes;
  std::string name = out_name("out.webp");
  for (auto _ : state) {
    render_webp_encode(d->bam, 0, c->pal, c->alpha, d->bg, 1, 15, name.c_str(), &bytes);
    export_write_file(name.c_str(), NULL, bytes.data(), bytes.size());
  }
  // Taken before `bytes` is used again for the GIF below. The library may call this function
  // several times with growing iteration counts; each call just stores the sizes anew.
  sizes["webp"] = bytes.size();
  // Encoded once outside the timed loop, only for its size, with the same direction, background
  // and numeric arguments as the WebP.
  render_gif_encode(d->bam, 0, d->clear, d->bg, 1, 15, name.c_str(), &bytes);
  sizes["gif"] = bytes.size();
}

/* Floor: libwebp's animation encoder alone over the same canvases, made
   as ARGB pictures beforehand, with the same settings, and the bytes written. */
static void webp_floor(benchmark::State &state) {
  const DECODED_S *d = decoded();
  const WEBP_COLOURS_S *c = webp_colours();
  const BAM_ANIM_S *a = d->bam->anim;
  BITMAP *canvas = create_bitmap_ex(8, a->w, a->h);
  std::vector<WebPPicture> pics((size_t)a->dirs[0].frame_count);
  for (int f = 0; f < a->dirs[0].frame_count; f++) {
    WebPPicture *p = &pics[(size_t)f];
    WebPPictureInit(p);
    // use_argb, width and height have to be set before WebPPictureAlloc, which picks the kind and
    // size of the buffer from them.
    p->use_argb = 1;
    p->width = a->w;
    p->height = a->h;
    WebPPictureAlloc(p);
    // A frame that can't be drawn becomes a plain background picture instead of whatever the
    // shared canvas held before.
    if (export_frame_canvas(d->bam, 0, f, canvas, d->bg) != 0) clear_to_color(canvas, d->bg);
    for (int y = 0; y < a->h; y++)
      for (int x = 0; x < a->w; x++) {
        int i = canvas->line[y][x];
        // Packed as alpha, red, green, blue from the top byte down: alpha 255 with (16, 32, 48)
        // gives 0xFF102030. A fully clear entry becomes plain 0, so clear pixels are equal
        // whatever colour the palette has there. argb_stride counts pixels, not bytes, and may be
        // larger than the width.
        p->argb[(size_t)y * p->argb_stride + x] =
            c->alpha[i] == 0 ? 0 : (uint32_t)c->alpha[i] << 24 | (uint32_t)bam_8bit(c->pal[i].r) << 16 |
                                   (uint32_t)bam_8bit(c->pal[i].g) << 8 | (uint32_t)bam_8bit(c->pal[i].b);
      }
  }
  destroy_bitmap(canvas);
  std::string name = out_name("floor.webp");
  for (auto _ : state) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // In a WebP animation a loop count of 0 means endless.
    options.anim_params.loop_count = 0;
    options.anim_params.bgcolor = 0;
    WebPAnimEncoder *enc = WebPAnimEncoderNew(a->w, a->h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int t = 0;
    for (WebPPicture &p : pics) {
      // `t` is the moment the frame starts, so the first is added at 0 and each later one a
      // duration after it.
      WebPAnimEncoderAdd(enc, &p, t, &config);
      t += render_webp_duration(15);
    }
    // The NULL frame ends the input; its time tells the encoder when the last picture stops, which
    // no following frame would otherwise say.
    WebPAnimEncoderAdd(enc, NULL, t, NULL);
    WebPData data;
    WebPDataInit(&data);
    // The assembled bytes belong to the caller, hence WebPDataClear in each iteration.
    WebPAnimEncoderAssemble(enc, &data);
    export_write_file(name.c_str(), NULL, data.bytes, data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(enc);
  }
  for (WebPPicture &p : pics) WebPPictureFree(&p);
}

// Real time is used for all of these because each iteration writes a file, and CPU time would
// leave out the waiting.
BENCHMARK(gif_out)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gif_whole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(webp_out)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(webp_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bam_plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bam_packed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(compress_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

/* One small creature of the set: a disc of the five layers that moves and
   changes with the file, direction and frame. */
static BYTES set_animation(int n) {
  BAMW_S b = bamw_new();
  for (int k = 0; k < 32; k++) {
    // From 40 at k = 0 to 226 at k = 31.
    uint8_t v = (uint8_t)(40 + 6 * k);
    const uint8_t ramps[5][3] = {{v, 0, 0}, {v, v, 0}, {0, 0, v}, {0, v, v}, {v, 0, v}};
    // The five ramps fill entries 1 to 160 and leave 0 for the pixels outside the disc. Layer 2 at
    // k = 3 is entry 1 + 64 + 3 = 68, with v = 58 the colour (0, 0, 58).
    for (int l = 0; l < 5; l++) memcpy(b.pal[1 + 32 * l + k], ramps[l], 3);
  }
  for (int d = 0; d < SET_DIRS; d++) {
    std::vector<int> cycle;
    for (int f = 0; f < SET_FRAMES; f++) {
      BYTES px((size_t)SET_SIDE * SET_SIDE, 0);
      // The radius runs from 22 to 33. With n = 5, d = 3, f = 7 it is 22 + 15 % 12 = 25.
      int r = 22 + (n + d + f) % 12, c = SET_SIDE / 2;
      for (int y = 0; y < SET_SIDE; y++)
        for (int x = 0; x < SET_SIDE; x++) {
          // The disc's centre moves between x = 34 and x = 38 with the frame. Even at radius 33 it
          // reaches only from 1 to 71, so it is never cut off by the 72-pixel side.
          int dx = x - c - (f % 5) + 2, dy = y - c;
          if (dx * dx + dy * dy > r * r) continue;
          // Five horizontal bands, one for each ramp: row 36 gives 180 / 72 = 2, so entries 65 to
          // 96.
          int band = (y * 5 / SET_SIDE) % 5;
          // Diagonal stripes that stay inside the band's 32 entries. At x = y = 36 with n = f = 0:
          // 72 >> 2 = 18, so the entry is 1 + 64 + 18 = 83.
          px[(size_t)y * SET_SIDE + x] = (uint8_t)(1 + 32 * band + ((x + y + n + f) >> 2) % 32);
        }
      cycle.push_back(bamw_add_entry(&b, SET_SIDE, SET_SIDE, c, SET_SIDE - 4, px, 0));
    }
    bamw_add_cycle(&b, cycle);
  }
  return bamw_build(b);
}

// Wall-clock time, since the work is done in a child process; the monotonic clock isn't moved when
// the system's time is set.
static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* Seconds of one kav_render run over the set; -1 when it failed. */
static double run_set(const char *program, const std::vector<std::string> &files,
                      const std::string &out, int jobs) {
  std::string j = std::to_string(jobs);
  // Holds bare pointers into `j`, `out` and `files`, so these must outlive the execv. The list is
  // finished before the fork, and the child gets its own copy.
  std::vector<const char *> argv = {program, "--jobs", j.c_str(), "--out", out.c_str(),
                                    "--layer", "1=3", "--layer", "4=9"};
  for (const std::string &f : files) argv.push_back(f.c_str());
  argv.push_back(NULL);
  double start = now();
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);
    execv(program, (char *const *)argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and the flushing of output
    // buffers copied from the parent, which would print that text twice; 127 makes the parent
    // return -1.
    _exit(127);
  }
  int st = 0;
  // The time covers starting the program as well as its work, up to its end.
  waitpid(pid, &st, 0);
  double took = now() - start;
  return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? took : -1;
}

// Counts the processors this process may run on, not those of the machine, so a run pinned to 4 of
// 16 gets 4. Falls back to 1.
static int cores(void) {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

static std::string ms(double ns) {
  char s[32];
  snprintf(s, sizeof s, "%.2f ms", ns / 1e6);
  return s;
}

static void print_output_rows(void) {
  // `run` and `floor_run` are keys of `times` and must match the benchmark functions' names; a
  // misspelt one would print as "not run".
  const struct { const char *figure, *run, *floor, *floor_run; double target; } rows[] = {
    {"GIF of a direction, 50 frames", "gif_out", "giflib, every frame whole + write",
     "gif_whole", 1.5},
    {"WebP of a direction, 50 frames", "webp_out", "libwebp alone on its canvases + write",
     "webp_floor", 1.2},
    {"BAM out, large plain", "bam_plain", "writing the same bytes", "write_floor", 1.5},
    {"BAM out, large BAMC", "bam_packed", "uncompress + compress2 9 + write of it", "compress_floor",
     1.2},
  };
  for (const auto &row : rows) {
    if (!times.count(row.run) || !times.count(row.floor_run)) {
      // Throughout these tables a ratio of -1 goes with a row that has nothing to compare.
      bench_print_line(row.figure, "not run", row.floor, "", -1, "", "");
      continue;
    }
    // Fastest against fastest: 30 ms over a floor of 24 ms is 1.25, which meets a target of 1.5
    // but not one of 1.2.
    double ratio = times[row.run] / times[row.floor_run];
    char target[16];
    snprintf(target, sizeof target, "<= %.1f x", row.target);
    bench_print_line(row.figure, ms(times[row.run]), row.floor, ms(times[row.floor_run]), ratio, target,
               ratio <= row.target ? "met" : "NOT MET");
  }
  if (sizes.count("webp") && sizes.count("gif")) {
    char webp[32], gif[32];
    snprintf(webp, sizeof webp, "%zu bytes", sizes["webp"]);
    snprintf(gif, sizeof gif, "%zu bytes", sizes["gif"]);
    bench_print_line("WebP of that direction, its size", webp, "the GIF of the same direction", gif,
                     (double)sizes["webp"] / (double)sizes["gif"], "", "");
  }
}

/* The set with 1, 2, 4 and 8 jobs, the fastest of three runs each; the
   set's files. */
static std::vector<std::string> print_jobs_rows(const char *program) {
  std::string dir = bench_inputs()->dir + "/set";
  mkdir(dir.c_str(), 0777);
  std::vector<std::string> files;
  for (int n = 0; n < SET_FILES; n++) {
    std::string name = dir + "/c" + std::to_string(n) + ".bam";
    bench_write_file(name, set_animation(n));
    files.push_back(name);
  }
  double one = -1;
  // One job must come first, as its time is the base for the rows after it.
  for (int jobs : {1, 2, 4, 8}) {
    double best = -1;
    for (int rep = 0; rep < 3; rep++) {
      // The output folder is named by the job count and isn't emptied between repetitions, so
      // later runs meet the files of earlier ones; print_fresh_row measures the other case.
      double t = run_set(program, files, dir + "/out" + std::to_string(jobs), jobs);
      // A failed run is passed over; `best` stays -1 only when all three fail.
      if (t >= 0 && (best < 0 || t < best)) best = t;
    }
    if (jobs == 1) one = best;
    char figure[64], value[32], floor[64], floor_value[32], target[16];
    snprintf(figure, sizeof figure, "200 animations, --jobs %d", jobs);
    snprintf(value, sizeof value, "%.2f s", best);
    if (jobs == 1 || best < 0 || one < 0) {
      bench_print_line(figure, best < 0 ? "failed" : value, "(the speed-ups' base)", "", -1, "", "");
      continue;
    }
    // More jobs than cores can't help, so the ideal is the smaller of the two. With 8 jobs on 6
    // cores, 12 s alone and 2.4 s together: speed-up 5, share 5 / 6 = 0.83, and the floor shown is
    // 12 / 6 = 2.00 s.
    int ideal = jobs < cores() ? jobs : cores();
    double speedup = one / best, share = speedup / ideal;
    snprintf(floor, sizeof floor, "--jobs 1 / min(%d, %d cores) = ideal", jobs, cores());
    snprintf(floor_value, sizeof floor_value, "%.2f s", one / ideal);
    snprintf(target, sizeof target, ">= 0.8 x");
    snprintf(value, sizeof value, "%.2f s", best);
    bench_print_line(figure, value, floor, floor_value, share, target, share >= 0.8 ? "met" : "NOT MET");
    fprintf(stderr, "  --jobs %d: speed-up %.2f of an ideal %d\n", jobs, speedup, ideal);
  }
  return files;
}

/* A page that opens the gallery in a frame and, once all is loaded, says
   when the gallery first showed, and when it and all its previews were
   loaded, in ms from its start; then its cards and decoded previews. */
static const char *const TIMING_PAGE =
    "<!DOCTYPE html><html><body><pre id=\"took\">-1</pre>\n"
    "<iframe id=\"page\" src=\"gallery/PAGE\" style=\"width:1280px;height:900px\"></iframe>\n"
    "<script>window.onload = function () {\n"
    "  var doc = document.getElementById('page').contentDocument;\n"
    "  var w = doc.defaultView, t = w.performance.timing, imgs = doc.querySelectorAll('img'), ok = 0;\n"
    "  for (var i = 0; i < imgs.length; i++) ok += imgs[i].naturalWidth > 0;\n"
    "  var shown = -1, paints = w.performance.getEntriesByType('paint');\n"
    "  for (var i = 0; i < paints.length; i++)\n"
    "    if (paints[i].name == 'first-contentful-paint') shown = paints[i].startTime;\n"
    "  document.getElementById('took').textContent = shown + ' ' + (t.loadEventStart - t.navigationStart) +\n"
    "    ' ' + doc.querySelectorAll('section.card').length + ' ' + ok;\n"
    "};</script></body></html>\n";

/* The page's milliseconds to its first paint and to its load, its cards
   and decoded previews, from one headless Chromium. */
static int open_in_chromium(const std::string &dir, const char *timing, double took[2], int *cards,
                            int *decoded) {
  std::string profile = dir + "/profile", cmd = "rm -rf '" + profile + "' && /usr/bin/chromium "
      "--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
      "--disable-component-update --disable-sync --allow-file-access-from-files "
      "--user-data-dir='" + profile + "'" + (geteuid() == 0 ? " --no-sandbox" : "") +
      " --dump-dom 'file://" + dir + "/" + timing + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string dom;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) dom.append(buf, n);
  pclose(p);
  size_t at = dom.find("<pre id=\"took\">");
  if (at == std::string::npos) return -1;
  // All four numbers are needed. If the script never ran, the element still holds its single "-1"
  // and the parse stops short; a page without a recorded first paint reports -1 for it and is
  // refused too.
  return sscanf(dom.c_str() + at + strlen("<pre id=\"took\">"), "%lf %lf %d %d", &took[0], &took[1],
                cards, decoded) == 4 && took[0] >= 0 && took[1] >= 0 ? 0 : -1;
}

/* The timing page for gallery/`page`, written as dir/`timing`. */
static void write_timing_page(const std::string &dir, const char *timing, const char *page) {
  std::string text = TIMING_PAGE;
  // Replaces the first "PAGE", the one in the frame's address, which is relative to `dir`.
  text.replace(text.find("PAGE"), 4, page);
  bench_write_file(dir + "/" + timing, BYTES(text.begin(), text.end()));
}

/* The gallery's previews alone: a page of nothing but its <img> elements
   as the gallery writes and styles them, for the time the browser takes to
   load, decode and paint the same images. */
static void write_previews_page(const std::string &dir) {
  int32_t size = 0;
  unsigned char *page = read_file_in_mem((dir + "/gallery/index.html").c_str(), &size);
  // An unreadable gallery page is treated as empty text, and the previews page is then written
  // without images.
  std::string html(page ? (const char *)page : "", page ? (size_t)size : 0), imgs;
  free(page);
  // Copies each tag from "<img " through its closing '>'.
  for (size_t at = html.find("<img "); at != std::string::npos; at = html.find("<img ", at + 1))
    imgs += "<figure>" + html.substr(at, html.find('>', at) + 1 - at) + "</figure>\n";
  size_t style = html.find("<style>"), style_end = html.find("</style>");
  // The gallery's own style block is carried over so that the images are laid out and scaled by
  // the same rules; 8 is the length of "</style>".
  std::string head = style != std::string::npos && style_end != std::string::npos
                         ? html.substr(style, style_end + 8 - style) : "";
  std::string text = "<!DOCTYPE html><html><head>" + head + "</head><body>\n" + imgs +
                     "</body></html>\n";
  // Put beside index.html, so that relative image addresses lead to the same files.
  bench_write_file(dir + "/gallery/previews.html", BYTES(text.begin(), text.end()));
}

/* The fastest of three openings of a timing page: first paint and load. */
static void time_page(const std::string &dir, const char *timing, double best[2], int *cards,
                      int *decoded) {
  double took[2];
  // Paint and load are minimised separately and may come from different openings; both stay -1 if
  // every opening fails. The two counts aren't tied to the fastest opening, as a later one
  // overwrites them.
  best[0] = best[1] = -1;
  for (int rep = 0; rep < 3; rep++)
    if (open_in_chromium(dir, timing, took, cards, decoded) == 0)
      for (int k = 0; k < 2; k++)
        if (best[k] < 0 || took[k] < best[k]) best[k] = took[k];
}

/* The set's gallery (WebP previews, 8 a card) opened from disk by headless
   Chromium: its first paint against a second, and all 1,600 previews
   loaded against the same images on a page of their own. */
static void print_gallery_row(const char *program, const std::vector<std::string> &files) {
  std::string dir = bench_inputs()->dir;
  std::string cmd = std::string("'") + program + "' --format webp --gallery --out '" + dir +
                    "/gallery' --layer 1=3";
  for (const std::string &f : files) cmd += " '" + f + "'";
  cmd += " 2>/dev/null";
  const char *first = "gallery of 200 files, first paint";
  // The browser is looked for first, so that the gallery isn't rendered when nothing could open
  // it.
  if (access("/usr/bin/chromium", X_OK) != 0 || system(cmd.c_str()) != 0) {
    bench_print_line(first, "not run", "(no chromium, or kav_render failed)", "", -1, "", "");
    return;
  }
  write_timing_page(dir, "timing.html", "index.html");
  // Reads the gallery's index.html, so it has to follow the kav_render run above.
  write_previews_page(dir);
  write_timing_page(dir, "previews_timing.html", "previews.html");
  double gallery[2], alone[2];
  int cards = 0, decoded = 0, none = 0, alone_decoded = 0;
  time_page(dir, "timing.html", gallery, &cards, &decoded);
  time_page(dir, "previews_timing.html", alone, &none, &alone_decoded);
  fprintf(stderr, "  gallery: %d cards, %d previews decoded; alone: %d decoded\n", cards, decoded,
          alone_decoded);
  char value[32], floor_value[32];
  snprintf(value, sizeof value, "%.0f ms", gallery[0]);
  bench_print_line(first, gallery[0] < 0 ? "failed" : value, "a second", "1000 ms",
                   gallery[0] < 0 ? -1 : gallery[0] / 1000, "<= 1.0 x",
                   gallery[0] >= 0 && gallery[0] <= 1000 ? "met" : "NOT MET");
  // Both loads must have been measured; otherwise the ratio is -1 and the row below counts as not
  // met.
  double ratio = gallery[1] > 0 && alone[1] > 0 ? gallery[1] / alone[1] : -1;
  snprintf(value, sizeof value, "%.0f ms", gallery[1]);
  snprintf(floor_value, sizeof floor_value, "%.0f ms", alone[1]);
  bench_print_line("  and its 1,600 previews loaded", gallery[1] < 0 ? "failed" : value,
                   "the same previews alone on a page", alone[1] < 0 ? "failed" : floor_value, ratio,
                   "<= 1.2 x", ratio > 0 && ratio <= 1.2 ? "met" : "NOT MET");
  printf("    (the browser's loading and decoding of the 1,600 animated previews bounds it)\n");
}

/* The kind of file system `path` is on, as the table names it. */
static std::string fs_kind(const std::string &path) {
  // The cases are the kernel's magic numbers for file systems; any other is shown in hex. A path
  // that can't be examined gives "?", so two such paths compare as the same kind in
  // print_fresh_rows.
  struct statfs f;
  if (statfs(path.c_str(), &f) != 0) return "?";
  switch ((unsigned long)f.f_type) {
    case 0xEF53: return "ext4";
    case 0x01021994: return "tmpfs";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    case 0x794C7630: return "overlayfs";
  }
  char hex[32];
  snprintf(hex, sizeof hex, "type %lx", (unsigned long)f.f_type);
  return hex;
}

/* --jobs 8 against --jobs 1, each run into a folder of its own under
   `place`, made empty before it: every name is new, as in a first run
   over a set. */
static void print_fresh_row(const char *program, const std::string &place) {
  // The inputs are those print_jobs_rows wrote; the names are built again here and must follow the
  // same pattern.
  std::string dir = bench_inputs()->dir + "/set";
  std::vector<std::string> files;
  for (int n = 0; n < SET_FILES; n++) files.push_back(dir + "/c" + std::to_string(n) + ".bam");
  double best[2] = {-1, -1};
  const int jobs[2] = {1, 8};
  for (int k = 0; k < 2; k++)
    for (int rep = 0; rep < 3; rep++) {
      std::string out = place + "/fresh" + std::to_string(jobs[k]);
      std::string clear = "rm -rf '" + out + "'";
      // The deletion happens before run_set starts its clock. If it fails, the row is left out,
      // since the names would no longer be new.
      if (system(clear.c_str()) != 0) return;
      double t = run_set(program, files, out, jobs[k]);
      if (t >= 0 && (best[k] < 0 || t < best[k])) best[k] = t;
    }
  std::string figure = "200 animations, --jobs 8, new, " + fs_kind(place);
  char value[32], floor[64], floor_value[32];
  if (best[0] < 0 || best[1] < 0) {
    bench_print_line(figure.c_str(), "failed", "", "", -1, "", "");
    return;
  }
  int ideal = 8 < cores() ? 8 : cores();
  // Speed-up as a share of the ideal: 9 s against 2.5 s on 4 cores is 3.6 / 4 = 0.9.
  double share = best[0] / best[1] / ideal;
  snprintf(value, sizeof value, "%.2f s", best[1]);
  snprintf(floor, sizeof floor, "--jobs 1 there (%.2f s) / min(8, %d cores)", best[0], cores());
  snprintf(floor_value, sizeof floor_value, "%.2f s", best[0] / ideal);
  bench_print_line(figure.c_str(), value, floor, floor_value, share, ">= 0.6 x",
                   share >= 0.6 ? "met" : "NOT MET");
}

/* The same on the inputs' own file system and, where it is another kind,
   in a folder of /dev/shm (tmpfs). */
static void print_fresh_rows(const char *program) {
  std::string here = bench_inputs()->dir;
  print_fresh_row(program, here);
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
  char shm[] = "/dev/shm/kav_bench_XXXXXX";
  // The kinds are compared first, so no folder is made in /dev/shm when the inputs already lie on
  // the same kind of file system.
  if (fs_kind("/dev/shm") == fs_kind(here) || !mkdtemp(shm)) return;
  print_fresh_row(program, shm);
  std::string clear = std::string("rm -rf '") + shm + "'";
  if (system(clear.c_str()) != 0) fprintf(stderr, "can't remove %s\n", shm);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: kav_render_bench PATH_TO_KAV_RENDER [benchmark options]\n");
    return 2;
  }
  const char *program = argv[1];
  // Takes the program's path out of the arguments by moving argv[0] over it and stepping forward:
  // {bench, kav_render, --opt} becomes {bench, --opt} with argc 2, which is the form the library
  // expects.
  argv[1] = argv[0];
  argc--;
  argv++;
  benchmark::Initialize(&argc, argv);
  headless_allegro();
  msg_set_stream(stderr);
  fprintf(stderr, "making the inputs...\n");
  // Called for its effect: the inputs are made here, ahead of the benchmarks that use them.
  bench_inputs();
  Collector collect;
  // The collector takes the place of the library's console report, so standard output is left to
  // the table.
  benchmark::RunSpecifiedBenchmarks(&collect);
  printf("\n%-38s %11s  %-40s %11s %7s  %-13s %s\n", "figure", "value", "floor", "value", "ratio",
         "target", "");
  print_output_rows();
  bench_png_rows();
  // The inner call runs first: it writes the set and prints the job rows, and its file list then
  // goes to the gallery. print_fresh_rows must stay after it, as it reads the same files.
  print_gallery_row(program, print_jobs_rows(program));
  print_fresh_rows(program);
  benchmark::Shutdown();
  return 0;
}
