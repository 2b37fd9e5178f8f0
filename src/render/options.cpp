/*
** options.cpp -- kav_render's command line.
*/
#include <errno.h>
#include <getopt.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "export/export.h"
#include "msg/msg.h"
#include "os/os.h"
#include "render/render.h"

#ifndef KAV_VERSION
// Used only when the build defines no version of its own.
#define KAV_VERSION "unknown"
#endif

// The limits in this text are typed out, as are those in render_parse_options, such as 1 to 50 for
// --fps and 1 to 8 for --scale; a change to one needs the same change in the other.
void render_usage(FILE *out) {
  fprintf(out,
    "usage: kav_render [options] PATH...\n"
    "Recolour animations' layers as the kav_colors viewer does, without a display.\n"
    "Every option applies to every animation. A PATH that is a folder stands for\n"
    "the animations in it (.bam and .bamc, any case).\n"
    "\n"
    "  --layer N=ROW     layer N (1 hair, 2 skin, 3-5 cloth) takes gradient row ROW\n"
    "                    and is switched on (repeatable)\n"
    "  --off N           switch layer N off\n"
    "  --user            start from the animation's user file, as the viewer does\n"
    "  --gradients DIR   folder of pal32.bmp and pal32idx.txt (default: $KAV_GRADIENTS,\n"
    "                    else data/, the installed library or the source tree's data/)\n"
    "  --dir D           direction D only\n"
    "  --frame F         frame F only\n"
    "  --format FMT      png (default), pcx, gif or webp (one animated image per\n"
    "                    direction), or bam (the animation itself, recoloured;\n"
    "                    needs --out)\n"
    "  --fps F           GIF or WebP frames a second, 1 to 50 (default 15)\n"
    "  --shadow S        palette entry 1 opaque (default) or translucent: black at\n"
    "                    half opacity, as the game draws a creature's shadow\n"
    "                    (png and webp only)\n"
    "  --scale K         enlarge every image K times, 1 to 8 (default 1)\n"
    "  --out DIR         where the files go, made when missing (default: here)\n"
    "  -r, --recursive   folders stand for their subfolders' animations too, whose\n"
    "                    files go into the same subfolders of --out\n"
    "  --sheet           frames side by side: one image of direction D with --dir,\n"
    "                    else one image of all directions, one row each\n"
    "  --swatches N      the frame in every gradient of the library for layer N\n"
    "  --gallery         a page of every file's previews, DIR/index.html\n"
    "                    (needs --out DIR)\n"
    "  --info            what the file holds; with --json, as JSON\n"
    "  --jobs N          work on N files at once (default: the machine's cores)\n"
    "  --max-pixels N    most pixels one file's images may come to, all of them\n"
    "                    together (default 268435456)\n"
    "  -h, --help        this text\n"
    "  --version         the version\n"
    "  --                what follows are paths, even when they begin with '-'\n");
}

/* RENDER_OK when all of the answer to --help or --version (`what`) reached
   standard output, else RENDER_FAILED after its line. */
static int answered(const char *what) {
  // printf may only have filled the buffer, so a full disk or closed output can first show at this
  // flush. ferror adds failures from before it.
  if (fflush(stdout) == 0 && !ferror(stdout)) return RENDER_OK;
  kav_msg("can't write %s : %s\n", what, strerror(errno ? errno : EIO));
  return RENDER_FAILED;
}

/* A whole decimal number within lo .. hi. */
static int parse_int(const char *text, int lo, int hi, int *value) {
  char *end;
  // An empty text is refused here because strtol would return 0 for it with nothing left over,
  // which would pass as a number.
  if (!text || !*text) return -1;
  long v = strtol(text, &end, 10);
  // Anything left after the digits is refused, so "12x" fails. A number too large for long comes
  // back as the nearest limit of long, which lies outside the ranges used here. *value is
  // untouched on failure.
  if (*end || v < lo || v > hi) return -1;
  *value = (int)v;
  return 0;
}

/* The bad-usage line: "what: arg", or only "what" when there is no arg. */
static int bad(const char *what, const char *arg) {
  // Callers whose message is complete pass "" as arg, which leaves out the colon.
  if (arg && *arg) kav_msg("%s: %s\n", what, arg);
  else kav_msg("%s\n", what);
  fputs("Try 'kav_render --help'.\n", stderr);
  // Returned from here so that a caller can print the line and leave in one statement.
  return RENDER_USAGE;
}

