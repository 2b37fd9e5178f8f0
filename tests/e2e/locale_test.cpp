/*
** Names under any locale: both programs open an animation in a folder with
** a non-ASCII name and read a gradient library from one (named by
** KAV_GRADIENTS, by --gradients, or found in an install prefix), under
** LANG=C, with no LANG at all and under C.UTF-8, and write what the same
** run in ASCII folders writes. The library is the shipped one upside down,
** so a run that read any other library writes other bytes.
*/
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <algorithm>
#include <gtest/gtest.h>
#include "e2e/viewer.h"
#include "support/headless.h"
#include "support/process.h"

namespace {

typedef std::vector<uint8_t> BYTES;

enum { ENV, GIVEN, PREFIX };    /* how the library's folder is named */
enum { LANG_C, NO_LANG, UTF8 };  /* the locale */

struct LOCALE_ROW_S {
  std::string name;
  int viewer;  /* 1: kav_colors, 0: kav_render */
  int library;
  int locale;
};

std::vector<LOCALE_ROW_S> locale_rows(void) {
  const char *libraries[] = {"Env", "Given", "Prefix"};
  const char *locales[] = {"LangC", "NoLang", "Utf8"};
  std::vector<LOCALE_ROW_S> rows;
  for (int viewer = 1; viewer >= 0; viewer--)
    for (int lib = ENV; lib <= PREFIX; lib++)
      for (int loc = LANG_C; loc <= UTF8; loc++) {
        if (viewer && lib == GIVEN) continue;  /* the viewer takes no --gradients */
        rows.push_back({std::string(viewer ? "Viewer" : "Render") + libraries[lib] + locales[loc],
                        viewer, lib, loc});
      }
  return rows;
}

void PrintTo(const LOCALE_ROW_S &row, std::ostream *os) { *os << row.name; }

/* The shipped library's picture with its pixel rows in the opposite order. */
BYTES upside_down_library(void) {
  BYTES b = read_bytes(KAV_SOURCE "/data/pal32.bmp");
  auto u32 = [&](size_t at) { return (uint32_t)(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
  uint32_t pixels = u32(10), w = u32(18), h = u32(22), bits = (uint32_t)(b[28] | b[29] << 8);
  size_t stride = ((size_t)w * bits + 31) / 32 * 4;
  BYTES flipped = b;
  for (uint32_t y = 0; y < h; y++)
    std::copy(b.begin() + pixels + y * stride, b.begin() + pixels + (y + 1) * stride,
              flipped.begin() + pixels + (h - 1 - y) * stride);
  return flipped;
}

void put_library(const std::string &dir) {
  mkdir(dir.c_str(), 0755);
  write_bytes(dir + "/pal32.bmp", upside_down_library());
  write_bytes(dir + "/pal32idx.txt", read_bytes(KAV_SOURCE "/data/pal32idx.txt"));
}

/* Every locale variable removed, then the row's one set; KAV_GRADIENTS only
   where the row names the library with it. */
std::vector<std::string> environment(int locale, const std::string &env_library) {
  std::vector<std::string> env = {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES",
                                  "KAV_GRADIENTS"};
  if (locale == LANG_C) env.push_back("LANG=C");
  if (locale == UTF8) env.push_back("LANG=C.UTF-8");
  if (!env_library.empty()) env.push_back("KAV_GRADIENTS=" + env_library);
  return env;
}

/* What one run wrote, by name. */
struct WROTE_S {
  int status;
  std::string said;
  std::vector<std::string> names;  /* of the folder written into, sorted */
  BYTES frame, user;              /* the viewer's snapshot and user file, or kav_render's PNG */
  int screen_w, screen_h;
};

std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (struct dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

/* kav_colors on folder/stem.bam: Esc at once. */
WROTE_S run_viewer(const std::string &program, const std::string &folder, const std::string &stem,
                   const std::string &cwd, const std::vector<std::string> &env) {
  WROTE_S w{-1, "", {}, {}, {}, 0, 0};
  VIEWER_S v;
  VIEWER_HOW_S how;
  how.cwd = cwd;
  how.program = program;
  how.env = env;
  if (viewer_start_how(&v, how, {folder + "/" + stem + ".bam"}) != 0) return w;
  if (viewer_wait_window() == 0) viewer_send("Escape");
  w.status = viewer_wait(&v, &w.said);
  w.names = names_in(folder);
  w.frame = read_bytes(folder + "/" + stem + ".pcx");
  w.user = read_bytes(folder + "/" + stem + "_user.bin");
  BITMAP *shot = load_picture(folder + "/" + stem + "_screen.pcx", NULL);
  if (shot) {
    w.screen_w = shot->w;
    w.screen_h = shot->h;
    destroy_bitmap(shot);
  }
  return w;
}

/* kav_render on folder/stem.bam: direction 0, frame 0, hair in row 5, into out/. */
WROTE_S run_render(const std::string &program, const std::string &folder, const std::string &stem,
                   const std::string &out, const std::string &given, const std::string &cwd,
                   const std::vector<std::string> &env) {
  std::vector<std::string> args = {folder + "/" + stem + ".bam", "--dir", "0", "--frame", "0",
                                   "--layer", "1=5", "--out", out + "/"};
  if (!given.empty()) args.insert(args.end(), {"--gradients", given});
  RUN_RESULT_S r = run_program(program.c_str(), args, cwd, 60000, env);
  WROTE_S w{r.status, r.out + r.err, names_in(out), {}, {}, 0, 0};
  w.frame = read_bytes(out + "/" + stem + "_d000_f000.png");
  return w;
}

void copy_program(const std::string &from, const std::string &to) {
  write_bytes(to, read_bytes(from));
  chmod(to.c_str(), 0755);
}

class Locale : public ::testing::TestWithParam<LOCALE_ROW_S> {};

TEST_P(Locale, NonAsciiFoldersReadAsInAscii) {
  const LOCALE_ROW_S &row = GetParam();
  headless_allegro();
  std::string place = scratch_dir(), cwd = place + "/here";
  mkdir(cwd.c_str(), 0755);
  BYTES sample = read_bytes(KAV_SOURCE "/samples/sample.bam");
  ASSERT_TRUE(upside_down_library() != read_bytes(KAV_SOURCE "/data/pal32.bmp"));

  /* the same run in ASCII folders, with the library named by KAV_GRADIENTS */
  std::string ref = place + "/ascii", ref_out = place + "/ascii_out";
  mkdir(ref.c_str(), 0755);
  mkdir(ref_out.c_str(), 0755);
  put_library(place + "/ascii_lib");
  write_bytes(ref + "/heros.bam", sample);
  std::vector<std::string> ref_env = environment(UTF8, place + "/ascii_lib");
  WROTE_S want = row.viewer ? run_viewer(KAV_BINARY, ref, "heros", cwd, ref_env)
                            : run_render(KAV_RENDER, ref, "heros", ref_out, "", cwd, ref_env);
  ASSERT_EQ(want.status, 0) << want.said;
  ASSERT_FALSE(want.frame.empty());

  std::string anim = place + "/café", out = place + "/sortie_ü", lib = place + "/bibliothèque";
  std::string program = row.viewer ? KAV_BINARY : KAV_RENDER;
  mkdir(anim.c_str(), 0755);
  mkdir(out.c_str(), 0755);
  write_bytes(anim + "/héros.bam", sample);
  if (row.library == PREFIX) {
    std::string prefix = place + "/préfixe";
    mkdir(prefix.c_str(), 0755);
    mkdir((prefix + "/bin").c_str(), 0755);
    mkdir((prefix + "/share").c_str(), 0755);
    put_library(prefix + "/share/kav_colors");
    program = prefix + "/bin/" + (row.viewer ? "kav_colors" : "kav_render");
    copy_program(row.viewer ? KAV_BINARY : KAV_RENDER, program);
  } else {
    put_library(lib);
  }
  std::vector<std::string> env = environment(row.locale, row.library == ENV ? lib : "");
  WROTE_S got = row.viewer ? run_viewer(program, anim, "héros", cwd, env)
                           : run_render(program, anim, "héros", out, row.library == GIVEN ? lib : "",
                                        cwd, env);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.said, want.said);
  EXPECT_TRUE(got.frame == want.frame) << "not the bytes of the ASCII run";
  if (row.viewer) {
    EXPECT_TRUE(got.user == want.user);
    EXPECT_EQ(got.screen_w, 800);
    EXPECT_EQ(got.screen_h, 600);
    EXPECT_EQ(got.names, std::vector<std::string>({"héros.bam", "héros.pcx", "héros_screen.pcx",
                                                   "héros_user.bin"}));
  } else {
    EXPECT_EQ(got.names, std::vector<std::string>({"héros_d000_f000.png"}));
    EXPECT_EQ(names_in(anim), std::vector<std::string>({"héros.bam"}));
  }
  EXPECT_EQ(names_in(cwd), std::vector<std::string>()) << "nothing in the working folder";
}

INSTANTIATE_TEST_SUITE_P(Rows, Locale, ::testing::ValuesIn(locale_rows()),
                         [](const ::testing::TestParamInfo<LOCALE_ROW_S> &p) { return p.param.name; });

}  // namespace
