/*
** png_bench.cpp -- kav_render's PNG frames of the corpus: their bytes
** against optipng -o2 of the same images, and the time to make them
** against Pillow making the same images with optimize=True.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/stat.h>
#include <png.h>
#include "bench.h"
#include "export/export.h"
#include "input/input.h"
#include "render/render.h"

struct PNG_INPUT_S {  /* one image as kav_render writes it */
  BITMAP *bmp;
  RGB pal[256];
  unsigned char alpha[256];
};

/* Every PNG image kav_render writes of each corpus animation: each frame
   with a picture on the animation's box, and the pivot image. */
static std::vector<PNG_INPUT_S> corpus_images(void) {
  std::vector<PNG_INPUT_S> images;
  std::string folder = KAV_CORPUS;
  for (const std::string &file : input_list_animations(folder)) {
    OPENED_S o = {};
    if (opened_load((folder + "/" + file).c_str(), 0, &o) != 0) continue;
    const BAM_ANIM_S *a = o.bam->anim;
    int bg, line;
    export_indexes(o.bam, &bg, &line);
    PNG_INPUT_S in;
    render_image_palette(o.bam, RENDER_SHADOW_OPAQUE, in.pal, in.alpha);
    int frames = 0;
    for (int d = 0, f = -1; a->w > 0 && a->h > 0 && export_next_frame(o.bam, &d, &f) == 0;) {
      in.bmp = create_bitmap_ex(8, a->w, a->h);
      if (export_frame_canvas(o.bam, d, f, in.bmp, bg) == 0) images.push_back(in), frames++;
      else destroy_bitmap(in.bmp);
    }
    if (frames > 0) {
      in.bmp = create_bitmap_ex(8, a->w, a->h);
      export_pivot_canvas(o.bam, in.bmp, bg, line);
      images.push_back(in);
    }
    opened_free(&o);
  }
  return images;
}

/* Seconds of CPU this process has taken: the figures are CPU time, which
   other work on the machine changes less than the time on the clock. */
static double cpu_now(void) {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* CPU seconds of the fastest of five runs of render_encode_png over every
   image in memory, in the order kav_render makes them: through one
   RENDER_PNG_LAST_S as kav_render's frames go (an image the same as the
   one before takes its bytes), or each made afresh. *bytes gets the PNGs'
   bytes, each written as `dir`/N.png. */
static double time_ours(const std::vector<PNG_INPUT_S> &images, int through_last,
                        const std::string &dir, long *bytes) {
  double best = -1;
  std::vector<std::vector<unsigned char>> out(images.size());
  for (int rep = 0; rep < 5; rep++) {
    RENDER_PNG_LAST_S last{};
    double start = cpu_now();
    for (size_t i = 0; i < images.size(); i++)
      render_encode_png(images[i].bmp, images[i].pal, images[i].alpha, through_last ? &last : NULL,
                        &out[i]);
    double took = cpu_now() - start;
    if (best < 0 || took < best) best = took;
  }
  *bytes = 0;
  mkdir(dir.c_str(), 0777);
  for (size_t i = 0; i < out.size(); i++) {
    *bytes += (long)out[i].size();
    bench_write_file(dir + "/" + std::to_string(i) + ".png", out[i]);
  }
  return best;
}

/* Each image as a PNG that owes nothing to any encoder's choices: 8 bits a
   pixel, all 256 entries, tRNS whole, zlib level 0; as `dir`/N.png. */