/* --layer N=ROW: the row into o, and N into *layer_n. */
static int parse_layer(const char *arg, RENDER_OPTS_S *o, int *layer_n) {
  const char *eq = arg ? strchr(arg, '=') : NULL;
  int n, row;
  if (!eq) return bad("--layer wants N=ROW", arg);
  // The text is cut at the first '=': "2=17" gives layer 2 and row 17. "=17" fails on the empty
  // layer, and "2=1=7" on the row "1=7".
  std::string layer(arg, eq - arg);
  if (parse_int(layer.c_str(), 1, 5, &n) != 0) return bad("--layer: no layer N (1 to 5)", arg);
  // Only the range is checked here, not whether the gradient library has such a row.
  if (parse_int(eq + 1, 0, 32767, &row) != 0) return bad("--layer: no gradient row", arg);
  o->layer_row[n] = row;
  *layer_n = n;
  return RENDER_OK;
}

static int parse_format(const char *arg, RENDER_OPTS_S *o) {
  // Matching against render_format_name means that a new row in that table is accepted at once;
  // only the message below lists the names by hand.
  for (int f = 0; f < RENDER_FORMATS; f++)
    if (strcmp(arg, render_format_name(f)) == 0) {
      o->format = f;
      return RENDER_OK;
    }
  return bad("--format is png, pcx, gif, webp or bam", arg);
}

static int parse_shadow(const char *arg, RENDER_OPTS_S *o) {
  if (strcmp(arg, "opaque") == 0) o->shadow = RENDER_SHADOW_OPAQUE;
  else if (strcmp(arg, "translucent") == 0) o->shadow = RENDER_SHADOW_TRANSLUCENT;
  else return bad("--shadow is opaque or translucent", arg);
  return RENDER_OK;
}

/* The option that getopt could not take, as the user wrote it. */
static std::string offending(char **argv) {
  // For a short option optopt holds its letter, which is needed because several can share one
  // word: with "-xr" the culprit is "-x". An unknown long option leaves it 0, and a long one
  // lacking its value sets it to 256 or more, so then the word just read is taken.
  std::string arg = optopt && optopt < 256 ? std::string("-") + (char)optopt : argv[optind - 1];
  // A value joined to the name is cut off, so "--bogus=3" is reported as "--bogus".
  size_t eq = arg.find('=');
  return eq == std::string::npos ? arg : arg.substr(0, eq);
}

/* Options that make no sense together. */
static int check_combinations(const RENDER_OPTS_S *o, const int given[]) {
  if (o->sheet && o->swatches) return bad("--sheet and --swatches don't go together", "");
  if (o->json && !o->info) return bad("--json goes with --info", "");
  if (o->format == RENDER_GIF || o->format == RENDER_WEBP) {
    std::string fmt = render_format_name(o->format), word = render_format_word(o->format);
    if (o->sheet) return bad(("--sheet doesn't go with --format " + fmt).c_str(), "");
    if (o->swatches) return bad(("--swatches doesn't go with --format " + fmt).c_str(), "");
    // -1 stands for no --frame, so frame 0 counts as given.
    if (o->frame >= 0)
      return bad(("--frame doesn't go with --format " + fmt + " (a " + word + " is a direction)").c_str(),
                 "");
  }
  if (o->shadow == RENDER_SHADOW_TRANSLUCENT) {
    // One reason per format, in the order of the RENDER_ format constants; an empty one means that
    // translucent is allowed.
    static const char *const why[RENDER_FORMATS] = {
        "", ": a PCX has no transparency", ": a GIF pixel is either opaque or clear",
        ": the game draws the shadow of a BAM itself", ""};
    if (why[o->format][0])
      return bad((std::string("--shadow translucent doesn't go with --format ") +
                  render_format_name(o->format) + why[o->format]).c_str(), "");
  }
  if (o->gallery) {
    if (o->info) return bad("--gallery doesn't go with --info", "");
    if (o->format == RENDER_BAM) return bad("--gallery doesn't go with --format bam", "");
    if (!o->out_given) return bad("--gallery wants --out DIR", "");
  }
  if (o->format == RENDER_BAM) {
    // The order must match the slots of given in render_parse_options, as the index alone ties a
    // name to its option.
    static const char *const names[] = {"--scale", "--sheet", "--swatches", "--dir", "--frame",
                                        "--fps"};
    // given is asked instead of the values because an option may be written with its default, as
    // in --scale 1.
    for (int k = 0; k < 6; k++)
      if (given[k]) {
        std::string what = std::string(names[k]) + " doesn't go with --format bam";
        return bad(what.c_str(), "");
      }
    // With --info the folder is not demanded.
    if (!o->out_given && !o->info) return bad("--format bam wants --out DIR", "");
  }
  // The parser accepts no --fps below 1, so 0 can stand for not given. BAM has been refused with
  // its own message above.
  if (o->fps && o->format != RENDER_GIF && o->format != RENDER_WEBP)
    return bad("--fps goes with --format gif or webp", "");

  return RENDER_OK;
}

