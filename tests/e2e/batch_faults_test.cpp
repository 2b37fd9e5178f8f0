/*
** Faults a hostile run found, end to end, against both programs: a FIFO
** among the inputs, a report that cannot be written, a box too big to
** draw, a palette over another structure, a parent signalled alone, a
** batch that shares one memory budget, S on an empty box, signals and a
** file-size limit during writes, a name that is not UTF-8, names of 245 to
** 255 bytes, and temporary files a killed write left. Every row gives the
** exact lines, the status and every file left in the row's folder.
*/
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <allegro.h>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "bam/bam.h"
#include "e2e/shot.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/procs.h"
#include "support/json.h"

namespace {

const std::string R = "kav_render: ";

struct CASE_S {                  /* one program run and what must come of it */
  int viewer = 0;                /* kav_colors (keys, then Esc) instead of kav_render */
  std::vector<std::string> args, env, keys;
  std::string out_to;            /* "": taken; "closed"; or a file such as /dev/full */
  rlim_t as_limit = 0, fsize_limit = 0;
  std::function<void(pid_t)> meanwhile;  /* done while it runs (kav_render) */
  std::string out, err;          /* exact, unless `lines` checks them */
  std::function<void(const std::string &out, const std::string &err)> lines;
  int status = 0;                /* exit status, or -1000 - signal */
  int or_status = 0;             /* also taken, when not 0 */
  std::vector<std::string> left; /* every name of the folder afterwards */
  std::function<void(void)> after;  /* more checks of what was written */
};

struct DONE_S {
  int status;
  std::string out, err;
};

std::string text_of(const std::string &path) {
  BYTES b = read_bytes(path);
  return std::string(b.begin(), b.end());
}

/* kav_render in `cwd` as the case says, to its end (30 s at most). */
DONE_S run_render(const CASE_S &c, const std::string &cwd) {
  std::string o = cwd + "/../run.out", e = cwd + "/../run.err";
  PROC_S p;
  p.program = KAV_RENDER;
  p.args = c.args;
  p.cwd = cwd;
  p.env = c.env;
  p.close_out = c.out_to == "closed";
  p.out_path = c.out_to.empty() ? o : c.out_to;
  p.err_path = e;
  p.as_limit = c.as_limit;
  p.fsize_limit = c.fsize_limit;
  pid_t pid = proc_start(p);
  if (c.meanwhile) c.meanwhile(pid);
  DONE_S d{wait_for_exit(pid, 30000), "", ""};
  d.out = text_of(o);
  d.err = text_of(e);
  unlink(o.c_str());
  unlink(e.c_str());
  return d;
}

/* The viewer in `cwd`: the keys (as shot_key takes them) once its window
   is up, then Esc. */
DONE_S run_viewer(const CASE_S &c, const std::string &cwd) {
  VIEWER_S v;
  VIEWER_HOW_S how;
  how.cwd = cwd;
  how.env = c.env;
  if (c.fsize_limit)
    how.wrapper = {"/bin/sh", "-c", "ulimit -f " + std::to_string(c.fsize_limit / 512) +
                   " && exec \"$0\" \"$@\""};
  DONE_S d{-2000, "", ""};
  if (viewer_start_how(&v, how, c.args) != 0) return d;
  if (!c.keys.empty() && viewer_wait_window() == 0) {
    for (const std::string &k : c.keys) shot_key(v, k);
    if (c.meanwhile) c.meanwhile(v.pid);
    else viewer_send("Escape");
  }
  d.status = viewer_wait(&v, &d.out);
  return d;
}

/* sample.bam's bytes. */
BYTES sample(void) { return read_bytes(KAV_SOURCE "/samples/sample.bam"); }

/* What a clean run of kav_render on sample.bam with `args` (its folder
   "o") writes: each file's bytes by what follows the stem in its name. */
std::map<std::string, BYTES> clean_run(std::vector<std::string> args, const std::string &dir) {
  std::string place = dir + "/../clean";
  mkdir(place.c_str(), 0755);
  write_bytes(place + "/sample.bam", sample());
  args.insert(args.begin(), "sample.bam");
  CASE_S c;
  c.args = args;
  DONE_S d = run_render(c, place);
  EXPECT_EQ(d.status, 0) << d.err;
  std::map<std::string, BYTES> files;
  for (const std::string &n : dir_names(place + "/o")) files[n.substr(6)] = read_bytes(place + "/o/" + n);
  system(("rm -rf '" + place + "'").c_str());
  return files;
}

/* `count` entries of 256 - (i / 128 % 128) x 256 - (i % 128) sharing one
   run-length stream of longest runs: pictures of their own (up to 16,384),
   from one small file, one cycle showing them all. */
BYTES many_pictures(int count) {
  BAMW_S b = bamw_new();
  BYTES stream;
  for (int i = 0; i < 256; i++) stream.insert(stream.end(), {0, 255});
  b.entries.push_back(BAMW_ENTRY_S{256, 256, 0, 0, 0, stream, -1});
  for (int i = 1; i < count; i++)
    b.entries.push_back(BAMW_ENTRY_S{256 - i / 128 % 128, 256 - i % 128, 0, 0, 0, BYTES{}, -1});
  std::vector<int> all;  /* every one shown: only shown entries are pictures */
  for (int i = 0; i < count; i++) all.push_back(i);
  bamw_add_cycle(&b, all);
  BAMW_LAYOUT_S l;
  BYTES d = bamw_build(b, &l);
  for (int i = 1; i < count; i++) bamw_put32(d, (size_t)l.frames_off + 12 * i + 8, l.data_off);
  return d;
}

/* No name left but whole ones: nothing ends as a temporary name does. */
void expect_no_temporary(const std::string &dir) {
  for (const std::string &n : dir_names(dir))
    EXPECT_TRUE(n.find(".tmp-") == std::string::npos) << n << " left";
}

std::string long_name(size_t bytes, const std::string &end) {
  return std::string(bytes - end.size(), 'n') + end;
}

/* `sig` to the viewer just as its loop fell asleep: the poll that sleeps
   takes it at once, well before the look round two seconds on, which a
   sleep deaf to signals would wait for. */
void stop_asleep(pid_t viewer, int sig) {
  EXPECT_EQ(viewer_wait_fallen_asleep(viewer), 0) << "the loop never fell asleep";
  kill(viewer, sig);
  EXPECT_TRUE(wait_until([&] { return !procs_alive(viewer); }, 1500))
      << "signal " << sig << " waited for the look round";
}

struct FAULT_ROW_S {
  const char *name;
  int needs;                     /* NEEDS_* */
  std::function<void(const std::string &dir, CASE_S *c)> setup;  /* dir: the row's folder, its cwd */
};

enum { NEEDS_NOTHING = 0, NEEDS_DISPLAY = 1, NEEDS_PLAIN = 2 /* no sanitizer's shadow memory */ };

const FAULT_ROW_S rows[] = {
  /* 1. FIFOs: read only when regular, never waited on */
  {"FifoAmongTheInputs", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/a.bam", sample());
     mkfifo((dir + "/f.bam").c_str(), 0644);
     c->args = {"a.bam", "f.bam", "--format", "gif", "--out", "o"};
     c->err = R + "f.bam: read_file_in_mem() : f.bam is not a regular file\n" +
              R + "f.bam: can't read f.bam\n" + R + "2 files, 4 images written, 1 failed\n";
     c->status = 1;
     c->left = {"a.bam", "f.bam", "o"};
     c->after = [dir] {
       EXPECT_EQ(dir_names(dir + "/o"), (std::vector<std::string>{"a_d000.gif", "a_d001.gif",
                                                                 "a_d002.gif", "a_d003.gif"}));
     }; }},
  {"FifoGivenToInfo", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     mkfifo((dir + "/f.bam").c_str(), 0644);
     c->args = {"f.bam", "--info"};
     c->err = R + "read_file_in_mem() : f.bam is not a regular file\n" + R + "can't read f.bam\n";
     c->status = 1;
     c->left = {"f.bam"}; }},
  {"ViewerStartedOnAFifo", NEEDS_DISPLAY, [](const std::string &dir, CASE_S *c) {
     mkfifo((dir + "/f.bam").c_str(), 0644);
     c->viewer = 1;
     c->args = {"f.bam"};
     c->out = "read_file_in_mem() : f.bam is not a regular file\ncan't read f.bam\n";
     c->status = 1;
     c->left = {"data", "f.bam"}; }},
  {"ViewerNSkipsAFifo", NEEDS_DISPLAY, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/a.bam", sample());
     mkfifo((dir + "/b.bam").c_str(), 0644);
     write_bytes(dir + "/c.bam", sample());
     c->viewer = 1;
     c->args = {"a.bam"};
     c->keys = {"n"};
     c->out = "read_file_in_mem() : b.bam is not a regular file\ncan't read b.bam\nskipped b.bam\n";
     /* c's exit files on Esc */
     c->left = {"a.bam", "b.bam", "c.bam", "c.pcx", "c_screen.pcx", "c_user.bin", "data"}; }},

  /* 2. reports: flushed and checked */
  {"InfoToAFullDevice", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/a.bam", sample());
     c->args = {"a.bam", "--info", "--json"};
     c->out_to = "/dev/full";
     c->err = R + "can't write the report : No space left on device\n";
     c->status = 1;
     c->left = {"a.bam"}; }},
  {"InfoOfManyToAFullDevice", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/a.bam", sample());
     write_bytes(dir + "/b.bam", sample());
     c->args = {"a.bam", "b.bam", "--info", "--json"};
     c->out_to = "/dev/full";
     c->err = R + "can't write the report : No space left on device\n" + R + "2 files, 2 failed\n";
     c->status = 1;
     c->left = {"a.bam", "b.bam"}; }},
  {"InfoToAClosedOutput", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/a.bam", sample());
     c->args = {"a.bam", "--info"};
     c->out_to = "closed";
     c->err = R + "can't write the report : Bad file descriptor\n";
     c->status = 1;
     c->left = {"a.bam"}; }},

  /* 3. a box no image should be made of: failed at once, nothing written */
  {"BoxOverThePixelLimit", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/big.bam", bamw_dots_box(2935, 32857, 12));
     c->args = {"big.bam", "--format", "gif", "--out", "o"};
     c->err = R + "the animation's box is 2935 x 32857 pixels: its 12 images come to " +
              std::to_string(12LL * 2935 * 32857) +
              " pixels, over the limit of 268435456 (--max-pixels raises it)\n";
     c->status = 1;
     c->left = {"big.bam"}; }},
  {"FramesOverAGivenLimit", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/big.bam", bamw_dots_box(2935, 32857, 2));
     c->args = {"big.bam", "--out", "o", "--scale", "2", "--max-pixels", "1000000000"};
     c->err = R + "the animation's box is 2935 x 32857 pixels: its 3 images come to " +
              std::to_string(3LL * 2935 * 2 * 32857 * 2) +
              " pixels, over the limit of 1000000000 (--max-pixels raises it)\n";
     c->status = 1;
     c->left = {"big.bam"}; }},

  /* 4. a palette over the pixels: not written back */
  {"PaletteOverThePixels", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     BAMW_S b = bamw_new();
     bamw_add_entry(&b, 64, 64, 0, 0, BYTES(64 * 64, 7), 1);
     bamw_add_cycle(&b, {0});
     BYTES d = bamw_build(b);
     bamw_put32(d, 16, (int64_t)d.size() - 1024);
     write_bytes(dir + "/p.bam", d);
     c->args = {"p.bam", "--format", "bam", "--out", "o"};
     c->err = R + "o/p.bam not written : its palette shares bytes with the pixels of frame entry 0, "
              "which recolouring would change\n";
     c->status = 1;
     c->left = {"o", "p.bam"};
     c->after = [dir] { EXPECT_TRUE(dir_names(dir + "/o").empty()); }; }},

  /* 5. a parent signalled alone: its children go too, nothing cut is left */
  {"ParentKilledAlone", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     for (const char *n : {"a", "b", "c", "d"}) write_bytes(dir + "/" + n + ".bam", sample());
     mkdir((dir + "/o").c_str(), 0755);
     c->args = {"a.bam", "b.bam", "c.bam", "d.bam", "--format", "pcx", "--out", "o", "--jobs", "2"};
     c->env = {fault_shim_preload(), "KAV_FAULT_DIR=" + dir + "/o", "KAV_FAULT=slow:30"};
     /* what the folder held once the children were gone */
     auto left_then = std::make_shared<std::vector<std::string>>();
     c->meanwhile = [dir, left_then](pid_t parent) {
       std::vector<pid_t> kids;
       wait_until([&] { return (kids = procs_children(parent)).size() >= 2; }, 30000);
       EXPECT_EQ(kids.size(), 2u);
       kill(parent, SIGKILL);
       for (pid_t k : kids)
         EXPECT_TRUE(wait_until([k] { return !procs_alive(k); }, 30000)) << "child " << k << " outlived its parent";
       *left_then = dir_names(dir + "/o");
     };
     c->status = -1000 - SIGKILL;
     c->lines = [](const std::string &, const std::string &) {};
     c->left = {"a.bam", "b.bam", "c.bam", "d.bam", "o"};
     c->after = [dir, left_then] {  /* every file whole: a clean run's bytes */
       EXPECT_EQ(dir_names(dir + "/o"), *left_then) << "written after the parent died";
       std::map<std::string, BYTES> clean = clean_run({"--format", "pcx", "--out", "o"}, dir);
       for (const std::string &n : dir_names(dir + "/o"))
         EXPECT_TRUE(clean.count(n.substr(1)) && clean[n.substr(1)] == read_bytes(dir + "/o/" + n)) << n;
     }; }},
  {"ParentTerminatedAlone", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     for (const char *n : {"a", "b", "c", "d"}) write_bytes(dir + "/" + n + ".bam", sample());
     mkdir((dir + "/o").c_str(), 0755);
     /* names that stand already: each write goes through a temporary name */
     for (const char *n : {"a", "b", "c", "d"})
       for (const std::string &f : {std::string("_d000_f000.pcx"), std::string("_d003_f007.pcx")})
         write_bytes(dir + "/o/" + n + f, BYTES(10, 'x'));
     c->args = {"a.bam", "b.bam", "c.bam", "d.bam", "--format", "pcx", "--out", "o", "--jobs", "2"};
     c->env = {fault_shim_preload(), "KAV_FAULT_DIR=" + dir + "/o", "KAV_FAULT=slow:30"};
     c->meanwhile = [](pid_t parent) {  /* both children on their files */
       EXPECT_TRUE(wait_until([parent] { return procs_children(parent).size() == 2; }, 30000));
       kill(parent, SIGTERM);
     };
     c->status = -1000 - SIGTERM;
     c->lines = [](const std::string &out, const std::string &err) {
       EXPECT_EQ(out, "");
       EXPECT_NE(err.find(R + "a.bam: stopped by signal 15 (Terminated)\n" + R +
                          "b.bam: stopped by signal 15 (Terminated)\n" + R + "2 of 4 files tried, "),
                 std::string::npos) << err;
       EXPECT_NE(err.find(" images written, 2 failed; stopped by signal 15 (Terminated)\n"),
                 std::string::npos) << err;
     };
     c->left = {"a.bam", "b.bam", "c.bam", "d.bam", "o"};
     c->after = [dir] { expect_no_temporary(dir + "/o"); }; }},

  /* a child that ends mid-file as a crash would (by SIGKILL, which no
     sanitizer's handler takes): the file it was on fails, the ones it was
     given next go to another child, every other file is written whole */
  {"ChildKilledAmongMany", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     const std::vector<std::string> stems = {"a", "b", "c", "d", "e", "f"};
     for (const std::string &n : stems) write_bytes(dir + "/" + n + ".bam", sample());
     mkdir((dir + "/o").c_str(), 0755);
     c->args = {"a.bam", "b.bam", "c.bam", "d.bam", "e.bam", "f.bam", "--format", "pcx", "--out", "o",
                "--jobs", "2"};
     c->env = {fault_shim_preload(), "KAV_FAULT_DIR=" + dir + "/o", "KAV_FAULT=slow:20"};
     c->meanwhile = [dir](pid_t parent) {
       std::vector<pid_t> kids;
       /* both on their first file, which is a's or b's */
       wait_until([&] { return (kids = procs_children(parent)).size() == 2 && !dir_names(dir + "/o").empty(); },
                  30000);
       ASSERT_EQ(kids.size(), 2u);
       kill(*std::min_element(kids.begin(), kids.end()), SIGKILL);
     };
     c->status = 1;
     c->lines = [](const std::string &out, const std::string &err) {
       EXPECT_EQ(out, "");
       std::string why = ": stopped by signal 9 (Killed)\n";
       size_t a = err.find(R + "a.bam" + why), b = err.find(R + "b.bam" + why);
       EXPECT_TRUE((a == 0) != (b == 0)) << err;  /* one of them, alone on its line */
       std::string last = err.substr(err.find('\n') + 1);
       EXPECT_EQ(last.substr(0, R.size() + 9), R + "6 files, ") << err;
       EXPECT_EQ(last.substr(last.size() - 11), ", 1 failed\n") << err;
     };
     c->left = {"a.bam", "b.bam", "c.bam", "d.bam", "e.bam", "f.bam", "o"};
     c->after = [dir, stems] {
       std::map<std::string, BYTES> clean = clean_run({"--format", "pcx", "--out", "o"}, dir);
       std::map<std::string, int> whole;
       for (const std::string &n : dir_names(dir + "/o")) {
         EXPECT_TRUE(clean.count(n.substr(1)) && clean[n.substr(1)] == read_bytes(dir + "/o/" + n)) << n;
         whole[n.substr(0, 1)]++;
       }
       int cut = 0;  /* the killed file's images, those it had written */
       for (const std::string &s : stems) cut += whole[s] < (int)clean.size();
       EXPECT_EQ(cut, 1);
       EXPECT_EQ(whole["c"] + whole["d"] + whole["e"] + whole["f"], 4 * (int)clean.size());
     }; }},

  /* 6. one memory budget for the batch: each of 4 children a quarter */
  {"BatchSharesOneBudget", NEEDS_PLAIN, [](const std::string &dir, CASE_S *c) {
     BYTES d = many_pictures(6000);  /* 6000 pictures of 16 to 64 KiB: about 230 MiB */
     for (const char *n : {"a", "b", "c", "d"}) write_bytes(dir + "/" + n + ".bam", d);
     c->args = {"a.bam", "b.bam", "c.bam", "d.bam", "--info", "--jobs", "4"};
     c->out_to = "/dev/null";
     c->as_limit = (rlim_t)600 << 20;
     c->lines = [](const std::string &out, const std::string &err) {
       EXPECT_EQ(out, "");
       for (const char *n : {"a", "b", "c", "d"})
         EXPECT_NE(err.find(R + n + ".bam: can't create BITMAP of frame "), std::string::npos) << err;
       EXPECT_NE(err.find(R + "4 files, 4 failed\n"), std::string::npos) << err;
     };
     c->status = 1;
     c->left = {"a.bam", "b.bam", "c.bam", "d.bam"};
     c->after = [dir] {  /* alone, one file has the whole budget */
       CASE_S one;
       one.args = {"a.bam", "--info"};
       one.out_to = "/dev/null";
       one.as_limit = (rlim_t)600 << 20;
       DONE_S r = run_render(one, dir);
       EXPECT_EQ(r.status, 0) << r.err;
     }; }},

  /* 7. S on an empty box: no broken image */
  {"ViewerSOnAnEmptyBox", NEEDS_DISPLAY, [](const std::string &dir, CASE_S *c) {
     BAMW_S b = bamw_new();
     bamw_add_entry(&b, 0, 0, 0, 0, BYTES{}, 1);
     bamw_add_cycle(&b, {0});
     write_bytes(dir + "/e.bam", bamw_build(b));
     c->viewer = 1;
     c->args = {"e.bam"};
     c->keys = {"s"};
     c->out = "kav_pcx_save() : nothing to draw: the animation's box is empty, 0 images written\n";
     c->left = {"data", "e.bam", "e_screen.pcx", "e_user.bin"}; }},

  /* 8. signals and size limits during writes */
  {"ViewerTerminatedDuringS", NEEDS_DISPLAY, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/sample.bam", sample());
     /* every name stands: each write goes through a temporary name */
     std::vector<std::string> names;
     for (int d = 0; d < 4; d++)
       for (int f = 0; f < 8; f++)
         names.push_back("sample_d00" + std::to_string(d) + "_f00" + std::to_string(f) + ".pcx");
     for (const std::string &n : names) write_bytes(dir + "/" + n, BYTES(10, 'x'));
     c->viewer = 1;
     c->args = {"sample.bam"};
     c->env = {fault_shim_preload(), "KAV_FAULT_DIR=" + dir, "KAV_FAULT=slow:60"};
     /* S shows nothing until it is done: the signal once a name is replaced */
     c->keys = {"send:s"};
     c->meanwhile = [dir, names](pid_t viewer) {
       EXPECT_TRUE(wait_until([&] {
         for (const std::string &n : names)
           if (read_bytes(dir + "/" + n) != BYTES(10, 'x')) return true;
         return false;
       }, 30000)) << "S wrote nothing";
       kill(viewer, SIGTERM);
     };
     c->status = -1000 - SIGTERM;
     /* the signal ends the viewer through Allegro's own handler, whose
        shutdown of the display races the library's X thread and now and then
        aborts (seen under load, more often under the sanitizers) */
     c->or_status = -1000 - SIGABRT;
     c->lines = [](const std::string &, const std::string &) {};
     c->left = names;
     c->left.push_back("data");
     c->left.push_back("sample.bam");
     std::sort(c->left.begin(), c->left.end());
     c->after = [dir, names] {  /* each name: its old bytes, or a whole new image */
       headless_allegro();
       int replaced = 0;
       for (const std::string &n : names) {
         if (read_bytes(dir + "/" + n) == BYTES(10, 'x')) continue;
         PALETTE pal;
         BITMAP *b = load_pcx((dir + "/" + n).c_str(), pal);
         EXPECT_NE(b, nullptr) << n << " is cut";
         if (b) destroy_bitmap(b);
         replaced++;
       }
       EXPECT_LT(replaced, 32) << "the signal came after S";
     }; }},
  {"ViewerTerminatedWhileIdle", NEEDS_DISPLAY, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/sample.bam", sample());
     c->viewer = 1;
     c->args = {"sample.bam"};
     c->keys = {"p"};
     c->meanwhile = [](pid_t viewer) { stop_asleep(viewer, SIGTERM); };
     c->status = -1000 - SIGTERM;
     c->lines = [](const std::string &out, const std::string &err) {
       EXPECT_EQ(out, "Shutting down Allegro due to signal #15\n") << "[" << out << "][" << err << "]";
     };
     c->left = {"data", "sample.bam"}; }},
  /* the library shuts down on SIGINT as on SIGTERM; SIGHUP, which it does
     not handle, ends the sleeping viewer as it ends any process */
  {"ViewerInterruptedWhileIdle", NEEDS_DISPLAY, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/sample.bam", sample());
     c->viewer = 1;
     c->args = {"sample.bam"};
     c->keys = {"p"};
     c->meanwhile = [](pid_t viewer) { stop_asleep(viewer, SIGINT); };
     c->status = -1000 - SIGINT;
     c->lines = [](const std::string &out, const std::string &err) {
       EXPECT_EQ(out, "Shutting down Allegro due to signal #2\n") << "[" << out << "][" << err << "]";
     };
     c->left = {"data", "sample.bam"}; }},
  {"ViewerHungUpWhileIdle", NEEDS_DISPLAY, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/sample.bam", sample());
     c->viewer = 1;
     c->args = {"sample.bam"};
     c->keys = {"p"};
     c->meanwhile = [](pid_t viewer) { stop_asleep(viewer, SIGHUP); };
     c->status = -1000 - SIGHUP;
     c->lines = [](const std::string &out, const std::string &err) {
       EXPECT_EQ(out, "") << "[" << out << "][" << err << "]";
     };
     c->left = {"data", "sample.bam"}; }},
  {"RenderUnderAFileSizeLimit", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     for (const char *n : {"a", "b"}) write_bytes(dir + "/" + n + ".bam", sample());
     c->args = {"a.bam", "b.bam", "--format", "gif", "--out", "o", "--jobs", "2"};
     c->fsize_limit = 512;
     c->lines = [](const std::string &out, const std::string &err) {
       EXPECT_EQ(out, "");
       for (const char *n : {"a", "b"}) {
         std::string p = R + n + ".bam: ";
         EXPECT_NE(err.find(p + "can't write o/" + n + "_d000.gif : File too large\n" + p +
                            "0 of 4 images written\n"), std::string::npos) << err;
       }
       EXPECT_EQ(err.find("signal"), std::string::npos) << err;
       EXPECT_NE(err.find(R + "2 files, 0 images written, 2 failed\n"), std::string::npos) << err;
     };
     c->status = 1;
     c->left = {"a.bam", "b.bam", "o"};
     c->after = [dir] { EXPECT_TRUE(dir_names(dir + "/o").empty()); }; }},
  {"InfoUnderAFileSizeLimit", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/a.bam", sample());
     c->args = {"a.bam", "--info", "--json"};
     c->out_to = dir + "/report.json";
     c->fsize_limit = 512;
     c->err = R + "can't write the report : File too large\n";
     c->status = 1;
     c->left = {"a.bam", "report.json"}; }},
  {"ViewerUnderAFileSizeLimit", NEEDS_DISPLAY, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/sample.bam", sample());
     c->viewer = 1;
     c->args = {"sample.bam"};
     c->keys = {"s"};
     c->fsize_limit = 512;
     /* the 42-byte user file fits; no PCX does */
     c->out = "can't write sample_d000_f000.pcx : File too large\n"
              "kav_pcx_save() : 0 of 33 images written\n"
              "can't write sample_screen.pcx : File too large\n"
              "can't write sample.pcx : File too large\n";
     c->status = 1;
     c->left = {"data", "sample.bam", "sample_user.bin"}; }},

  /* 9. a name that is not UTF-8 */
  {"InfoOfANameThatIsNotUtf8", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/\xff\xfe.bam", sample());
     c->args = {"\xff\xfe.bam", "a.bam", "--info", "--json"};
     write_bytes(dir + "/a.bam", sample());
     c->lines = [](const std::string &out, const std::string &err) {
       EXPECT_EQ(err, R + "2 files, 0 failed\n");
       bool ok;
       JSON_S j = json_parse(out, &ok);
       ASSERT_TRUE(ok) << out;
       EXPECT_EQ(j[0]["file"].text, "\xef\xbf\xbd\xef\xbf\xbd.bam");
       EXPECT_EQ(j[0]["file_hex"].text, "fffe2e62616d");
       EXPECT_EQ(j[1].fields.count("file_hex"), 0u);
     };
     c->left = {"\xff\xfe.bam", "a.bam"}; }},

  /* 10. names of 245 to 255 bytes */
  {"BamOfA250ByteName", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     std::string n = long_name(250, ".bam");
     write_bytes(dir + "/" + n, sample());
     mkdir((dir + "/o").c_str(), 0755);
     write_bytes(dir + "/o/" + n, BYTES(10, 'x'));  /* replaced through a short temporary name */
     c->args = {n, "--format", "bam", "--out", "o"};
     c->err = "";
     c->left = {"o", n};
     c->after = [dir, n] {
       EXPECT_EQ(dir_names(dir + "/o"), std::vector<std::string>{n});
       BYTES back = read_bytes(dir + "/o/" + n);  /* recoloured, whole: it loads */
       EXPECT_EQ(back.size(), sample().size());
       headless_allegro();
       BAM_ANIMATION_S *bam = decode_bam(back.data(), (int32_t)back.size());
       EXPECT_NE(bam, nullptr);
       free_bam(bam);
     }; }},
  {"FramesOf255ByteNamesWithoutUnnamedFiles", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     std::string stem = long_name(241, "");  /* + "_d000_f000.png": 255 bytes */
     write_bytes(dir + "/" + stem + ".bam", sample());
     c->args = {stem + ".bam", "--dir", "0", "--frame", "0", "--out", "o"};
     c->env = {fault_shim_preload(), "KAV_NO_UNNAMED=1"};
     c->left = {"o", stem + ".bam"};
     c->after = [dir, stem] {
       EXPECT_EQ(dir_names(dir + "/o"), std::vector<std::string>{stem + "_d000_f000.png"});
     }; }},
  {"ViewerSOfA236ByteName", NEEDS_DISPLAY, [](const std::string &dir, CASE_S *c) {
     std::string stem = long_name(232, "");
     write_bytes(dir + "/" + stem + ".bam", sample());
     /* two names stand: replaced through a short temporary name */
     write_bytes(dir + "/" + stem + "_d000_f000.pcx", BYTES(10, 'x'));
     write_bytes(dir + "/" + stem + "_pivot.pcx", BYTES(10, 'x'));
     c->viewer = 1;
     c->args = {stem + ".bam"};
     c->keys = {"s"};
     c->left = {"data", stem + ".bam", stem + ".pcx", stem + "_pivot.pcx", stem + "_screen.pcx",
                stem + "_user.bin"};
     for (int d = 0; d < 4; d++)
       for (int f = 0; f < 8; f++)
         c->left.push_back(stem + "_d00" + std::to_string(d) + "_f00" + std::to_string(f) + ".pcx");
     std::sort(c->left.begin(), c->left.end());
     c->after = [dir, stem] {
       EXPECT_NE(read_bytes(dir + "/" + stem + "_d000_f000.pcx"), BYTES(10, 'x'));
       EXPECT_NE(read_bytes(dir + "/" + stem + "_pivot.pcx"), BYTES(10, 'x'));
     }; }},

  /* temporary files a killed write left: the next write of the name
     removes those older than an hour */
  {"StaleTemporaryFilesRemoved", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/sample.bam", sample());
     mkdir((dir + "/o").c_str(), 0755);
     const char *old_ones[] = {"sample_d000_f000.png.tmp-aB3dE9", "sample_d000_f000.png.tmp-zzzzzz"};
     for (const char *n : old_ones) {
       write_bytes(dir + "/o/" + n, BYTES(100, 'c'));
       struct timeval t[2] = {{time(NULL) - 7200, 0}, {time(NULL) - 7200, 0}};
       utimes((dir + "/o/" + n).c_str(), t);
     }
     write_bytes(dir + "/o/sample_d000_f000.png.tmp-fresh1", BYTES(100, 'c'));  /* someone's now */
     write_bytes(dir + "/o/sample_d000_f001.png.tmp-oldone", BYTES(100, 'c'));  /* another name's */
     struct timeval t[2] = {{time(NULL) - 7200, 0}, {time(NULL) - 7200, 0}};
     utimes((dir + "/o/sample_d000_f001.png.tmp-oldone").c_str(), t);
     c->args = {"sample.bam", "--dir", "0", "--frame", "0", "--out", "o"};
     c->left = {"o", "sample.bam"};
     c->after = [dir] {
       EXPECT_EQ(dir_names(dir + "/o"),
                 (std::vector<std::string>{"sample_d000_f000.png", "sample_d000_f000.png.tmp-fresh1",
                                           "sample_d000_f001.png.tmp-oldone"}));
     }; }},
};

