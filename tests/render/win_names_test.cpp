/*
** Names on Windows: the console hands "*" and "?" to the program, which
** expands them as a Unix shell would (in byte order, a pattern that fits
** nothing kept as it is); paths longer than MAX_PATH are read, listed and
** written into.
*/
#include <filesystem>
#include "render_support.h"
#include <winalleg.h>  /* windows.h beside allegro.h */

namespace {

/* The files --info told of, in its order: the "==> NAME <==" lines that
   head its account of each when there are several. */
std::vector<std::string> told_of(const std::string &out) {
  std::vector<std::string> names;
  for (size_t at = 0; (at = out.find("==> ", at)) != std::string::npos; at += 4)
    names.push_back(out.substr(at + 4, out.find(" <==", at) - at - 4));
  return names;
}

/* Everything under `path`, and it, removed: the C++ library's own walk
   here stops at MAX_PATH. */
void remove_long_tree(const std::string &path) {
  std::wstring at = L"\\\\?\\";
  for (wchar_t c : std::filesystem::path(std::filesystem::u8path(path)).wstring())
    at += c == L'/' ? L'\\' : c;
  WIN32_FIND_DATAW e;
  HANDLE d = FindFirstFileW((at + L"\\*").c_str(), &e);
  if (d != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = e.cFileName;
      if (name == L"." || name == L"..") continue;
      std::string inner = path + "/" + std::filesystem::path(name).u8string();
      if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) remove_long_tree(inner);
      else DeleteFileW((at + L"\\" + name).c_str());
    } while (FindNextFileW(d, &e));
    FindClose(d);
  }
  RemoveDirectoryW(at.c_str());
}

TEST(RenderNames, WildcardsExpandedByTheProgram) {
  std::string dir = scratch_dir();
  /* c.bamx: its short name C~1.BAM fits *.bam, its name does not */
  for (const char *n : {"b.bam", "a.BAM", "B2.bam", "c.bamx", "c.bamy", "d.txt"})
    write_bytes(dir + "/" + n, read_bytes(SAMPLE_PATH));
  const struct {
    std::string pattern, cwd;
    std::vector<std::string> files;
  } cases[] = {
    {dir + "/*.bam", "", {dir + "/B2.bam", dir + "/a.BAM", dir + "/b.bam"}},
    {dir + "\\?.bam", "", {dir + "\\a.BAM", dir + "\\b.bam"}},
    {dir + "/b*", "", {dir + "/B2.bam", dir + "/b.bam"}},
    {"*.BAM", dir, {"B2.bam", "a.BAM", "b.bam"}},
    {"*.bam?", dir, {"c.bamx", "c.bamy"}},
  };
  for (const auto &c : cases) {
    RUN_RESULT_S r = render({c.pattern, "--info"}, c.cwd.empty() ? test_cwd() : c.cwd);
    EXPECT_EQ(r.status, 0) << c.pattern << ": " << r.err;
    EXPECT_EQ(told_of(r.out), c.files) << c.pattern;
  }
  RUN_RESULT_S none = render({dir + "/*.none", "--info"});
  EXPECT_EQ(none.status, 1);
  /* kept as it is, a name the system refuses */
  EXPECT_EQ(none.err, "kav_render: can't read " + dir + "/*.none : Invalid argument\n");
}

TEST(RenderNames, PathsLongerThanMaxPath) {
  std::string dir = scratch_dir(), deep = "long";
  while (deep.size() < 300) deep += "/" + std::string(60, 'n');
  ASSERT_EQ(test_make_folders(dir + "/" + deep), 0);
  write_bytes(dir + "/" + deep + "/s.bam", read_bytes(SAMPLE_PATH));
  RUN_RESULT_S clean = render({SAMPLE_PATH, "--dir", "1", "--frame", "2", "--format", "pcx",
                               "--out", dir + "/clean"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::vector<uint8_t> image = read_bytes(dir + "/clean/sample_d001_f002.pcx");
  /* a file and a folder of files, named in full and from the working folder */
  const struct { std::string in, out, cwd, err; } cases[] = {
    {dir + "/" + deep + "/s.bam", dir + "/" + deep + "/o1", test_cwd(), ""},
    {dir + "/" + deep, dir + "/" + deep + "/o2", test_cwd(),
     "kav_render: 1 file, 1 image written, 0 failed\n"},
    {deep + "/s.bam", deep + "/o3", dir, ""},
  };
  for (const auto &c : cases) {
    RUN_RESULT_S r = render({c.in, "--dir", "1", "--frame", "2", "--format", "pcx", "--out", c.out},
                            c.cwd);
    EXPECT_EQ(r.status, 0) << c.in << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.in;
    /* (the C++ library's folder listing here stops at MAX_PATH) */
    std::string out = c.cwd == dir ? dir + "/" + c.out : c.out;
    EXPECT_TRUE(read_bytes(out + "/s_d001_f002.pcx") == image) << c.in;
  }
  remove_long_tree(dir + "/long");
}

}  // namespace
