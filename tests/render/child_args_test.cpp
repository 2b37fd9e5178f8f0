/*
** A child of many files started again as a program: what render_child_args
** gives it, read back by render_child_options, is the batch's own options
** for that one file and its subfolder, whatever the options' order and
** whichever "--" is a value and which one ends them.
*/
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "render/render_steps.h"

namespace {

/* Parse `args` (after the program's name) as main does. */
int parse(std::vector<std::string> args, RENDER_OPTS_S *opts,
          int (*how)(int, char **, RENDER_OPTS_S *, int64_t *, int *), int64_t *budget) {
  args.insert(args.begin(), "kav_render");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int done = 0;
  if (how) return how((int)args.size(), argv.data(), opts, budget, &done);
  return render_parse_options((int)args.size(), argv.data(), opts, &done);
}

/* Every field a file's work reads, as text. */
std::string facts(const RENDER_OPTS_S *o) {
  std::string s;
  for (int k = 0; k < LAYER_COUNT; k++)
    s += std::to_string(o->layer_row[k]) + "/" + std::to_string(o->layer_off[k]) + " ";
  for (int v : {o->use_user_file, o->gradients_given, o->dir, o->frame, o->format, o->scale, o->fps,
                o->out_given, o->sheet, o->swatches, o->info, o->json, o->shadow, o->gallery,
                o->recursive})
    s += std::to_string(v) + " ";
  return s + o->gradients + "|" + o->out + "|" + std::to_string(o->max_pixels);
}

struct CASE_S {
  const char *what;
  std::vector<std::string> args;
};

const CASE_S cases[] = {
  {"options after the files", {"a.bam", "b.bam", "--dir", "0", "--format", "gif"}},
  {"--off beside --layer of other layers", {"--layer", "1=3", "x.bam", "--off", "2", "--layer", "4=4"}},
  {"\"--\" ends the options", {"--scale", "2", "--", "-dash.bam", "--frame"}},
  {"\"--\" as --out's value", {"--out", "--", "a.bam", "b.bam"}},
  {"\"--\" the last option's value", {"a.bam", "--out", "--"}},
  {"\"--\" as a value, then one that ends them", {"--gradients", "--", "--", "--info", "a.bam"}},
  {"values joined by \"=\"", {"--out=o u t", "--max-pixels=99", "a b.bam", "-r", "c.bam"}},
  {"gallery", {"--gallery", "--out", "g", "--shadow", "translucent", "a.bam", "b.bam"}},
};

TEST(RenderChildArgs, ChildReadsTheBatchsOptionsForItsFile) {
  for (const CASE_S &c : cases) {
    RENDER_OPTS_S batch;
    ASSERT_EQ(parse(c.args, &batch, nullptr, nullptr), RENDER_OK) << c.what;
    /* a folder's listing may give names that begin with "-" */
    for (size_t i = 0; i < batch.files.size(); i++) {
      batch.subs[i] = i % 2 ? "sub dir/" : "";
      if (i % 2 == 0) batch.files[i] = "-" + batch.files[i];
    }
    for (int file = 0; file < (int)batch.files.size(); file++) {
      RENDER_OPTS_S child;
      int64_t budget = 0;
      std::vector<std::string> args = render_child_args(&batch, file, 12345678901ll);
      ASSERT_EQ(parse(args, &child, render_child_options, &budget), RENDER_OK) << c.what;
      EXPECT_EQ(child.files, std::vector<std::string>{batch.files[(size_t)file]}) << c.what;
      EXPECT_EQ(child.subs, std::vector<std::string>{batch.subs[(size_t)file]}) << c.what;
      EXPECT_EQ(budget, 12345678901ll) << c.what;
      EXPECT_EQ(facts(&child), facts(&batch)) << c.what;
    }
  }
}

}  // namespace
