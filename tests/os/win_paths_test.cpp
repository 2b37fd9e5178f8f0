/*
** Paths on Windows as the system's calls on files get them: as written
** while they fit in MAX_PATH, else in full behind \\?\, where the system
** reads no "/" and no "..", so they are read before.
*/
#include <gtest/gtest.h>
#include "os/win_private.h"

namespace {

/* n names of 50 letters each, joined by `sep`. */
std::string names(int n, const char *sep) {
  std::string out;
  for (int i = 0; i < n; i++) out += (i ? sep : "") + std::string(50, (char)('a' + i));
  return out;
}

TEST(WinPaths, LongOnesInFullBehindTheLongPrefix) {
  const std::string deep = names(6, "/"), back = names(6, "\\");
  const struct { std::string path, system; } cases[] = {
    {"C:/short/a.bam", "C:/short/a.bam"},
    {"C:/" + deep + "/a.bam", "\\\\?\\C:\\" + back + "\\a.bam"},
    {"C:\\x\\..\\" + back + "\\.\\a.bam", "\\\\?\\C:\\" + back + "\\a.bam"},
    {"//server/share/" + deep, "\\\\?\\UNC\\server\\share\\" + back},
    {"\\\\?\\C:\\" + back, "\\\\?\\C:\\" + back},
    {"\\\\.\\NUL", "\\\\.\\NUL"},
  };
  for (const auto &c : cases) EXPECT_EQ(win_utf8(win_path(c.path).c_str()), c.system) << c.path;
}

TEST(WinPaths, ARelativeOneFromTheWorkingFolder) {
  wchar_t here[32768];
  DWORD n = GetCurrentDirectoryW(32768, here);
  ASSERT_GT(n, 0u);
  std::string cwd = win_utf8(here);
  if (cwd.back() != '\\') cwd += '\\';
  EXPECT_EQ(win_utf8(win_path(names(6, "/")).c_str()), "\\\\?\\" + cwd + names(6, "\\"));
  EXPECT_EQ(win_utf8(win_path("a.bam").c_str()), "a.bam");
}

}  // namespace