void PrintTo(const FAULT_ROW_S &row, std::ostream *os) { *os << row.name; }

class BatchFaults : public ::testing::TestWithParam<FAULT_ROW_S> {};

TEST_P(BatchFaults, LinesStatusAndFilesLeft) {
  const FAULT_ROW_S &row = GetParam();
  if ((row.needs & NEEDS_DISPLAY) && !*test_display()) GTEST_SKIP() << "no X server";
#ifdef KAV_SANITIZED
  if (row.needs & NEEDS_PLAIN) GTEST_SKIP() << "an address-space limit";
#endif
  std::string dir = scratch_dir() + "/w";
  mkdir(dir.c_str(), 0755);
  CASE_S c;
  row.setup(dir, &c);
  if (c.viewer) symlink(KAV_SOURCE "/data", (dir + "/data").c_str());
  DONE_S d = c.viewer ? run_viewer(c, dir) : run_render(c, dir);
  if (c.or_status && d.status == c.or_status) d.status = c.status;
  EXPECT_EQ(d.status, c.status) << d.out << d.err;
  if (c.lines) {
    c.lines(d.out, d.err);
  } else {
    EXPECT_EQ(d.out, c.out);
    EXPECT_EQ(d.err, c.err);
  }
  std::sort(c.left.begin(), c.left.end());
  EXPECT_EQ(dir_names(dir), c.left);
  expect_no_temporary(dir);
  if (c.after) c.after();
}

