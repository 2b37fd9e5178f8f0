/*
** main.cpp -- runs every benchmark once, measures the loader's peak memory
** in a fresh process per file, and prints one table: each figure, its
** floor, their ratio and the ratio it must stay under.
*/
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <map>
#include <benchmark/benchmark.h>
#include "bam/bam.h"
#include "input/input.h"
#include "bench.h"

/* Nanoseconds per iteration of every benchmark that ran, by name: the
   fastest repetition, the one least disturbed by the rest of the machine. */
static std::map<std::string, double> times;

/* Figures that are no times, by name: the largest of the runs. */
static std::map<std::string, double> kept;

void bench_keep(const char *name, double value) {
  // The count test has to come first: looking up a missing name inserts 0, and a first value of -2
  // would then lose to it.
  if (!kept.count(name) || kept[name] < value) kept[name] = value;
}

/* Google Benchmark's reporter interface: keeps the times, prints progress. */
class Collector : public benchmark::BenchmarkReporter {
 public:
  // Returning true lets the run go on; false would make the library run nothing.
  bool ReportContext(const Context &) override { return true; }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      // Aggregates such as the standard deviation are no run times, and a small one would win as
      // the fastest.
      if (r.run_type == Run::RT_Aggregate) continue;
      std::string name = r.benchmark_name();
      // UseRealTime adds this suffix to the name. Cutting it turns "decode/rle/real_time" into
      // "decode/rle", the spelling the table's rows look up.
      size_t cut = name.find("/real_time");
      if (cut != std::string::npos) name.erase(cut);
      // A skipped run leaves no entry in times, so a row that depends on it alone finds no figure
      // instead of a zero.
      if (r.error_occurred) {
        fprintf(stderr, "  %-28s skipped: %s\n", name.c_str(), r.error_message.c_str());
        continue;
      }
      // The library gives the time per iteration in the benchmark's own unit, and the multiplier
      // is that unit's count per second. For one reported in milliseconds, 12.5 becomes 12.5 * 1e9
      // / 1e3 = 12,500,000 ns.
      double ns = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      // A repetition that is no faster is neither stored nor printed.
      if (times.count(name) && times[name] <= ns) continue;
      times[name] = ns;
      fprintf(stderr, "  %-28s %14.0f ns  (%lld iterations)\n", name.c_str(), ns,
              (long long)r.iterations);
    }
  }
};

/* kB of one "Name:   N kB" line of /proc/self/status, or -1. */
static long status_kb(const char *field) {
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  size_t n = strlen(field);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, field, n) == 0 && line[n] == ':') kb = atol(line + n + 1);
  fclose(f);
  return kb;
}

/* Child: the most the process held while it opened one file as both
   programs do (read, decoded, the file's bytes let go), above what it held
   before. Prints the bytes. */
static int peak_child(const char *path) {
  // Done before the first reading, so that the library's set-up counts as held before and not as
  // part of the load.
  headless_allegro();
  long before = status_kb("VmRSS");
  OPENED_S opened;
  int r = opened_load(path, 0, &opened);
  // VmHWM is the highest resident size since the process began and does not fall when memory is
  // freed, so buffers released during the load still count.
  long peak = status_kb("VmHWM");
  // Nothing is printed on failure, and the exit status of 1 tells load_peak to drop the figure.
  if (r != 0 || before < 0 || peak < 0) return 1;
  // From kilobytes to bytes: 6000 kB before and a peak of 40000 kB print 34000 * 1024 = 34816000.
  printf("%ld\n", (peak - before) * 1024);
  opened_free(&opened);
  return 0;
}

/* Peak bytes of loading `bytes` from a file, measured in a fresh process; -1. */
static double load_peak(const BYTES &bytes, const char *name) {
  const BENCH_INPUTS_S *in = bench_inputs();
  std::string path = in->dir + "/" + name;
  char self[4096];
  // readlink writes no terminating zero; the byte held back here is where it is put below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  // The scratch folder is tested before the write, so without one no file is created.
  if (in->dir.empty() || n <= 0 || bench_write_file(path, bytes) != 0) return -1;
  self[n] = 0;
  // Runs this same program again, where --peak leads main straight to peak_child. The quotes keep
  // paths with spaces in one piece for the shell popen starts.
  std::string cmd = std::string("'") + self + "' --peak '" + path + "'";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  double peak = -1;
  if (fscanf(p, "%lf", &peak) != 1) peak = -1;
  // A child that failed voids the figure even if a number had been read from it.
  if (pclose(p) != 0) peak = -1;
  unlink(path.c_str());
  return peak;
}