// Fills *o from scratch and returns RENDER_OK, or RENDER_USAGE once the line about the first
// mistake is printed. After --help or --version *done is -1 and the status tells whether the
// answer could be written, so the caller must stop even on RENDER_OK.
int render_parse_options(int argc, char **argv, RENDER_OPTS_S *o, int *done) {
  // Starting at 256 keeps these values apart from the short options' characters, which offending
  // relies on as well.
  enum { O_LAYER = 256, O_OFF, O_USER, O_GRADIENTS, O_DIR, O_FRAME, O_FORMAT, O_SCALE,
         O_OUT, O_SHEET, O_SWATCHES, O_INFO, O_JSON, O_HELP, O_FPS, O_JOBS, O_VERSION,
         O_SHADOW, O_GALLERY, O_RECURSIVE, O_MAX_PIXELS };
  static const struct option longs[] = {
    {"layer", required_argument, 0, O_LAYER}, {"off", required_argument, 0, O_OFF},
    {"user", no_argument, 0, O_USER}, {"gradients", required_argument, 0, O_GRADIENTS},
    {"dir", required_argument, 0, O_DIR}, {"frame", required_argument, 0, O_FRAME},
    {"format", required_argument, 0, O_FORMAT}, {"scale", required_argument, 0, O_SCALE},
    {"out", required_argument, 0, O_OUT}, {"sheet", no_argument, 0, O_SHEET},
    {"swatches", required_argument, 0, O_SWATCHES}, {"info", no_argument, 0, O_INFO},
    {"json", no_argument, 0, O_JSON}, {"help", no_argument, 0, O_HELP},
    {"fps", required_argument, 0, O_FPS}, {"jobs", required_argument, 0, O_JOBS},
    {"version", no_argument, 0, O_VERSION}, {"shadow", required_argument, 0, O_SHADOW},
    {"gallery", no_argument, 0, O_GALLERY}, {"recursive", no_argument, 0, O_RECURSIVE},
    {"max-pixels", required_argument, 0, O_MAX_PIXELS},
    {0, 0, 0, 0}};
  *o = RENDER_OPTS_S();
  // Row 0 is a real gradient row, so -1 has to mark a layer that was not given one; direction and
  // frame need the same marker below.
  for (int k = 0; k < LAYER_COUNT; k++) o->layer_row[k] = -1;
  o->dir = o->frame = -1;
  o->out = ".";
  o->jobs = os_cpu_count();
  o->max_pixels = EXPORT_MAX_PIXELS;
  *done = 0;
  int given[6] = {0};  /* --scale, --sheet, --swatches, --dir, --frame, --fps */
  // The words are kept as typed, so that a clash between --layer and --off can be reported after
  // the loop, whichever came first.
  const char *layer_arg[LAYER_COUNT] = {0}, *off_arg[LAYER_COUNT] = {0};  /* the last of each */
  // Stops getopt from printing its own messages; the lines come from bad instead.
  opterr = 0;
  optind = 0;  /* 0: getopt starts afresh, whatever it parsed before */
  int c, n;
  const char *last_value = NULL;
  /* ':' first: a missing value is told apart from an unknown option */
  while ((c = getopt_long(argc, argv, ":hr", longs, NULL)) != -1) {
    int r = RENDER_OK;
    switch (c) {
      case O_LAYER:
        // n is set only on success, so it may be used as an index only after the test that
        // follows.
        r = parse_layer(optarg, o, &n);
        if (r == RENDER_OK) layer_arg[n] = optarg;
        break;
      case O_OFF:
        if (parse_int(optarg, 1, 5, &n) != 0) return bad("--off: no layer N (1 to 5)", optarg);
        o->layer_off[n] = -1;
        off_arg[n] = optarg;
        break;
      case O_USER: o->use_user_file = -1; break;
      case O_GRADIENTS:
        o->gradients = optarg;
        o->gradients_given = 1;
        break;
      case O_DIR:
        if (parse_int(optarg, 0, 255, &o->dir) != 0) return bad("--dir: no direction", optarg);
        given[3] = 1;
        break;
      case O_FRAME:
        if (parse_int(optarg, 0, 32767, &o->frame) != 0) return bad("--frame: no frame", optarg);
        given[4] = 1;
        break;
      case O_FORMAT: r = parse_format(optarg, o); break;
      case O_SHADOW: r = parse_shadow(optarg, o); break;
      case O_GALLERY: o->gallery = -1; break;
      case 'r':
      case O_RECURSIVE: o->recursive = -1; break;
      case O_SCALE:
        if (parse_int(optarg, 1, 8, &o->scale) != 0) return bad("--scale is 1 to 8", optarg);
        given[0] = 1;
        break;
      case O_FPS:
        if (parse_int(optarg, 1, 50, &o->fps) != 0) return bad("--fps is 1 to 50", optarg);
        given[5] = 1;
        break;
      case O_JOBS:
        // The message states the limit as a number, so it has to follow RENDER_JOBS_MAX.
        if (parse_int(optarg, 1, RENDER_JOBS_MAX, &o->jobs) != 0)
          return bad("--jobs is 1 to 256", optarg);
        break;
      case O_MAX_PIXELS: {
        char *end;
        long long v = optarg && *optarg ? strtoll(optarg, &end, 10) : 0;
        // The empty text is tested before *end, as strtoll was not called for it and end is unset.
        // A count too large for long long comes back as LLONG_MAX, so that value is refused
        // instead of passing as a limit.
        if (!optarg || !*optarg || *end || v < 1 || v == LLONG_MAX)
          return bad("--max-pixels is a count of pixels above 0", optarg);
        o->max_pixels = v;
        break;
      }
      case O_OUT:
        o->out = optarg;
        o->out_given = 1;
        if (o->out.empty()) return bad("--out wants a folder", "");
        break;
      case O_SHEET: o->sheet = -1; given[1] = 1; break;
      case O_SWATCHES:
        if (parse_int(optarg, 1, 5, &o->swatches) != 0)
          return bad("--swatches: no layer N (1 to 5)", optarg);
        given[2] = 1;
        break;
      case O_INFO: o->info = -1; break;
      case O_JSON: o->json = -1; break;
      case 'h':
      // Answers at once: options after this one are not looked at, and a missing PATH is no
      // mistake.
      case O_HELP: render_usage(stdout); *done = -1; return answered("the usage text");
      case O_VERSION:
        printf("kav_render %s\n", KAV_VERSION);
        *done = -1;
        return answered("the version");
      case ':': return bad((offending(argv) + " wants a value").c_str(), "");
      default: return bad("unknown option", offending(argv).c_str());
    }
    if (r != RENDER_OK) return r;
    // optarg is NULL for an option without a value, so this keeps pointing at the latest value,
    // whichever option it belonged to.
    if (optarg) last_value = optarg;
  }
  /* the options without the PATHs, and without a "--" that ended them
     (one that is an option's value stays) */
  int end = optind > 1 && strcmp(argv[optind - 1], "--") == 0 && argv[optind - 1] != last_value
                ? optind - 1 : optind;
  // getopt_long moves the paths behind the options, so this range holds options and their values
  // even when the user mixed them. The "--" is told by its address, not its text: "--sheet --
  // a.bam" keeps only "--sheet", while in "--out -- a.bam" it is the folder's name and stays.
  o->given.assign(argv + 1, argv + end);
  // files and subs grow together, since entry i of one belongs to entry i of the other; a path
  // from the command line starts with an empty sub.
  for (int i = optind; i < argc; i++) {
    o->files.push_back(argv[i]);
    o->subs.push_back("");
  }
  if (o->files.empty()) return bad("no animation file given", "");
  // Only the same layer in both options is a clash: --layer 2=17 with --off 3 passes, with --off 2
  // it is refused.
  for (int k = 1; k < LAYER_COUNT; k++)
    if (layer_arg[k] && off_arg[k]) {
      std::string what = std::string("--layer ") + layer_arg[k] + " and --off " + off_arg[k] +
                         " don't go together";
      return bad(what.c_str(), "");
    }
  // Left to the end because these rules need the final values; checked inside the loop, the
  // outcome would depend on the order of the options.
  return check_combinations(o, given);
}
