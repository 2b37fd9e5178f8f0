/*
** options.cpp -- kav_render's command line.
*/
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>
#include "render/render.h"

#ifndef KAV_DATA_DIR
#define KAV_DATA_DIR "/usr/local/share/kav_colors"
#endif

void render_usage(FILE *out) {
  fprintf(out,
    "usage: kav_render FILE.bam [options]\n"
    "Recolour an animation's layers as the kav_colors viewer does, without a display.\n"
    "\n"
    "  --layer N=ROW     layer N (1 hair, 2 skin, 3-5 cloth) takes gradient row ROW\n"
    "                    and is switched on (repeatable)\n"
    "  --off N           switch layer N off\n"
    "  --user            start from the animation's user file, as the viewer does\n"
    "  --gradients DIR   folder of pal32.bmp and pal32idx.txt (default: data/,\n"
    "                    else " KAV_DATA_DIR ")\n"
    "  --dir D           direction D only\n"
    "  --frame F         frame F only\n"
    "  --format png|pcx  image format (default png)\n"
    "  --scale K         enlarge every image K times, 1 to 8 (default 1)\n"
    "  --out DIR         where the images go (default: the current folder)\n"
    "  --sheet           frames side by side: one image of direction D with --dir,\n"
    "                    else one image of all directions, one row each\n"
    "  --swatches N      the frame in every gradient of the library for layer N\n"
    "  --info            what the file holds; with --json, as JSON\n"
    "  --help            this text\n");
}

/* A whole decimal number within lo .. hi. */
static int parse_int(const char *text, int lo, int hi, int *value) {
  char *end;
  if (!text || !*text) return -1;
  long v = strtol(text, &end, 10);
  if (*end || v < lo || v > hi) return -1;
  *value = (int)v;
  return 0;
}

static int bad(const char *what, const char *arg) {
  fprintf(stderr, "kav_render: %s: %s\n", what, arg ? arg : "");
  fprintf(stderr, "Try 'kav_render --help'.\n");
  return RENDER_USAGE;
}

static int parse_layer(const char *arg, RENDER_OPTS_S *o) {
  const char *eq = arg ? strchr(arg, '=') : NULL;
  int n, row;
  if (!eq) return bad("--layer wants N=ROW", arg);
  std::string layer(arg, eq - arg);
  if (parse_int(layer.c_str(), 1, 5, &n) != 0) return bad("--layer: no layer N (1 to 5)", arg);
  if (parse_int(eq + 1, 0, 32767, &row) != 0) return bad("--layer: no gradient row", arg);
  o->layer_row[n] = row;
  o->layer_off[n] = 0;
  return RENDER_OK;
}

int render_parse_options(int argc, char **argv, RENDER_OPTS_S *o, int *help) {
  enum { O_LAYER = 256, O_OFF, O_USER, O_GRADIENTS, O_DIR, O_FRAME, O_FORMAT, O_SCALE,
         O_OUT, O_SHEET, O_SWATCHES, O_INFO, O_JSON, O_HELP };
  static const struct option longs[] = {
    {"layer", required_argument, 0, O_LAYER}, {"off", required_argument, 0, O_OFF},
    {"user", no_argument, 0, O_USER}, {"gradients", required_argument, 0, O_GRADIENTS},
    {"dir", required_argument, 0, O_DIR}, {"frame", required_argument, 0, O_FRAME},
    {"format", required_argument, 0, O_FORMAT}, {"scale", required_argument, 0, O_SCALE},
    {"out", required_argument, 0, O_OUT}, {"sheet", no_argument, 0, O_SHEET},
    {"swatches", required_argument, 0, O_SWATCHES}, {"info", no_argument, 0, O_INFO},
    {"json", no_argument, 0, O_JSON}, {"help", no_argument, 0, O_HELP}, {0, 0, 0, 0}};
  *o = RENDER_OPTS_S();
  for (int k = 0; k < LAYER_COUNT; k++) o->layer_row[k] = -1;
  o->dir = o->frame = -1;
  o->scale = 1;
  o->out = ".";
  *help = 0;
  opterr = 0;
  optind = 1;
  int c, n;
  while ((c = getopt_long(argc, argv, "", longs, NULL)) != -1) {
    int r = RENDER_OK;
    switch (c) {
      case O_LAYER: r = parse_layer(optarg, o); break;
      case O_OFF:
        if (parse_int(optarg, 1, 5, &n) != 0) return bad("--off: no layer N (1 to 5)", optarg);
        o->layer_off[n] = -1;
        o->layer_row[n] = -1;
        break;
      case O_USER: o->use_user_file = -1; break;
      case O_GRADIENTS: o->gradients = optarg; break;
      case O_DIR:
        if (parse_int(optarg, 0, 255, &o->dir) != 0) return bad("--dir: no direction", optarg);
        break;
      case O_FRAME:
        if (parse_int(optarg, 0, 32767, &o->frame) != 0) return bad("--frame: no frame", optarg);
        break;
      case O_FORMAT:
        if (strcmp(optarg, "png") == 0) o->format = RENDER_PNG;
        else if (strcmp(optarg, "pcx") == 0) o->format = RENDER_PCX;
        else return bad("--format is png or pcx", optarg);
        break;
      case O_SCALE:
        if (parse_int(optarg, 1, 8, &o->scale) != 0) return bad("--scale is 1 to 8", optarg);
        break;
      case O_OUT: o->out = optarg; break;
      case O_SHEET: o->sheet = -1; break;
      case O_SWATCHES:
        if (parse_int(optarg, 1, 5, &o->swatches) != 0)
          return bad("--swatches: no layer N (1 to 5)", optarg);
        break;
      case O_INFO: o->info = -1; break;
      case O_JSON: o->json = -1; break;
      case O_HELP: render_usage(stdout); *help = -1; return RENDER_OK;
      default:
        return bad(optopt ? "option wants a value" : "unknown option", argv[optind - 1]);
    }
    if (r != RENDER_OK) return r;
  }
  if (optind != argc - 1) return bad("one animation file is wanted", optind < argc ? argv[optind + 1] : "none given");
  o->anim_path = argv[optind];
  if (o->sheet && o->swatches) return bad("--sheet and --swatches don't go together", "");
  if (o->json && !o->info) return bad("--json goes with --info", "");
  return RENDER_OK;
}

std::string render_gradient_dir(const RENDER_OPTS_S *o) {
  if (!o->gradients.empty()) return o->gradients;
  struct stat st;
  if (stat("data/pal32.bmp", &st) == 0) return "data";
  /* installed beside the program (bin/../share/kav_colors), wherever that is */
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    dir = dir.substr(0, dir.rfind('/')) + "/share/kav_colors";
    if (stat((dir + "/pal32.bmp").c_str(), &st) == 0) return dir;
  }
  return KAV_DATA_DIR;
}
