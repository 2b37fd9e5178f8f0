/*
** Hostile inputs, end to end: bad files, paths, gradient libraries, user
** files and environments given to the real viewer. Each run must end by
** itself with its message and status, never by a signal, in little memory;
** a file that loads is quit with Esc and must end with status 0.
*/
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "e2e/shot.h"
#include "support/headless.h"
#include "support/world.h"

namespace {

const std::string P = "bam_decode_frames() : ";
const std::string DECODE = "can't decode the BAM\n";

/* palette at 24, frames at 1048, cycles at 1072, lookup at 1080, 1094 bytes */
BYTES base_bytes(void) { return bamw_build(bamw_two_entries()); }

BYTES with32(BYTES d, size_t at, int64_t v) {
  bamw_put32(d, at, v);
  return d;
}

/* Deterministic noise. */
BYTES garbage(size_t n, uint32_t seed) {
  BYTES d(n);
  for (uint8_t &c : d) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    c = (uint8_t)seed;
  }
  return d;
}

/* `count` entries sharing one run-length stream of longest runs, enough to
   fill one picture of w x h; entry i is i % (h / 2) rows less high, so that
   no two of the first h / 2 are the same picture. Cycles of at most 32767
   frames show them all. */
BYTES shared_stream_anim(int count, int w, int h) {
  BAMW_S b = bamw_new();
  int64_t runs = ((int64_t)w * h + 255) / 256;
  BYTES stream;
  stream.reserve((size_t)runs * 2);
  for (int64_t i = 0; i < runs; i++) {
    stream.push_back(0);
    stream.push_back(255);
  }
  b.entries.push_back(BAMW_ENTRY_S{w, h, 0, 0, 0, stream, -1});
  for (int i = 1; i < count; i++)
    b.entries.push_back(BAMW_ENTRY_S{w, h - i % (h / 2), 0, 0, 0, BYTES{}, -1});
  for (int first = 0; first < count; first += 32767) {
    std::vector<int> shown;
    for (int i = first; i < count && i < first + 32767; i++) shown.push_back(i);
    bamw_add_cycle(&b, shown);
  }
  BAMW_LAYOUT_S l;
  BYTES d = bamw_build(b, &l);
  for (int i = 1; i < count; i++) bamw_put32(d, (size_t)l.frames_off + 12 * i + 8, l.data_off);
  return d;
}

/* 255 cycles of 3 frames over a lookup of 4 values, cycle j starting at
   j % 2: ranges overlap, the last frames reach past each other's. */
BYTES many_cycles(int bad_value) {
  BAMW_S b = bamw_two_entries();
  b.cycles.clear();
  b.lookup = {0, 1, 1, 0};
  for (int j = 0; j < 255; j++) b.cycles.push_back(BAMW_CYCLE_S{3, j % 2});
  if (bad_value >= 0) b.lookup[3] = (uint16_t)bad_value;
  return bamw_build(b);
}

/* Two 1 x 1 frames whose centres lie 65536 columns and `rows` rows apart. */
BYTES far_apart(int rows) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 1, 1, 32767, 0, BYTES{5}, 1);
  bamw_add_entry(&b, 1, 1, -32768, -(rows - 1), BYTES{6}, 1);
  bamw_add_cycle(&b, {0, 1});
  return bamw_build(b);
}

/* One frame of an entry w x h (as stored) without picture. */
BYTES one_entry(int w, int h) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, w, h, 0, 0, BYTES{}, 1);
  bamw_add_cycle(&b, {0});
  return bamw_build(b);
}

struct SETUP_S {                 /* what one row starts */
  std::vector<std::string> args;
  VIEWER_HOW_S how;
  std::string out;               /* exact output, or a pattern for like() */
  int pattern;
  std::vector<const char *> keys;  /* pressed before Esc, for a file that loads */
  WORLD_COPY_S world;              /* removed after the run, when made */
};

/* Where a row's files go: a fresh folder, and the animation path in it. */
struct ROW_DIR_S {
  std::string dir, anim;
};

SETUP_S with_file(const ROW_DIR_S &r, const BYTES &bytes, const std::string &out,
                  int pattern = 0) {
  write_bytes(r.anim, bytes);
  SETUP_S s{{r.anim}, VIEWER_HOW_S(), out, pattern, {}, {}};
  return s;
}

SETUP_S loader_line(const ROW_DIR_S &r, const BYTES &bytes, const std::string &line) {
  return with_file(r, bytes, line + DECODE);
}

