/*
** export_bench.cpp -- the S export of the large animation beside writing
** the same files, byte counts alike, with plain fwrite.
*/
#include <stdio.h>
#include <sys/stat.h>
#include <benchmark/benchmark.h>
#include "export/export_steps.h"
#include "bench.h"

// Times three ways of leaving the same set of files: the export itself, Allegro's save_pcx on
// canvases made beforehand, and bare fwrite. All three take the animation and its path from
// export_input, and export_outputs gives them one shared list of names and sizes. That list runs
// by direction, then frame, with the pivot file last, and save_pcx_large builds its canvases in
// the same order because it pairs them by index. Sizes are read from disk, so they mean something
// only after an export has run.
struct OUT_FILE_S {
  std::string name;
  int64_t size;
};

/* The large animation loaded once, beside its file in the scratch folder. */
static BAM_ANIMATION_S *export_input(std::string *path) {
  // Stays loaded for the whole process and is shared, so callers must not free it. A failed
  // attempt leaves it NULL, and the next call tries again.
  static BAM_ANIMATION_S *bam = NULL;
  const BENCH_INPUTS_S *in = bench_inputs();
  *path = in->dir + "/large.bam";
  // The decoder reads the bytes in memory; the file is written beside them under the path the
  // export derives its names from.
  if (!bam && bench_write_file(*path, in->rle) == 0)
    bam = decode_bam(in->rle.data(), (int32_t)in->rle.size());
  return bam;
}

/* What one export writes, in its order. */
static std::vector<OUT_FILE_S> export_outputs(const char *path, const BAM_ANIMATION_S *bam) {
  std::vector<OUT_FILE_S> out;
  const BAM_ANIM_S *a = bam->anim;
  for (int i = 0; i < a->dir_count; i++)
    for (int j = 0; j < a->dirs[i].frame_count; j++)
      out.push_back(OUT_FILE_S{export_frame_name(path, i, j), 0});
  // With 8 directions of 50 frames the frames take indexes 0 to 399 and the pivot file 400.
  out.push_back(OUT_FILE_S{export_stem(path) + "_pivot.pcx", 0});
  for (OUT_FILE_S &f : out) {
    struct stat st;
    // -1 marks a file that could not be found, which keeps it apart from an empty one.
    f.size = stat(f.name.c_str(), &st) == 0 ? (int64_t)st.st_size : -1;
  }
  return out;
}

static void export_large(benchmark::State &state) {
  std::string path;
  const BAM_ANIMATION_S *bam = export_input(&path);
  if (!bam) {
    state.SkipWithError("no scratch folder");
    return;
  }
  for (auto _ : state)
    if (kav_pcx_save(path.c_str(), bam, nullptr) != 0) state.SkipWithError("no canvas");
  int64_t bytes = 0;
  // Summed after the timed loop, when the files exist and the stat calls cost the figure nothing.
  for (const OUT_FILE_S &f : export_outputs(path.c_str(), bam)) bytes += f.size;
  state.counters["bytes"] = (double)bytes;
}
BENCHMARK(export_large)->UseRealTime()->Unit(benchmark::kMillisecond);

/* save_pcx alone, on the canvases the export would hand it. */
static void save_pcx_large(benchmark::State &state) {
  std::string path;
  const BAM_ANIMATION_S *bam = export_input(&path);
  if (!bam) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const BAM_ANIM_S *a = bam->anim;
  int bg, ln;
  export_indexes(bam, &bg, &ln);
  std::vector<OUT_FILE_S> files = export_outputs(path.c_str(), bam);
  std::vector<BITMAP *> canvases;
  for (int i = 0; i < a->dir_count; i++)
    for (int j = 0; j < a->dirs[i].frame_count; j++) {
      canvases.push_back(create_bitmap_ex(8, a->w, a->h));
      export_frame_canvas(bam, i, j, canvases.back(), bg);
    }
  canvases.push_back(create_bitmap_ex(8, a->w, a->h));
  export_pivot_canvas(bam, canvases.back(), bg, ln);
  for (auto _ : state)
    for (size_t k = 0; k < files.size(); k++)
      save_pcx((files[k].name + ".save_pcx").c_str(), canvases[k], bam->pal);
  for (BITMAP *c : canvases) destroy_bitmap(c);
}
BENCHMARK(save_pcx_large)->UseRealTime()->Unit(benchmark::kMillisecond);

/* The same number of files of the same sizes, each one fwrite. */
static void fwrite_large(benchmark::State &state) {
  std::string path;
  const BAM_ANIMATION_S *bam = export_input(&path);
  // One untimed export first, so the sizes are there even when this benchmark is run alone.
  if (!bam || kav_pcx_save(path.c_str(), bam, nullptr) != 0) {
    state.SkipWithError("no export");
    return;
  }
  std::vector<OUT_FILE_S> files = export_outputs(path.c_str(), bam);
  std::vector<uint8_t> bytes;
  for (OUT_FILE_S &f : files) {
    if (f.size < 0) state.SkipWithError("export file missing");
    // One buffer serves every file, so it grows to the largest: sizes of 10, 30 and 20 leave it at
    // 30 bytes.
    if ((size_t)f.size > bytes.size()) bytes.resize((size_t)f.size, 0x5a);
    // Renamed only after the size was read under the export's own name; the exported files stay
    // untouched.
    f.name += ".fwrite";
  }
  for (auto _ : state)
    for (const OUT_FILE_S &f : files) {
      FILE *out = fopen(f.name.c_str(), "wb");
      if (!out || fwrite(bytes.data(), 1, (size_t)f.size, out) != (size_t)f.size)
        state.SkipWithError("can't write");
      // The close is timed too, since stdio may hold the last bytes back until then.
      if (out) fclose(out);
    }
}
BENCHMARK(fwrite_large)->UseRealTime()->Unit(benchmark::kMillisecond);