// The unit is chosen before rounding, so 999,999 ns prints as "1000.0 us" and 1,000,000 ns as
// "1.00 ms".
static std::string human_time(double ns) {
  char s[32];
  if (ns >= 1e6) snprintf(s, sizeof s, "%.2f ms", ns / 1e6);
  else if (ns >= 1e3) snprintf(s, sizeof s, "%.1f us", ns / 1e3);
  else snprintf(s, sizeof s, "%.0f ns", ns);
  return s;
}

// The 400 pictures of 64 KiB, 26,214,400 bytes, print as "25.0 MiB".
static std::string human_bytes(double b) {
  char s[32];
  snprintf(s, sizeof s, "%.1f MiB", b / (1024.0 * 1024.0));
  return s;
}

/* Sum of the named benchmarks' times, or -1 when one did not run. */
static double sum_of(const std::vector<const char *> &names) {
  // An empty list gives 0, not -1, which is why print_time_rows tests for a missing floor itself.
  double sum = 0;
  for (const char *n : names) {
    auto it = times.find(n);
    // One absent part voids the whole sum, since a partial floor would make the ratio look worse
    // than it is. find is used because indexing the map would add a zero entry for the name.
    if (it == times.end()) return -1;
    sum += it->second;
  }
  return sum;
}

// One row of the time table. The run lists hold benchmark names as Collector stores them, without
// the real-time suffix, and the times in a list are added up: the floor of "decode/rle_bamc" is
// "inflate_stream/rle_bamc" plus "decode/rle". A name that matches no finished benchmark has no
// time.
struct ROW_S {
  const char *figure;
  std::vector<const char *> figure_runs;
  const char *floor;
  std::vector<const char *> floor_runs;
  double target;  /* ratio not to exceed; 0: none */
  const char *note;  /* what the floor is and why it bounds the figure */
};