/* The loader's line for a file that starts with no signature. */
SETUP_S unsigned_line(const ROW_DIR_S &r, const BYTES &bytes, const std::string &line) {
  return with_file(r, bytes, line + DECODE + r.anim +
                   " does not start with \"BAM V1  \" or \"BAMCV1  \": not a BAM file?\n");
}

std::string offsets_line(const char *what, long off) {
  return P + what + " offset (" + std::to_string(off) + ") is behind EOF (1094)\n";
}

std::string end_line(const char *what, long end) {
  return P + "end of " + what + " (" + std::to_string(end) + ") is behind EOF (1094)\n";
}

/* A working directory of its own, with the gradient library files given. */
std::string library_dir(const ROW_DIR_S &r, const BYTES &bmp, const BYTES &idx) {
  std::string cwd = r.dir + "/cwd";
  mkdir(cwd.c_str(), 0755);
  mkdir((cwd + "/data").c_str(), 0755);
  write_bytes(cwd + "/data/pal32.bmp", bmp);
  write_bytes(cwd + "/data/pal32idx.txt", idx);
  return cwd;
}

BYTES shipped(const char *name) { return read_bytes(std::string(KAV_SOURCE "/data/") + name); }

/* Whether `s` matches `pat`, where '*' stands for any characters but a line
   end and '#' for one or more digits. */
int like(const char *pat, const char *s) {
  if (!*pat) return !*s;
  if (*pat == '*') {
    for (;; s++) {
      if (like(pat + 1, s)) return 1;
      if (!*s || *s == '\n') return 0;
    }
  }
  if (*pat == '#') {
    while (*s >= '0' && *s <= '9')
      if (like(pat + 1, ++s)) return 1;
    return 0;
  }
  return *pat == *s && like(pat + 1, s + 1);
}

const std::string V2_WORDS =
    "a BAM V2 file, whose frames are true-colour textures with no palette to recolour\n";

struct HOSTILE_S {
  const char *name;
  int status;  /* 0: it loads, and is quit with Esc */
  std::function<SETUP_S(const ROW_DIR_S &)> setup;
};

