/*
** kav_render --format bam: the animation comes back with only its ramps'
** palette entries changed, at the gradient's own 8 bits, and the loader
** reads the same directions, frames and pixels from it; a palette that
** shares bytes with another structure is not written back.
*/
#include <string.h>
#include <unistd.h>
#include <zlib.h>
#include "bam/bam.h"
#include "render_support.h"

namespace {

const int RAMP_FIRST[6] = {0, 2, 34, 66, 98, 130};  /* the sample's five ramps */

/* The sample's bytes with every palette entry's fourth byte set to 0x5a. */
BYTES marked_sample(int32_t *pal_at) {
  BYTES b = read_bytes(SAMPLE_PATH);
  *pal_at = (int32_t)test_le32(b, 16);
  for (int i = 0; i < 256; i++) b[(size_t)*pal_at + 4 * i + 3] = 0x5a;
  return b;
}

/* What the output must be: the input with layer t's 32 entries taking
   row rows[t] of the library (-1: left alone), blue, green, red. */
BYTES expected_bam(BYTES bam, int32_t pal_at, const int rows[6]) {
  headless_allegro();
  BITMAP *lib = load_picture(KAV_SOURCE "/data/pal32.bmp", NULL);
  EXPECT_NE(lib, nullptr);
  if (!lib) return bam;
  for (int t = 1; t <= 5; t++)
    for (int k = 0; k < 32 && rows[t] >= 0; k++) {
      int c = getpixel(lib, k * lib->w / 32, rows[t]);
      size_t at = (size_t)pal_at + 4 * (RAMP_FIRST[t] + k);
      bam[at] = (uint8_t)getb(c);
      bam[at + 1] = (uint8_t)getg(c);
      bam[at + 2] = (uint8_t)getr(c);
    }
  destroy_bitmap(lib);
  return bam;
}

BYTES inflate_bamc(const BYTES &file) {
  if (file.size() < 12) return {};
  uLongf size = test_le32(file, 8);
  BYTES out(size);
  if (uncompress(out.data(), &size, file.data() + 12, file.size() - 12) != Z_OK) return {};
  out.resize(size);
  return out;
}

/* The loader reads the same tree from both, pixels included, and the
   output's palette is `pal` entry by entry. */
void check_same_animation(const BYTES &in, const BYTES &out, const BYTES &plain, int32_t pal_at) {
  headless_allegro();
  BAM_ANIMATION_S *a = decode_bam(in.data(), (int32_t)in.size());
  BAM_ANIMATION_S *b = decode_bam(out.data(), (int32_t)out.size());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->anim->dir_count, b->anim->dir_count);
  for (int d = 0; d < a->anim->dir_count; d++) {
    ASSERT_EQ(a->anim->dirs[d].frame_count, b->anim->dirs[d].frame_count);
    for (int f = 0; f < a->anim->dirs[d].frame_count; f++) {
      const BAM_FRAME_S &fa = a->anim->dirs[d].frames[f], &fb = b->anim->dirs[d].frames[f];
      ASSERT_EQ(fa.header, fb.header);
      ASSERT_EQ(fa.x_off, fb.x_off);
      ASSERT_EQ(fa.y_off, fb.y_off);
      BITMAP *pa = a->anim->bmp[fa.header], *pb = b->anim->bmp[fb.header];
      ASSERT_EQ(pa == nullptr, pb == nullptr);
      for (int y = 0; pa && y < pa->h; y++)
        ASSERT_EQ(memcmp(pa->line[y], pb->line[y], pa->w), 0) << d << "/" << f << " row " << y;
    }
  }
  for (int i = 0; i < 256; i++) {
    const uint8_t *e = &plain[(size_t)pal_at + 4 * i];
    EXPECT_EQ(b->bam_pal[i].b, e[0]) << i;
    EXPECT_EQ(b->bam_pal[i].g, e[1]) << i;
    EXPECT_EQ(b->bam_pal[i].r, e[2]) << i;
  }
  free_bam(a);
  free_bam(b);
}