// Turns the times Collector gathered into table rows, so it must run after the benchmarks. The
// texts with counts in them are formatted first because ROW_S keeps only pointers to them.
static void print_time_rows(void) {
  static char copy_large[64], copy_corpus[64];
  snprintf(copy_large, sizeof copy_large, "memcpy of the %lld picture bytes",
           (long long)bench_inputs()->picture_bytes);
  snprintf(copy_corpus, sizeof copy_corpus, "memcpy of the %lld picture bytes",
           (long long)bench_inputs()->corpus_picture_bytes);
  static char bitmaps_corpus[64], blocks_corpus[64];
  // The list holds a width and a height for each picture, so 180 numbers make 90 pictures. Without
  // the corpus it is 0, and the corpus rows come out as not run because their benchmarks were
  // skipped.
  const int corpus_pictures = (int)bench_inputs()->corpus_sides.size() / 2;
  snprintf(bitmaps_corpus, sizeof bitmaps_corpus, "%d warm 8-bit bitmaps, memcpy into each",
           corpus_pictures);
  snprintf(blocks_corpus, sizeof blocks_corpus, "memcpy into %d warm blocks, same sizes",
           corpus_pictures);
  const char *read_large = "AVX2 or of every byte, same pictures";
  const char *read_corpus = read_large;
  const char *first_touch = "each picture's pages are new to the process: the kernel's first "
                            "touch of them, not the copy, bounds the load";
  // Printed in this order; an indented figure belongs to the row above it. A benchmark may be a
  // floor in one row and the figure in another, as "copy_fresh" is, which shows what the floor
  // itself is made of.
  const ROW_S rows[] = {
    {"decode_bam, large run-length", {"decode/rle"}, "memcpy into 400 fresh 64 KiB blocks",
     {"copy_fresh"}, 3, first_touch},
    {"  the same, heap kept warm", {"decode/rle_warm"}, "memset of 400 warm 64 KiB blocks",
     {"fill_warm"}, 0,
     "the pictures' pages are the last load's: writing every picture byte once bounds it; runs "
     "of a few bytes each cost far more than that"},
    {"decode_bam, large raw", {"decode/raw"}, "memcpy from the file, 400 fresh blocks",
     {"copy_fresh_file"}, 1.5,
     "each picture's bytes copied from the file into a fresh 64 KiB block: the kernel's first "
     "touch of the pages and the copy bound the load"},
    {"  the same, heap kept warm", {"decode/raw_warm"}, "memcpy from the file, 400 warm blocks",
     {"copy_warm"}, 1.5,
     "each picture's bytes copied from the file into a 64 KiB block the last pass wrote too: "
     "the copy a raw picture cannot do without"},
    {"  400 warm bitmaps made, a memcpy each", {"copy_warm_bitmaps"},
     "memcpy from the file, 400 warm blocks", {"copy_warm"}, 0,
     "the same copies into Allegro bitmaps made anew, as the decoder leaves the pictures: "
     "its own work but the parsing, so no floor of it (the ratio is Allegro's share)"},
    {"decode_bam, BAMC of large run-length", {"decode/rle_bamc"},
     "uncompress + decode_bam of the plain twin", {"inflate_stream/rle_bamc", "decode/rle"}, 1.1,
     "the container is the plain file deflated: inflating it, then decoding the plain twin, "
     "bounds it"},
    {"decode_bam, BAMC of large raw", {"decode/raw_bamc"},
     "uncompress + decode_bam of the plain twin", {"inflate_stream/raw_bamc", "decode/raw"}, 1.1,
     "the same two steps for the raw twin"},
    {"memcpy into 400 fresh 64 KiB blocks", {"copy_fresh"}, copy_large, {"memcpy_large"}, 0,
     "the same bytes into one block already there: the ratio is what fresh pages add"},
    {"uncompress of raw, fresh 4 KiB pages", {"inflate_fresh/raw_bamc"},
     "uncompress into a block already there", {"inflate_stream/raw_bamc"}, 0,
     "the same inflation into pages already there: the ratio is what fresh pages add"},
    {"uncompress of raw, fresh 2 MiB pages", {"inflate_fresh_huge/raw_bamc"},
     "uncompress into a block already there", {"inflate_stream/raw_bamc"}, 0,
     "the loader's inflated copy: whole huge pages, a fault and a zeroing each"},
    {"  the same, run-length", {"inflate_fresh_huge/rle_bamc"},
     "uncompress into a block already there", {"inflate_stream/rle_bamc"}, 0,
     "the same for the run-length twin"},
    {"decode_bam, CHMB1G11.BAM, heap warm", {"decode/corpus"}, bitmaps_corpus,
     {"copy_warm_bitmaps_corpus"}, 1.5,
     "small raw pictures, each an Allegro bitmap of its own, on pages the last load used (its "
     "280 KiB are too few for fresh pages to be told apart): making the bitmaps (two blocks "
     "each, rows set up) and the copy bound the load"},
    {"  the floor, warm bitmaps", {"copy_warm_bitmaps_corpus"}, blocks_corpus,
     {"copy_warm_corpus"}, 0, "the same sizes as plain blocks: the ratio is Allegro's share"},
    {"  warm blocks, same sizes", {"copy_warm_corpus"}, copy_corpus, {"memcpy_corpus"}, 0,
     "the same bytes into one block already there"},
    {"scan_layer_usage, large, layer unused", {"scan_unused/rle"}, read_large,
     {"read_pass/rle"}, 1.5,
     "a layer of the palette that no pixel draws with keeps the scan to the last pixel: every "
     "byte of the same pictures read once, 32 at a time, bounds it"},
    {"  its portable form (no AVX2)", {"scan_portable/rle"}, read_large, {"read_pass/rle"}, 0,
     "two pixels a lookup in a table of 64 Ki entries, every pixel"},
    {"scan_layer_usage, CHMB1G11.BAM, unused", {"scan_unused/corpus"}, read_corpus,
     {"read_pass/corpus"}, 2.5,
     "the same bound; its 90 small pictures cost a call and a short stretch each"},
    {"  its portable form (no AVX2)", {"scan_portable/corpus"}, read_corpus, {"read_pass/corpus"},
     0, "the same bound, every pixel looked up"},
    {"scan_layer_usage, large, as it is", {"scan/rle"}, "(no floor)", {}, 0,
     "every layer of its palette is found in the first picture and the scan stops there: it "
     "reads too few pixels for any pass over them all to bound it"},
    {"scan_layer_usage, CHMB1G11.BAM, as it is", {"scan/corpus"}, "(no floor)", {}, 0,
     "the same: it stops once the five layers are found"},
    {"recolour_palette, 5 active layers", {"recolour"}, "(no floor)", {}, 0,
     "160 palette entries taken from the gradient rows: no smaller work does the same"},
    {"frame view's stretch_blit, large", {"stretch_frame/large"},
     "(no floor) blit of the 800 x 600 buffer", {"blit_buffer"}, 0,
     "no floor: beside it the copy every screen shown makes; it is drawn only when the frame "
     "shown changes, and an idle iteration draws nothing"},
    {"S export of the large animation", {"export_large"}, "fwrite of the same files and bytes",
     {"fwrite_large"}, 0,
     "the export makes a canvas a frame, encodes it as PCX and writes it: the files it leaves, "
     "written with one fwrite each, bound it"},
    {"  beside Allegro's PCX writer", {"export_large"}, "(no floor) save_pcx of its canvases",
     {"save_pcx_large"}, 1.2,
     "not a floor, which a writer of its own may beat: the export no slower than the "
     "library's save_pcx on canvases made already"},
    {"  Allegro's save_pcx of its canvases", {"save_pcx_large"}, "fwrite of the same files and bytes",
     {"fwrite_large"}, 0,
     "beside it, not a floor: the library's own PCX writer on the canvases made already"},
  };
  for (const ROW_S &row : rows) {
    double fig = sum_of(row.figure_runs);
    // An empty list means the row has no floor; sum_of would return 0 for it.
    double flo = row.floor_runs.empty() ? -1 : sum_of(row.floor_runs);
    if (fig < 0) {
      bench_print_line(row.figure, "not run", row.floor, "", -1, "", "");
      continue;
    }
    // The test keeps a missing floor out of the division, and bench_print_line shows the resulting
    // -1 as "-".
    double ratio = flo > 0 ? fig / flo : -1;
    char target[16] = "";
    if (row.target > 0) snprintf(target, sizeof target, "<= %.1f x", row.target);
    // No verdict without both a target and a ratio. The comparison uses the unrounded ratio, so
    // 3.004 against a target of 3 shows as 3.00 and still reads "NOT MET".
    const char *verdict = row.target <= 0 || ratio < 0 ? "" : ratio <= row.target ? "met" : "NOT MET";
    bench_print_line(row.figure, human_time(fig), row.floor, flo > 0 ? human_time(flo) : "", ratio,
               target, verdict);
    printf("    (%s)\n", row.note);
  }
}