const HOSTILE_S rows[] = {
  /* files too short for their header */
  {"EmptyFile", 1, [](const ROW_DIR_S &r) {
     return unsigned_line(r, BYTES{}, P + "BAM data of 0 bytes is shorter than its 24-byte header\n"); }},
  {"OneByte", 1, [](const ROW_DIR_S &r) {
     return unsigned_line(r, BYTES{'B'}, P + "BAM data of 1 bytes is shorter than its 24-byte header\n"); }},
  {"TwentyThreeBytes", 1, [](const ROW_DIR_S &r) {
     BYTES d = base_bytes();
     d.resize(23);
     return loader_line(r, d, P + "BAM data of 23 bytes is shorter than its 24-byte header\n"); }},
  {"BamcOfElevenBytes", 1, [](const ROW_DIR_S &r) {
     BYTES d = bamw_compress(base_bytes());
     d.resize(11);
     return loader_line(r, d, "decode_bam() : BAMC file of 11 bytes is shorter than its 12-byte header\n"); }},

  /* the "BAMC" size field */
  {"BamcSizeMinusOne", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(bamw_compress(base_bytes()), 8, -1),
                        "can't allocate -1 bytes for decompressing the BAM\n"); }},
  {"BamcSizeMostNegative", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(bamw_compress(base_bytes()), 8, INT32_MIN),
                        "can't allocate -2147483648 bytes for decompressing the BAM\n"); }},
  {"BamcSizeOne", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(bamw_compress(base_bytes()), 8, 1),
                        "zlib uncompress() : there was not enough room in the output buffer\n"); }},
  /* zlib takes a capacity of 0 as a question: is the stream complete? */
  {"BamcSizeZero", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(bamw_compress(base_bytes()), 8, 0),
                        "zlib uncompress() : the input data was corrupted\n"); }},
  /* 2 GiB asked for, 1094 bytes produced: the memory is what the stream makes */
  {"BamcSizeHuge", 0, [](const ROW_DIR_S &r) {
     return with_file(r, with32(bamw_compress(base_bytes()), 8, INT32_MAX), ""); }},

  /* the later layout, plain and packed */
  {"BamV2", 1, [](const ROW_DIR_S &r) {
     BYTES d = base_bytes();
     memcpy(d.data(), "BAM V2  ", 8);
     return loader_line(r, d, P + V2_WORDS); }},
  {"BamcOfBamV2", 1, [](const ROW_DIR_S &r) {
     BYTES d = base_bytes();
     memcpy(d.data(), "BAM V2  ", 8);
     return loader_line(r, bamw_compress(d), P + V2_WORDS); }},

  /* noise */
  {"Garbage", 1, [](const ROW_DIR_S &r) {
     BYTES d = garbage(4096, 2463534242u);
     int32_t pal_off = (int32_t)(d[16] | d[17] << 8 | d[18] << 16 | (uint32_t)d[19] << 24);
     EXPECT_TRUE(pal_off < 0 || pal_off >= 4096) << "the noise must spoil the palette offset";
     return unsigned_line(r, d, P + "palette offset (" + std::to_string(pal_off) +
                                  ") is behind EOF (4096)\n"); }},
  {"BamcOfGarbage", 1, [](const ROW_DIR_S &r) {
     BYTES d = garbage(4096, 88172645u);
     memcpy(d.data(), "BAMCV1  ", 8);
     bamw_put32(d, 8, 100000);
     return loader_line(r, d, "zlib uncompress() : the input data was corrupted\n"); }},

  /* each header offset at -1, 0, size - 1, size and 0x7fffffff */
  {"PaletteOffsetMinusOne", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 16, -1), offsets_line("palette", -1)); }},
  {"PaletteOffsetZero", 0, [](const ROW_DIR_S &r) {
     return with_file(r, with32(base_bytes(), 16, 0), ""); }},
  {"PaletteOffsetSizeMinusOne", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 16, 1093), end_line("palette", 1093 + 1024)); }},
  {"PaletteOffsetSize", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 16, 1094), offsets_line("palette", 1094)); }},
  {"PaletteOffsetMax", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 16, INT32_MAX), offsets_line("palette", INT32_MAX)); }},
  {"FramesOffsetMinusOne", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 12, -1), offsets_line("frames", -1)); }},
  /* entries read from the header have no picture; cycles from the palette
     ask for 258 lookup values */
  {"FramesOffsetZero", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 12, 0), end_line("lookup", 1080 + 2 * 258)); }},
  {"FramesOffsetSizeMinusOne", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 12, 1093), end_line("frames", 1093 + 24)); }},
  {"FramesOffsetSize", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 12, 1094), offsets_line("frames", 1094)); }},
  {"FramesOffsetMax", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 12, INT32_MAX), offsets_line("frames", INT32_MAX)); }},
  {"LookupOffsetMinusOne", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 20, -1), offsets_line("lookup", -1)); }},
  /* "BA" read as a lookup value */
  {"LookupOffsetZero", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 20, 0), P + "frame 0 want to use header 16706, max is 2\n"); }},
  {"LookupOffsetSizeMinusOne", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 20, 1093), end_line("lookup", 1093 + 6)); }},
  {"LookupOffsetSize", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 20, 1094), offsets_line("lookup", 1094)); }},
  {"LookupOffsetMax", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, with32(base_bytes(), 20, INT32_MAX), offsets_line("lookup", INT32_MAX)); }},

  /* pictures beyond what the data or the memory can hold */
  {"ManyHugeEntries", 1, [](const ROW_DIR_S &r) {
     return with_file(r, shared_stream_anim(65535, 32767, 32767),
                      "can't create BITMAP of frame #\n" + DECODE, 1); }},
  {"RunLengthNeverFills", 1, [](const ROW_DIR_S &r) {
     BAMW_S b = bamw_new();
     b.entries.push_back(BAMW_ENTRY_S{32767, 32767, 0, 0, 0, BYTES(5000, 7), -1});
     bamw_add_cycle(&b, {0});
     return loader_line(r, bamw_build(b), P + "can't uncompress frame 0 pixels\n"); }},
  {"RunLengthRunsOut", 1, [](const ROW_DIR_S &r) {
     BAMW_S b = bamw_two_entries();
     b.entries[1].data = BYTES{5, 0, 1};  /* 3 of 6 pixels */
     return loader_line(r, bamw_build(b), P + "can't uncompress frame 1 pixels\n"); }},
  {"RawDataMissing", 1, [](const ROW_DIR_S &r) {
     BAMW_S b = bamw_new();
     b.entries.push_back(BAMW_ENTRY_S{32767, 32767, 0, 0, 1, BYTES(16, 1), -1});
     bamw_add_cycle(&b, {0});
     BAMW_LAYOUT_S l;
     BYTES d = bamw_build(b, &l);
     long end = l.data_off + 32767L * 32767;
     return loader_line(r, d, P + "end frame data offset (" + std::to_string(end) +
                                  ") is behind EOF (" + std::to_string(d.size()) + ")\n"); }},

  /* bounding boxes no screen bitmap can have */
  {"FramesFarApart", 1, [](const ROW_DIR_S &r) {
     return with_file(r, far_apart(16384), "can't create glb.curr_bmp bitmap\n"); }},
  {"NegativeWidthBox", 1, [](const ROW_DIR_S &r) {
     return with_file(r, one_entry(-5, 10), "can't create glb.curr_bmp bitmap\n"); }},
  {"NegativeBox", 1, [](const ROW_DIR_S &r) {
     return with_file(r, one_entry(-5, -5), "can't create glb.curr_bmp bitmap\n"); }},
  {"NoDirections", 0, [](const ROW_DIR_S &r) {
     BAMW_S b = bamw_two_entries();
     b.cycles.clear();
     return with_file(r, bamw_build(b), ""); }},

  /* 255 directions over one small lookup table */
  {"ManyCyclesOverlapping", 0, [](const ROW_DIR_S &r) {
     SETUP_S s = with_file(r, many_cycles(-1), "");
     s.keys = {"End", "End", "Home", "Home", "Home", "Next", "Prior", "Prior"};
     return s; }},
  {"ManyCyclesOutOfRange", 1, [](const ROW_DIR_S &r) {
     return loader_line(r, many_cycles(2), P + "frame 2 want to use header 2, max is 2\n"); }},
  /* the last cycle starts far past the lookup values the data holds */
  {"ManyCyclesPastTheData", 1, [](const ROW_DIR_S &r) {
     BYTES d = many_cycles(-1);
     const int32_t cycles_off = 1072, lookup_off = cycles_off + 4 * 255;
     bamw_put16(d, cycles_off + 4 * 254 + 2, 30000);
     return loader_line(r, d, P + "end of lookup (" + std::to_string(lookup_off + 2 * 30003) +
                                  ") is behind EOF (" + std::to_string(d.size()) + ")\n"); }},

  /* paths that are no animation */
  {"DirectoryAsFile", 1, [](const ROW_DIR_S &r) {
     SETUP_S s{{r.dir}, VIEWER_HOW_S(), "read_file_in_mem() : " + r.dir +
               " is a directory\ncan't read " + r.dir + "\n", 0, {}, {}};
     return s; }},
  /* root reads whatever the mode says: run as the user nobody, from a copy
     of the viewer that nobody can reach wherever the build tree lies */
  {"NoReadPermission", 1, [](const ROW_DIR_S &) {
     WORLD_COPY_S w;
     EXPECT_EQ(world_copy_make(&w), 0);
     ROW_DIR_S shared{w.dir, w.dir + "/walk.bam"};
     SETUP_S s = with_file(shared, base_bytes(), "read_file_in_mem() : can't open " + shared.anim +
                                                     "\ncan't read " + shared.anim + "\n");
     chmod(shared.anim.c_str(), 0);
     s.how.as_nobody = 1;
     s.how.program = w.colors;
     s.how.cwd = w.dir;
     s.world = w;
     return s; }},
  {"PathOf4096Characters", 1, [](const ROW_DIR_S &r) {
     std::string path = r.dir + "/";
     while (path.size() < 4096) path += path.size() % 200 ? 'a' : '/';
     path.resize(4096);
     SETUP_S s{{path}, VIEWER_HOW_S(),
               "read_file_in_mem() : can't open " + path + "\ncan't read " + path + "\n", 0, {}, {}};
     return s; }},

  /* the longest path whose user file and snapshots still fit in a path of
     4095 characters: it loads and quits like any other */
  {"LongestPathThatLoads", 0, [](const ROW_DIR_S &r) {
     std::string dir = r.dir;
     size_t left = 4086 - strlen("/walk.bam") - dir.size();
     for (size_t parts = (left + 200) / 201; parts > 0; parts--) {
       size_t len = left / parts;  /* a separator and a name of at most 200 */
       dir += "/" + std::string(len - 1, 'd');
       left -= len;
       mkdir(dir.c_str(), 0755);
     }
     ROW_DIR_S deep{dir, dir + "/walk.bam"};
     EXPECT_EQ(deep.anim.size(), 4086u);
     return with_file(deep, base_bytes(), ""); }},

  /* the gradient library and the user file */
  {"LibraryNotABmp", 1, [](const ROW_DIR_S &r) {
     SETUP_S s = with_file(r, base_bytes(), "can't load data/pal32.bmp\n");
     s.how.cwd = library_dir(r, BYTES{'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p', '\n'},
                             shipped("pal32idx.txt"));
     return s; }},
  /* a size whose bytes wrap Allegro's int arithmetic: its loader would
     write past the bitmap it made */
  {"LibraryOfAWrappingSize", 1, [](const ROW_DIR_S &r) {
     SETUP_S s = with_file(r, base_bytes(), "can't load data/pal32.bmp\n");
     BYTES bmp(54 + 100, 0x10);
     memcpy(bmp.data(), "BM", 2);
     bamw_put32(bmp, 2, (int64_t)bmp.size());
     bamw_put32(bmp, 6, 0);
     bamw_put32(bmp, 10, 54);
     bamw_put32(bmp, 14, 40);
     bamw_put32(bmp, 18, 100000);
     bamw_put32(bmp, 22, 30000);
     bamw_put16(bmp, 26, 1);
     bamw_put16(bmp, 28, 24);
     bamw_put32(bmp, 30, 0);
     s.how.cwd = library_dir(r, bmp, shipped("pal32idx.txt"));
     return s; }},
  {"LibraryNumbersOfBinaryJunk", 0, [](const ROW_DIR_S &r) {
     SETUP_S s = with_file(r, base_bytes(), "");
     s.how.cwd = library_dir(r, shipped("pal32.bmp"), garbage(5000, 1234567u));
     return s; }},
  {"NoLibrary", 1, [](const ROW_DIR_S &r) {
     /* told to look in a data/ that is not there, it looks nowhere else */
     SETUP_S s = with_file(r, base_bytes(), "can't load data/pal32.bmp\n");
     s.how.cwd = r.dir;
     s.how.env = {"KAV_GRADIENTS=data"};
     return s; }},
  {"UserFileOfOneByte", 0, [](const ROW_DIR_S &r) {
     write_bytes(r.dir + "/walk_user.bin", BYTES{0xff});
     return with_file(r, base_bytes(), ""); }},
  {"UserFileOfOneMebibyte", 0, [](const ROW_DIR_S &r) {
     write_bytes(r.dir + "/walk_user.bin", garbage(1 << 20, 362436069u));
     return with_file(r, base_bytes(), ""); }},

  /* the environment */
  {"DisplayWithoutServer", 1, [](const ROW_DIR_S &r) {
     SETUP_S s = with_file(r, base_bytes(), "can't initialise the graphics library: *\n", 1);
     s.how.display = ":4711";
     return s; }},
};

