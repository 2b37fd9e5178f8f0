/*
** The README's kav_render examples, taken from its own lines and run as
** written from a folder laid out as a fresh clone after its build: each
** succeeds, and all they write lies in the folders their --out names.
*/
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <sstream>
#include "render_support.h"

namespace {

const char COMMAND[] = "    build/src/render/kav_render ";

std::vector<std::string> readme_commands(void) {
  BYTES text = read_bytes(KAV_SOURCE "/README.md");
  std::istringstream in(std::string(text.begin(), text.end()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, sizeof COMMAND - 1, COMMAND) == 0) lines.push_back(line.substr(4));
  return lines;
}

/* The first path part of the line's --out, or "" without one. */
std::string out_folder(const std::string &line) {
  std::istringstream words(line);
  for (std::string w; words >> w;)
    if (w == "--out" && words >> w) return w.substr(0, w.find('/'));
  return "";
}

/* Every path under `dir` with its size, "./" left off, in byte order. */
std::string listing(const std::string &dir) {
  std::string cmd = "cd '" + dir + "' && find . -mindepth 1 -printf '%P %s\\n' | LC_ALL=C sort";
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

TEST(Readme, RenderExamplesRunAsWrittenAndWriteOnlyIntoOut) {
  UNIX_ONLY("the README's examples are Linux command lines");
  std::vector<std::string> lines = readme_commands();
  ASSERT_GE(lines.size(), 8u) << "the README's examples were not found";
  std::string clone = scratch_dir();
  for (const char *d : {"samples", "build", "build/src", "build/src/render"})
    mkdir((clone + "/" + d).c_str(), 0755);
  ASSERT_EQ(symlink(KAV_RENDER, (clone + "/build/src/render/kav_render").c_str()), 0);
  /* the samples folder stands for a mod: one plain file, one packed */
  write_bytes(clone + "/samples/sample.bam", read_bytes(SAMPLE_PATH));
  write_bytes(clone + "/samples/sample_bamc.bam", read_bytes(BAMC_PATH));
  std::string samples = listing(clone + "/samples");

  std::set<std::string> allowed = {"build", "samples"};
  for (const std::string &line : lines) {
    SCOPED_TRACE(line);
    RUN_RESULT_S r = run_program("/bin/sh", {"-c", line + " >/dev/null"}, clone);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out = out_folder(line);
    if (!out.empty()) allowed.insert(out);
    else EXPECT_NE(line.find("--info"), std::string::npos) << "writes without --out";
  }
  for (const std::string &name : names_in(clone))
    EXPECT_EQ(allowed.count(name), 1u) << name << " is written outside every --out";
  EXPECT_EQ(listing(clone + "/samples"), samples);
  EXPECT_EQ(names_in(clone + "/build/src/render"), std::vector<std::string>{"kav_render"});
}

}  // namespace