/* One row of peak memory: `bytes` opened in a fresh process, against the
   bytes of its pictures. */
static void print_memory_row(const char *figure, const BYTES &bytes, const char *file,
                             double pictures) {
  double peak = load_peak(bytes, file);
  if (peak < 0) {
    bench_print_line(figure, "not run", "bytes its pictures need", human_bytes(pictures), -1, "", "");
    return;
  }
  // The fixed 32 MiB is room for what does not grow with the pictures. For 25 MiB of pictures the
  // limit is 1.2 * 25 + 32 = 62 MiB, so a peak of 50 MiB is met although the ratio printed beside
  // it is 2.00.
  int met = peak <= 1.2 * pictures + 32.0 * 1024 * 1024;
  bench_print_line(figure, human_bytes(peak), "bytes its pictures need", human_bytes(pictures),
                   peak / pictures, "<= 1.2 x+32MiB", met ? "met" : "NOT MET");
}

static void print_memory_rows(void) {
  const BENCH_INPUTS_S *in = bench_inputs();
  // Points into the inputs bench_inputs keeps for the life of the process, so no animation is
  // copied.
  const struct { const char *figure; const BYTES *bytes; const char *file; } rows[] = {
    {"peak memory, opening large run-length", &in->rle, "peak_rle.bam"},
    {"peak memory, opening large raw", &in->raw, "peak_raw.bam"},
    {"peak memory, opening BAMC of run-length", &in->rle_bamc, "peak_rle_bamc.bam"},
    {"peak memory, opening BAMC of raw", &in->raw_bamc, "peak_raw_bamc.bam"},
  };
  // All four files hold the same pictures, differing only in how they are packed, so one picture
  // size is the floor for each.
  for (const auto &row : rows)
    print_memory_row(row.figure, *row.bytes, row.file, (double)in->picture_bytes);
  printf("    (every peak row: the floor is the bytes its decoded pictures take, which the "
         "loader must hold; the file's bytes and the library come on top)\n");
  // 16, 64 and 256 MiB ask for 256, 1024 and 4096 entries, each a multiple of the 8 directions as
  // bench_animation requires.
  for (int mib : {16, 64, 256})  /* 16 pictures of 64 KiB a MiB */
    for (int raw = 0; raw <= 1; raw++) {
      char figure[64];
      snprintf(figure, sizeof figure, "peak memory, opening %d MiB %s", mib,
               raw ? "raw" : "run-length");
      // The animation is built in this process but opened in the child, so the memory spent
      // building it is not in the peak. load_peak removes the file after its measurement, which
      // lets all six sizes share one name.
      print_memory_row(figure, bench_animation(16 * mib, raw), "peak_sized.bam",
                       (double)mib * 1024 * 1024);
    }
}