TEST(RenderBam, PlainAndBamcComeBackRecoloured) {
  std::string dir = scratch_dir();
  int32_t pal_at;
  BYTES plain = marked_sample(&pal_at), packed = bamw_compress(plain);
  write_bytes(dir + "/walk.bam", plain);
  write_bytes(dir + "/walkc.bam", packed);
  RUN_RESULT_S r = render({dir + "/walk.bam", dir + "/walkc.bam", "--format", "bam", "--out",
                           dir + "/out", "--layer", "1=5", "--layer", "3=9", "--off", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  const int rows[6] = {0, 5, 0, 9, -1, 0};  /* skin and cloth 3 on at row 0, as they start */
  BYTES want = expected_bam(plain, pal_at, rows);
  ASSERT_NE(want, plain);

  BYTES out = read_bytes(dir + "/out/walk.bam");
  EXPECT_TRUE(out == want) << "only the ramps' entries change, the fourth bytes kept";
  check_same_animation(plain, out, want, pal_at);

  BYTES outc = read_bytes(dir + "/out/walkc.bam");
  ASSERT_GE(outc.size(), 12u);
  EXPECT_EQ(std::string(outc.begin(), outc.begin() + 8), "BAMCV1  ");
  EXPECT_EQ(test_le32(outc, 8), want.size());
  EXPECT_TRUE(inflate_bamc(outc) == want);
  check_same_animation(packed, outc, want, pal_at);
  /* level 9: no larger than what compress2 at 9 makes of the same bytes */
  uLongf room = compressBound(want.size());
  BYTES nine(room);
  ASSERT_EQ(compress2(nine.data(), &room, want.data(), want.size(), 9), Z_OK);
  EXPECT_EQ(outc.size(), 12 + (size_t)room);
}

TEST(RenderBam, RefusedCases) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/walk.bam", read_bytes(SAMPLE_PATH));
  BYTES v2 = read_bytes(SAMPLE_PATH);
  v2[6] = '3';  /* "BAM V3  ": read as V1 would be, not written back */
  write_bytes(dir + "/v2.bam", v2);
  /* the folder by another name: a link to it, or where there are none "." */
  std::string here = TEST_UNIX ? dir + "/here" : dir + "/.";
  if (TEST_UNIX) {
    ASSERT_EQ(symlink(dir.c_str(), here.c_str()), 0);
  }
  std::string anim = dir + "/walk.bam";
  struct Case { std::vector<std::string> args; int status; const char *err; } cases[] = {
    {{anim, "--format", "bam"}, 2, "--format bam wants --out DIR"},
    {{anim, "--format", "bam", "--out", dir}, 1, "walk.bam not written : it is the animation file"},
    {{anim, "--format", "bam", "--out", here}, 1, "it is the animation file"},
    {{dir + "/v2.bam", "--format", "bam", "--out", dir + "/o"}, 1,
     "only \"BAM V1  \" and \"BAMCV1  \" files are written back"},
    {{anim, "--format", "bam", "--out", dir + "/o", "--scale", "2"}, 2, "--scale doesn't go"},
    {{anim, "--format", "bam", "--out", dir + "/o", "--sheet"}, 2, "--sheet doesn't go"},
    {{anim, "--format", "bam", "--out", dir + "/o", "--swatches", "1"}, 2, "--swatches doesn't go"},
    {{anim, "--format", "bam", "--out", dir + "/o", "--dir", "0"}, 2, "--dir doesn't go"},
    {{anim, "--format", "bam", "--out", dir + "/o", "--frame", "0"}, 2, "--frame doesn't go"},
    {{anim, "--format", "bam", "--out", dir + "/o", "--fps", "5"}, 2, "--fps doesn't go"},
  };
  BYTES before = read_bytes(anim);
  for (const Case &c : cases) {
    RUN_RESULT_S r = render(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args.back() << ": " << r.err;
  }
  EXPECT_TRUE(read_bytes(anim) == before);
  EXPECT_FALSE(file_exists(dir + "/o/v2.bam"));
  std::vector<std::string> names = {"o", "v2.bam", "walk.bam"};
  if (TEST_UNIX) names.insert(names.begin(), "here");
  EXPECT_EQ(names_in(dir), names);
}

struct OVERLAP_ROW_S {
  const char *name;
  int64_t (*pal_at)(const BAMW_LAYOUT_S &l, size_t size);  /* where the palette is said to be */
  size_t padding;      /* bytes added at the end: the palette, repeated */
  const char *shared;  /* what the line names, or null: written back */
};

/* The two-entry animation (header, palette, frames at 1048, cycles, lookup,
   pixels) with its palette offset moved over each structure in turn, or
   past all of them; and a raw 64 x 64 picture whose last 1,024 bytes are
   said to be the palette. Every file written loads again. */
TEST(RenderBam, PaletteOverAnotherStructure) {
  const OVERLAP_ROW_S rows[] = {
    {"header", [](const BAMW_LAYOUT_S &, size_t) -> int64_t { return 0; }, 0, "the header"},
    {"frames", [](const BAMW_LAYOUT_S &l, size_t) -> int64_t { return l.frames_off + 1; }, 2048,
     "the frame entries"},
    {"cycles", [](const BAMW_LAYOUT_S &l, size_t) -> int64_t { return l.cycles_off + 1; }, 2048,
     "the cycles"},
    {"lookup", [](const BAMW_LAYOUT_S &l, size_t) -> int64_t { return l.lookup_off + 1; }, 2048,
     "the lookup table"},
    /* three entries of two bytes: the palette from the fourth byte on */
    {"lookup_end", [](const BAMW_LAYOUT_S &l, size_t) -> int64_t { return l.lookup_off + 3; }, 2048,
     "the lookup table"},
    {"raw", [](const BAMW_LAYOUT_S &l, size_t) -> int64_t { return l.data_off + 3; }, 2048,
     "the pixels of frame entry 0"},
    {"encoded", [](const BAMW_LAYOUT_S &l, size_t) -> int64_t { return l.data_off + 4; }, 2048,
     "the pixels of frame entry 1"},
    {"apart", [](const BAMW_LAYOUT_S &, size_t size) -> int64_t { return (int64_t)size; }, 1024,
     nullptr},
    {"big", [](const BAMW_LAYOUT_S &, size_t size) -> int64_t { return (int64_t)size - 1024; }, 0,
     "the pixels of frame entry 0"},
  };
  std::string dir = scratch_dir();
  for (const OVERLAP_ROW_S &row : rows) {
    SCOPED_TRACE(row.name);
    BAMW_S b = bamw_two_entries();
    if (!strcmp(row.name, "big")) {
      b = bamw_new();
      bamw_add_entry(&b, 64, 64, 0, 0, BYTES(64 * 64, 7), 1);
      bamw_add_cycle(&b, {0});
    }
    BAMW_LAYOUT_S l;
    BYTES d = bamw_build(b, &l);
    size_t size = d.size();
    for (size_t i = 0; i < row.padding; i++) d.push_back(d[l.pal_off + i % 1024]);  /* the palette again */
    bamw_put32(d, 16, row.pal_at(l, size));
    std::string in = dir + "/" + row.name + ".bam";
    write_bytes(in, d);
    headless_allegro();
    BAM_ANIMATION_S *loaded = decode_bam(d.data(), (int32_t)d.size());
    ASSERT_NE(loaded, nullptr) << "the file loads";
    free_bam(loaded);
    RUN_RESULT_S r = render({in, "--format", "bam", "--out", dir + "/o"});
    std::string out = dir + "/o/" + row.name + ".bam";
    if (!row.shared) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      BYTES back = read_bytes(out);
      check_same_animation(d, back, back, (int32_t)row.pal_at(l, size));
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kav_render: " + out + " not written : its palette shares bytes with " +
                         row.shared + ", which recolouring would change\n");
    EXPECT_FALSE(file_exists(out));
  }
  EXPECT_EQ(names_in(dir + "/o"), (std::vector<std::string>{"apart.bam"}));
}

/* Every file of the corpus written back: those of the known revision
   load again to the same animation, the others are refused. */
TEST(RenderBam, Corpus) {
  if (corpus_file("CHMB1G11.BAM").empty()) GTEST_SKIP() << "no corpus beside the project";
  std::string dir = scratch_dir();
  std::vector<std::string> args = {"--format", "bam", "--out", dir, "--layer", "2=30", "--jobs", "4"};
  for (const std::string &n : names_in(KAV_CORPUS))
    if (n != "README.md") args.push_back(std::string(KAV_CORPUS) + "/" + n);
  RUN_RESULT_S r = render(args);
  EXPECT_EQ(r.status, 1) << "the two of another revision";
  for (const char *n : {"firescis.BAM", "swirl.bam"})
    EXPECT_NE(r.err.find(std::string(n) + ": bam_decode_frames() : a BAM V2 file"), std::string::npos)
        << r.err;
  for (const std::string &n : names_in(dir)) {
    BYTES in = read_bytes(std::string(KAV_CORPUS) + "/" + n), out = read_bytes(dir + "/" + n);
    int packed = memcmp(in.data(), "BAMC", 4) == 0;
    BYTES plain_in = packed ? inflate_bamc(in) : in, plain_out = packed ? inflate_bamc(out) : out;
    ASSERT_EQ(plain_in.size(), plain_out.size()) << n;
    int32_t pal_at = (int32_t)test_le32(plain_in, 16);
    for (size_t i = 0; i < plain_in.size(); i++) {
      if (i < (size_t)pal_at || i >= (size_t)pal_at + 1024 || (i - pal_at) % 4 == 3)
        { ASSERT_EQ(plain_in[i], plain_out[i]) << n << " byte " << i; }
    }
    check_same_animation(in, out, plain_out, pal_at);
  }
  EXPECT_EQ(names_in(dir).size(), names_in(KAV_CORPUS).size() - 3) << "all but README and the two";
}

}  // namespace