static void write_stored(const std::vector<PNG_INPUT_S> &images, const std::string &dir) {
  mkdir(dir.c_str(), 0777);
  for (size_t i = 0; i < images.size(); i++) {
    FILE *f = fopen((dir + "/" + std::to_string(i) + ".png").c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_compression_level(png, 0);
    BITMAP *bmp = images[i].bmp;
    png_set_IHDR(png, info, bmp->w, bmp->h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int k = 0; k < 256; k++)
      colours[k] = {(png_byte)bam_8bit(images[i].pal[k].r), (png_byte)bam_8bit(images[i].pal[k].g),
                    (png_byte)bam_8bit(images[i].pal[k].b)};
    png_set_PLTE(png, info, colours, 256);
    png_set_tRNS(png, info, images[i].alpha, 256, NULL);
    png_write_info(png, info);
    for (int y = 0; y < bmp->h; y++) png_write_row(png, bmp->line[y]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
  }
}

/* Bytes of the files 0.png ... (n - 1).png of `dir`. */
static long folder_bytes(const std::string &dir, size_t n) {
  long total = 0;
  for (size_t i = 0; i < n; i++) {
    struct stat st;
    if (stat((dir + "/" + std::to_string(i) + ".png").c_str(), &st) == 0) total += (long)st.st_size;
  }
  return total;
}

/* Pillow saves every PNG of `dir` (read beforehand) into memory with
   optimize=True, the fastest of five runs; prints its CPU seconds. */
static const char *const PILLOW_TIMING =
    "import glob, io, sys, time\n"
    "from PIL import Image\n"
    "images = []\n"
    "for name in sorted(glob.glob(sys.argv[1] + '/*.png')):\n"
    "    im = Image.open(name)\n"
    "    im.load()\n"
    "    images.append(im)\n"
    "best = None\n"
    "for rep in range(5):\n"
    "    start = time.process_time()\n"
    "    for im in images:\n"
    "        im.save(io.BytesIO(), 'PNG', optimize=True)\n"
    "    took = time.process_time() - start\n"
    "    best = took if best is None or took < best else best\n"
    "print(best)\n";

/* CPU seconds Pillow takes, or -1 when it could not be run. */
static double time_pillow(const std::string &dir) {
  std::string script = bench_inputs()->dir + "/pillow_timing.py";
  bench_write_file(script, BYTES(PILLOW_TIMING, PILLOW_TIMING + strlen(PILLOW_TIMING)));
  std::string cmd = "/usr/bin/python3 '" + script + "' '" + dir + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  double took = -1;
  if (p && fscanf(p, "%lf", &took) != 1) took = -1;
  if (p) pclose(p);
  return took;
}

/* optipng -o2 over every PNG of `dir`, in place. 0 / -1. */
static int optipng(const std::string &dir) {
  std::string cmd = "cd '" + dir + "' && optipng -quiet -o2 *.png >/dev/null 2>&1";
  return system(cmd.c_str()) == 0 ? 0 : -1;
}

void bench_png_rows(void) {
  std::vector<PNG_INPUT_S> images = corpus_images();
  char figure[64];
  snprintf(figure, sizeof figure, "PNG bytes, %zu corpus images", images.size());
  if (images.empty()) {
    bench_print_line("PNG bytes of the corpus", "not run", "(no corpus beside the project)", "", -1,
                     "", "");
    return;
  }
  std::string dir = bench_inputs()->dir;
  long ours = 0, afresh_bytes = 0;
  double took = time_ours(images, 1, dir + "/png_ours", &ours);
  double afresh = time_ours(images, 0, dir + "/png_afresh", &afresh_bytes);
  write_stored(images, dir + "/png_stored");
  long theirs = -1, again = -1;
  if (optipng(dir + "/png_stored") == 0) theirs = folder_bytes(dir + "/png_stored", images.size());
  if (optipng(dir + "/png_ours") == 0) again = folder_bytes(dir + "/png_ours", images.size());
  if (theirs < 0) {
    bench_print_line(figure, std::to_string(ours), "(no optipng)", "", -1, "", "");
  } else {
    double r = (double)ours / (double)theirs;
    bench_print_line(figure, std::to_string(ours), "optipng -o2 of them stored", std::to_string(theirs),
                     r, "<= 1.0 x", r <= 1.0 ? "met" : "NOT MET");
    bench_print_line("  the same", std::to_string(ours), "optipng -o2 of our own PNGs",
                     std::to_string(again), again > 0 ? (double)ours / (double)again : -1, "", "");
  }
  double pillow = time_pillow(dir + "/png_afresh");
  char value[32], floor_value[32];
  snprintf(figure, sizeof figure, "PNGs of the %zu, CPU, in memory", images.size());
  snprintf(value, sizeof value, "%.2f ms", took * 1e3);
  if (pillow < 0) {
    bench_print_line(figure, value, "(no Pillow for /usr/bin/python3)", "", -1, "", "");
  } else {
    snprintf(floor_value, sizeof floor_value, "%.2f ms", pillow * 1e3);
    bench_print_line(figure, value, "Pillow, optimize=True, same images", floor_value, took / pillow,
                     "<= 1.0 x", took <= pillow ? "met" : "NOT MET");
    snprintf(value, sizeof value, "%.2f ms", afresh * 1e3);
    bench_print_line("  each made afresh", value, "Pillow, optimize=True, same images", floor_value,
                     afresh / pillow, "", "");
  }
  for (PNG_INPUT_S &in : images) destroy_bitmap(in.bmp);
}