int main(int argc, char **argv) {
  // Has to come before everything else: making the inputs would raise the child's high-water mark
  // far above what the load needs, and the benchmark library does not know this option.
  if (argc == 3 && strcmp(argv[1], "--peak") == 0) return peak_child(argv[2]);
  if (argc == 3 && strcmp(argv[1], "--write") == 0)  /* the large animation, for the viewer */
    return bench_write_file(argv[2], bench_inputs()->rle) == 0 ? 0 : 1;
  if (argc == 3 && strcmp(argv[1], "--write-huge") == 0)  /* 8192 x 8192 frames */
    return bench_write_file(argv[2], bench_huge_animation()) == 0 ? 0 : 1;
  /* fixed thresholds: every cold load gets fresh pages, whatever ran before */
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  // Setting a threshold by hand also stops glibc from adjusting it as blocks are freed. The 64 KiB
  // pictures stay below it and come from the heap, while larger blocks such as an inflated file
  // get mappings of their own.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // Takes the library's own options out of argv, such as the filter that picks benchmarks; figures
  // left out that way show as not run.
  benchmark::Initialize(&argc, argv);
  fprintf(stderr, "making the inputs...\n");
  // Builds everything once up front; later calls return the same struct. Progress goes to stderr,
  // which leaves stdout to the table.
  const BENCH_INPUTS_S *in = bench_inputs();
  fprintf(stderr, "large animation: %zu bytes run-length, %zu raw, %zu and %zu as BAMC; "
          "corpus file: %s\n", in->rle.size(), in->raw.size(), in->rle_bamc.size(),
          in->raw_bamc.size(), in->corpus.empty() ? "absent" : "CHMB1G11.BAM");
  Collector collect;
  // Passing Collector replaces the library's console report and fills times, which the time rows
  // below read.
  benchmark::RunSpecifiedBenchmarks(&collect);
  printf("\n");
  // The widths match those in bench_print_line; change both together or the columns drift apart.
  printf("%-38s %11s  %-40s %11s %7s  %-13s %s\n", "figure", "value", "floor", "value",
         "ratio", "target", "");
  print_time_rows();
  print_memory_rows();
  // Comes last and measures a separate program, so it needs none of the benchmark times.
  bench_print_gif_peak_row();
  benchmark::Shutdown();
  // The status is 0 even when a row reads "NOT MET"; verdicts are found only in the table.
  return 0;
}