INSTANTIATE_TEST_SUITE_P(Rows, BatchFaults, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<FAULT_ROW_S> &p) {
                           return std::string(p.param.name);
                         });

/* On a terminal, the progress line counts the images of the files under
   way, before any is finished, as well as those of the finished ones. */
TEST(BatchProgress, CountsTheImagesOfFilesUnderWay) {
  std::string dir = scratch_dir() + "/w";
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/o").c_str(), 0755);
  for (const char *n : {"a", "b", "c"}) write_bytes(dir + "/" + n + ".bam", sample());
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 && (errno == ENODEV || errno == ENOENT))
    GTEST_SKIP() << "no pseudo-terminal here (is /dev/pts mounted?)";
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  PROC_S p;
  p.program = KAV_RENDER;
  p.args = {"a.bam", "b.bam", "c.bam", "--format", "pcx", "--out", "o", "--jobs", "2"};
  p.cwd = dir;
  p.env = {fault_shim_preload(), "KAV_FAULT_DIR=" + dir + "/o", "KAV_FAULT=slow:20"};
  p.err_path = ptsname(master);
  pid_t pid = proc_start(p);
  std::string text;
  char buf[4096];
  /* drained as it comes, so that the terminal never holds the batch */
  while (procs_alive(pid)) {
    struct pollfd w = {master, POLLIN, 0};
    if (poll(&w, 1, 100) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) text.append(buf, (size_t)n);
    }
  }
  EXPECT_EQ(wait_for_exit(pid, 30000), 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
  close(master);
  long most_before_any = 0;
  for (size_t at = 0; (at = text.find(R + "0 / 3 files, ", at)) != std::string::npos; at++)
    most_before_any = std::max(most_before_any, atol(text.c_str() + at + R.size() + 13));
  EXPECT_GT(most_before_any, 0) << text;
  EXPECT_LE(most_before_any, 66) << text;
  EXPECT_NE(text.find(R + "3 files, 99 images written, 0 failed\r\n"), std::string::npos) << text;
}

}  // namespace