void PrintTo(const HOSTILE_S &row, std::ostream *os) { *os << row.name; }

class Hostile : public ::testing::TestWithParam<HOSTILE_S> {};

TEST_P(Hostile, EndsWithItsMessage) {
  const HOSTILE_S &row = GetParam();
  ROW_DIR_S r;
  r.dir = scratch_dir();
  r.anim = r.dir + "/walk.bam";
  SETUP_S s = row.setup(r);
  VIEWER_S v;
  ASSERT_EQ(viewer_start_how(&v, s.how, s.args), 0);
  if (row.status == 0) {
    EXPECT_EQ(viewer_wait_window(), 0);
    for (const char *k : s.keys) shot_key(v, k);
    viewer_send("Escape");
  }
  std::string out;
  int status = viewer_wait(&v, &out, 20000);
  world_copy_remove(&s.world);
  EXPECT_EQ(status, row.status) << out;  /* a signal is -1000 - its number */
  if (s.pattern)
    EXPECT_TRUE(like(s.out.c_str(), out.c_str())) << out << "\ndoes not match\n" << s.out;
  else
    EXPECT_EQ(out, s.out);
  /* nothing here needs much: the largest picture of a row that loads is 3 x 2 */
  EXPECT_LT(v.max_rss_kb, 400L * 1024) << "peak memory";
  if (row.status == 0) {
    std::string user = s.args[0].substr(0, s.args[0].size() - 4) + "_user.bin";
    EXPECT_EQ(read_bytes(user).size(), 42u) << "user file written at Esc";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Hostile, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<HOSTILE_S> &p) {
                           return std::string(p.param.name);
                         });

}  // namespace
