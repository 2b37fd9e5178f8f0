/*
** What a hostile machine or folder does to a kav_render batch, end to end:
** a WebP too big for the memory there is, descriptors and processes
** running short, folders the scan cannot read or paths too long for it,
** --out inside the input tree, folders and links under the output names,
** a gallery page or reports that cannot be written, the answers to --help
** and --version lost, --max-pixels at its edge, names with control
** characters or a bidi override, and the parent killed or stopped (or
** started with SIGTERM ignored) while its children are deep in a step that
** says nothing. Every row gives the lines, the status and every file left
** in the row's folder.
*/
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include "bam_write.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/procs.h"
#include "support/world.h"

namespace {

const std::string R = "kav_render: ";

/* A user of no process and no file, whose process limit this test alone
   spends: one for each test program, so that two suites on one machine
   never count against one limit. */
const uid_t STRANGER = (uid_t)(64000 + getpid() % 1000);

struct CASE_S {                  /* one run of kav_render and what must come of it */
  std::vector<std::string> args;
  std::string out_to;            /* "": taken; else a file such as /dev/full */
  rlim_t as_limit = 0, fsize_limit = 0, nofile_limit = 0, nproc_limit = 0;
  uid_t uid = 0;                 /* 0: as the test runs; else that user's, from a world copy */
  int term_ignored = 0;          /* started with SIGTERM ignored, as after `trap '' TERM; exec` */
  std::function<void(pid_t)> meanwhile;  /* done while it runs */
  std::string out, err;          /* exact, unless `lines` checks them */
  std::function<void(const std::string &err)> lines;
  int status = 0;                /* exit status, or -1000 - signal */
  std::vector<std::string> left; /* every name of the row's folder afterwards */
  std::function<void(void)> after;  /* more checks of what was left */
};

std::string text_of(const std::string &path) {
  BYTES b = read_bytes(path);
  return std::string(b.begin(), b.end());
}

void set_limit(int what, rlim_t value) {
  struct rlimit lim = {value, value};
  if (value) setrlimit(what, &lim);
}

/* `program` in `cwd` as the case says, to its end (120 s at most). */
void run_case(const std::string &program, const std::string &cwd, const CASE_S &c, int *status,
              std::string *out, std::string *err) {
  std::string o = cwd + "/../run.out", e = cwd + "/../run.err";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int efd = open(e.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int ofd = open(c.out_to.empty() ? o.c_str() : c.out_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(ofd, 1);
    dup2(efd, 2);
    for (int fd = 3; fd < 4096; fd++) close(fd);  /* only what the program opens counts */
    unsetenv("DISPLAY");
    /* another user takes the world copy's library: the source tree's may
       lie where only its owner reaches */
    if (c.uid) setenv("KAV_GRADIENTS", (program.substr(0, program.rfind('/')) + "/data").c_str(), 1);
    if (c.uid && (setgroups(0, NULL) != 0 || setgid(c.uid) != 0 || setuid(c.uid) != 0)) _exit(125);
    set_limit(RLIMIT_AS, c.as_limit);
    set_limit(RLIMIT_FSIZE, c.fsize_limit);
    set_limit(RLIMIT_NOFILE, c.nofile_limit);
    set_limit(RLIMIT_NPROC, c.nproc_limit);
    if (c.term_ignored) signal(SIGTERM, SIG_IGN);
    std::vector<char *> argv{(char *)program.c_str()};
    for (const std::string &a : c.args) argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (c.meanwhile) c.meanwhile(pid);
  *status = wait_for_exit(pid, 120000);
  *out = text_of(o);
  *err = text_of(e);
  unlink(o.c_str());
  unlink(e.c_str());
}

/* Each folder of `names` made in `dir`, in order. */
void make_folders(const std::string &dir, const std::vector<const char *> &names) {
  for (const char *d : names) mkdir((dir + "/" + d).c_str(), 0755);
}

BYTES sample(void) { return read_bytes(KAV_SOURCE "/samples/sample.bam"); }

std::vector<std::string> with(std::vector<std::string> names, const std::vector<std::string> &more) {
  names.insert(names.end(), more.begin(), more.end());
  std::sort(names.begin(), names.end());
  return names;
}

/* n copies of the sample as s01.bam ... in `dir`, their names. */
std::vector<std::string> samples_in(const std::string &dir, int n) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; i++) {
    char name[16];
    snprintf(name, sizeof name, "s%02d.bam", i);
    write_bytes(dir + "/" + name, sample());
    names.push_back(name);
  }
  return names;
}

/* The frame 0 of direction 0 PNG of each name (s01.bam: s01_d000_f000.png). */
std::vector<std::string> first_frames(const std::vector<std::string> &names) {
  std::vector<std::string> pngs;
  for (const std::string &n : names) pngs.push_back(n.substr(0, n.size() - 4) + "_d000_f000.png");
  return pngs;
}

/* Files whose WebP of 4000 x 4000 pixels and 24 frames each takes
   seconds in libwebp, a step that sends nothing to the parent, one job
   each; the parent's children once all are inside it. */
const std::vector<std::string> LONG_STEP = {"a.bam", "b.bam", "--format", "webp", "--out", "o",
                                            "--jobs", "2", "--max-pixels", "400000000"};
const std::vector<std::string> LONG_STEP_3 = {"a.bam", "b.bam", "c.bam", "--format", "webp",
                                              "--out", "o", "--jobs", "3", "--max-pixels",
                                              "400000000"};
void long_step_files(const std::string &dir, const std::vector<const char *> &names = {"a.bam", "b.bam"}) {
  for (const char *n : names) write_bytes(dir + "/" + n, bamw_dots_box(4000, 4000, 24));
  mkdir((dir + "/o").c_str(), 0755);
}
std::vector<pid_t> inside_the_long_step(pid_t parent, size_t jobs = 2) {
  std::vector<pid_t> kids;
  /* the encoder's ARGB picture of 64 MiB is filled: libwebp has the frame */
  int inside = 0;
  wait_until([&] {
    kids = procs_children(parent);
    inside = kids.size() == jobs && std::all_of(kids.begin(), kids.end(), [](pid_t k) {
      return procs_resident(k) > (72LL << 20);
    });
    return inside || !procs_alive(parent);
  }, 60000);
  EXPECT_TRUE(inside) << "the children never reached the encoder";
  return kids;
}


/* mode 0 and mode 0644 (readable, not searchable) folders among readable ones */
void locked_tree(const std::string &dir) {
  make_folders(dir, {"t", "t/ok", "t/locked", "t/noexec", "t/noexec/deep"});
  for (const char *f : {"t/a.bam", "t/ok/b.bam", "t/locked/c.bam", "t/noexec/d.bam",
                        "t/noexec/deep/e.bam"})
    write_bytes(dir + "/" + f, sample());
  chmod((dir + "/t/locked").c_str(), 0);
  chmod((dir + "/t/noexec").c_str(), 0644);
}

/* Folders of 180-byte names, 24 deep, made through descriptors as no path
   past 4,096 bytes can be; an animation in the first and at depth 5, 17
   and 24, the last under a path longer than that. The first folder whose
   path from `dir` is too long for the system. */
std::string deep_tree(const std::string &dir) {
  std::string path = "L", too_long;
  mkdir((dir + "/L").c_str(), 0755);
  write_bytes(dir + "/L/a.bam", sample());
  int fd = open((dir + "/L").c_str(), O_RDONLY | O_DIRECTORY);
  BYTES bytes = sample();
  for (int depth = 1; depth <= 24; depth++) {
    char name[8];
    snprintf(name, sizeof name, "d%02d", depth);
    std::string leaf = name + std::string(177, 'n');
    EXPECT_EQ(mkdirat(fd, leaf.c_str(), 0755), 0);
    int next = openat(fd, leaf.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    path += "/" + leaf;
    if (too_long.empty() && path.size() >= 4096) too_long = path;
    if (depth == 5 || depth == 17 || depth == 24) {
      std::string anim = "x" + std::to_string(depth) + ".bam";
      int file = openat(fd, anim.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      EXPECT_EQ(write(file, bytes.data(), bytes.size()), (ssize_t)bytes.size());
      close(file);
    }
  }
  close(fd);
  return too_long;
}

/* The row of signal `sig` sent to the parent while its children are in
   the long step: passed on as it came, each child and the batch stopped
   by it, nothing written. */
std::function<void(const std::string &, CASE_S *)> stopped_in_the_long_step(int sig) {
  return [sig](const std::string &dir, CASE_S *c) {
    long_step_files(dir);
    c->args = LONG_STEP;
    c->meanwhile = [sig](pid_t parent) {
      inside_the_long_step(parent);
      kill(parent, sig);
    };
    std::string why = "stopped by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")\n";
    c->status = -1000 - sig;
    c->err = R + "a.bam: " + why + R + "b.bam: " + why + R + "2 of 2 files tried, 0 images "
             "written, 2 failed; " + why;
    c->left = {"a.bam", "b.bam", "o"};
    c->after = [dir] { EXPECT_TRUE(dir_names(dir + "/o").empty()); };
  };
}

enum { NEEDS_NOTHING = 0, NEEDS_ROOT = 1 /* to be another user */, NEEDS_PLAIN = 2 /* RLIMIT_AS */ };

struct ROW_S {
  const char *name;
  int needs;
  std::function<void(const std::string &dir, CASE_S *c)> setup;  /* dir: its folder and cwd */
};

const ROW_S rows[] = {
  /* the memory a format's encoder takes, inside the memory there is */
  {"WebpOverTheMemoryThereIs", NEEDS_PLAIN, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/big.bam", bamw_dots_box(16000, 16000, 2));
     c->args = {"big.bam", "--format", "webp", "--out", "o", "--max-pixels", "600000000"};
     c->as_limit = (rlim_t)2 << 30;
     c->lines = [](const std::string &err) {
       std::string lead = R + "the animation's box is 16000 x 16000 pixels: its WebP images take "
                              "about 4395 MiB each to make, over the ";
       EXPECT_EQ(err.substr(0, lead.size()), lead) << err;
       EXPECT_NE(err.find(" MiB of memory there is for one file\n"), std::string::npos) << err;
       EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
     };
     c->status = 1;
     c->left = {"big.bam"}; }},
  {"WebpOverEachJobsShare", NEEDS_PLAIN, [](const std::string &dir, CASE_S *c) {
     for (const char *n : {"a.bam", "b.bam", "c.bam", "d.bam"})
       write_bytes(dir + "/" + n, bamw_dots_box(8000, 8000, 2));
     c->args = {"a.bam", "b.bam", "c.bam", "d.bam", "--format", "webp", "--out", "o", "--jobs", "4"};
     c->as_limit = (rlim_t)4 << 30;
     c->lines = [](const std::string &err) {
       for (const char *n : {"a", "b", "c", "d"})
         EXPECT_NE(err.find(R + n + ".bam: the animation's box is 8000 x 8000 pixels: its WebP "
                            "images take about 1099 MiB each to make, over the "),
                   std::string::npos) << err;
       EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 5) << err;
       EXPECT_NE(err.find(" MiB of memory there is for each of 4 files at once\n"), std::string::npos)
           << err;
       EXPECT_NE(err.find(R + "4 files, 0 images written, 4 failed\n"), std::string::npos) << err;
     };
     c->status = 1;
     c->left = {"a.bam", "b.bam", "c.bam", "d.bam", "o"};
     c->after = [dir] { EXPECT_TRUE(dir_names(dir + "/o").empty()); }; }},

  /* descriptors and processes running short: children wait for one another */
  {"DescriptorsRunningShort", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     std::vector<std::string> names = samples_in(dir, 40);
     c->args = {".", "--dir", "0", "--frame", "0", "--out", "o", "--jobs", "256"};
     c->nofile_limit = 24;
     c->err = R + "40 files, 40 images written, 0 failed\n";
     c->left = with(names, {"o"});
     c->after = [dir, names, c] {
       EXPECT_EQ(dir_names(dir + "/o"), first_frames(names));
       /* the last child started gets what the batch had left: as few as 1 to 3 */
       for (rlim_t most : {25, 26, 27, 32}) {
         SCOPED_TRACE("descriptors " + std::to_string(most));
         CASE_S again = *c;
         again.nofile_limit = most;
         again.args.back() = "256";
         again.args[6] = "o" + std::to_string(most);
         int status;
         std::string out, err;
         run_case(KAV_RENDER, dir, again, &status, &out, &err);
         EXPECT_EQ(status, 0);
         EXPECT_EQ(err, c->err);
         EXPECT_EQ(dir_names(dir + "/" + again.args[6]), first_frames(names));
       }
     }; }},
  {"ProcessesRunningShort", NEEDS_ROOT, [](const std::string &dir, CASE_S *c) {
     std::vector<std::string> names = samples_in(dir, 40);
     c->args = {".", "--dir", "0", "--frame", "0", "--out", "o", "--jobs", "64"};
     c->uid = STRANGER;
     c->nproc_limit = 4;  /* the batch and three children */
     c->err = R + "40 files, 40 images written, 0 failed\n";
     c->left = with(names, {"o"});
     c->after = [dir, names] { EXPECT_EQ(dir_names(dir + "/o"), first_frames(names)); }; }},

  /* -r over what it cannot read: a line a folder, with its reason */
  {"UnreadableSubfolders", NEEDS_ROOT, [](const std::string &dir, CASE_S *c) {
     locked_tree(dir);
     c->args = {"-r", "t", "--dir", "0", "--frame", "0", "--out", "o"};
     c->uid = 65534;
     c->err = R + "t/locked: can't read t/locked : Permission denied\n" +
              R + "t/noexec/d.bam: can't read t/noexec/d.bam : Permission denied\n" +
              R + "t/noexec/deep: can't read t/noexec/deep : Permission denied\n" +
              R + "5 files, 2 images written, 3 failed\n";
     c->status = 1;
     c->left = {"o", "t"};
     c->after = [dir] {
       EXPECT_EQ(dir_names(dir + "/o"), (std::vector<std::string>{"a_d000_f000.png", "ok"}));
       EXPECT_EQ(dir_names(dir + "/o/ok"), std::vector<std::string>{"b_d000_f000.png"});
     }; }},
  {"UnreadableFolderNamed", NEEDS_ROOT, [](const std::string &dir, CASE_S *c) {
     locked_tree(dir);
     c->args = {"t/locked", "t/ok", "--dir", "0", "--frame", "0", "--out", "o"};
     c->uid = 65534;
     c->err = R + "t/locked: can't read t/locked : Permission denied\n" +
              R + "2 files, 1 image written, 1 failed\n";
     c->status = 1;
     c->left = {"o", "t"};
     c->after = [dir] {
       EXPECT_EQ(dir_names(dir + "/o"), std::vector<std::string>{"b_d000_f000.png"});
     }; }},
  {"PathsPast4096Bytes", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     std::string too_long = deep_tree(dir);
     c->args = {"-r", "L", "--dir", "0", "--frame", "0", "--out", "o"};
     c->err = R + too_long + ": can't read " + too_long + " : File name too long\n" +
              R + "4 files, 3 images written, 1 failed\n";
     c->status = 1;
     c->left = {"L", "o"}; }},

  /* --out inside the input tree: neither it nor what is under it is read */
  {"OutInsideTheInputTree", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     make_folders(dir, {"t7", "t7/a", "t7/variant", "t7/variant/a"});
     write_bytes(dir + "/t7/x.bam", sample());
     write_bytes(dir + "/t7/a/y.bam", sample());
     write_bytes(dir + "/t7/variant/x.bam", sample());  /* as a run before left them */
     write_bytes(dir + "/t7/variant/a/y.bam", sample());
     c->args = {"-r", "t7", "--format", "bam", "--layer", "3=56", "--out", "t7/variant"};
     c->err = R + "2 files, 2 images written, 0 failed\n";
     c->left = {"t7"};
     c->after = [dir, c] {
       CASE_S again = *c;  /* and again: no deeper variant */
       int status;
       std::string out, err;
       run_case(KAV_RENDER, dir, again, &status, &out, &err);
       EXPECT_EQ(err, c->err);
       EXPECT_EQ(dir_names(dir + "/t7/variant"), (std::vector<std::string>{"a", "x.bam"}));
       EXPECT_EQ(dir_names(dir + "/t7/variant/a"), std::vector<std::string>{"y.bam"});
     }; }},

  /* a folder under an output name: refused before any work */
  {"FolderUnderAFrameName", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     make_folders(dir, {"in", "in/x_d000_f000.png"});
     write_bytes(dir + "/in/x.bam", sample());
     c->args = {"in/x.bam", "--out", "in"};
     c->err = R + "in/x.bam would write in/x_d000_f000.png, which is a folder\n";
     c->status = 2;
     c->left = {"in"};
     c->after = [dir] {
       EXPECT_EQ(dir_names(dir + "/in"), (std::vector<std::string>{"x.bam", "x_d000_f000.png"}));
     }; }},
  {"FolderUnderAFrameNotChosen", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     make_folders(dir, {"in", "in/x_d000_f000.png"});
     write_bytes(dir + "/in/x.bam", sample());
     c->args = {"in/x.bam", "--out", "in", "--dir", "1", "--frame", "0"};
     c->left = {"in"};
     c->after = [dir] {
       EXPECT_EQ(dir_names(dir + "/in"),
                 (std::vector<std::string>{"x.bam", "x_d000_f000.png", "x_d001_f000.png"}));
     }; }},
  {"FolderUnderASubfoldersWebp", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     make_folders(dir, {"in", "in/sub", "o", "o/sub", "o/sub/y_d002.webp"});
     write_bytes(dir + "/in/x.bam", sample());
     write_bytes(dir + "/in/sub/y.bam", sample());
     c->args = {"-r", "in", "--format", "webp", "--out", "o"};
     c->err = R + "in/sub/y.bam would write o/sub/y_d002.webp, which is a folder\n";
     c->status = 2;
     c->left = {"in", "o"};
     c->after = [dir] { EXPECT_EQ(dir_names(dir + "/o"), std::vector<std::string>{"sub"}); }; }},
  {"FolderUnderTheGalleryPage", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/x.bam", sample());
     make_folders(dir, {"o", "o/index.html"});
     c->args = {"x.bam", "--sheet", "--gallery", "--out", "o"};
     c->err = R + "the gallery page would be o/index.html, which is a folder\n";
     c->status = 2;
     c->left = {"o", "x.bam"};
     c->after = [dir] { EXPECT_EQ(dir_names(dir + "/o"), std::vector<std::string>{"index.html"}); }; }},
  {"FolderUnderTheBamName", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/x.bam", sample());
     make_folders(dir, {"o", "o/x.bam"});
     c->args = {"x.bam", "--format", "bam", "--out", "o"};
     c->err = R + "x.bam would write o/x.bam, which is a folder\n";
     c->status = 2;
     c->left = {"o", "x.bam"}; }},

  /* a link under --out: never written through */
  {"LinkToAFolderUnderOut", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     make_folders(dir, {"in", "in/sub", "in/sub/deeper", "o", "o/sub", "victim"});
     write_bytes(dir + "/in/x.bam", sample());
     write_bytes(dir + "/in/sub/deeper/y.bam", sample());
     symlink("../../victim", (dir + "/o/sub/deeper").c_str());
     c->args = {"-r", "in", "--format", "webp", "--dir", "0", "--out", "o"};
     c->err = R + "in/sub/deeper/y.bam: can't write into o/sub/deeper/ : o/sub/deeper is a symbolic "
              "link\n" + R + "2 files, 1 image written, 1 failed\n";
     c->status = 1;
     c->left = {"in", "o", "victim"};
     c->after = [dir] {
       EXPECT_TRUE(dir_names(dir + "/victim").empty());
       EXPECT_EQ(dir_names(dir + "/o"), (std::vector<std::string>{"sub", "x_d000.webp"}));
     }; }},

  /* what failed, counted: the page, the reports, the answers to --help and --version */
  {"GalleryPageOverAFileSizeLimit", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/x.bam", sample());
     c->args = {"x.bam", "--dir", "0", "--frame", "0", "--gallery", "--out", "o"};
     c->fsize_limit = 4096;  /* the frame fits, the page does not */
     c->err = R + "can't write o/index.html : File too large\n";  /* one file: no summing-up line */
     c->status = 1;
     c->left = {"o", "x.bam"};
     c->after = [dir] {
       EXPECT_EQ(dir_names(dir + "/o"), std::vector<std::string>{"x_d000_f000.png"});
     }; }},
  {"ReportsOfManyToAFullDevice", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     for (const char *n : {"a.bam", "b.bam", "c.bam"}) write_bytes(dir + "/" + n, sample());
     c->args = {"a.bam", "b.bam", "c.bam", "--info", "--json"};
     c->out_to = "/dev/full";
     c->err = R + "can't write the report : No space left on device\n" + R + "3 files, 3 failed\n";
     c->status = 1;
     c->left = {"a.bam", "b.bam", "c.bam"}; }},
  {"HelpToAFullDevice", NEEDS_NOTHING, [](const std::string &, CASE_S *c) {
     c->args = {"--help"};
     c->out_to = "/dev/full";
     c->err = R + "can't write the usage text : No space left on device\n";
     c->status = 1; }},
  {"VersionToAFullDevice", NEEDS_NOTHING, [](const std::string &, CASE_S *c) {
     c->args = {"--version"};
     c->out_to = "/dev/full";
     c->err = R + "can't write the version : No space left on device\n";
     c->status = 1; }},

  /* --max-pixels at exactly the images' total (4 frames and the pivot of
     100 x 50) and one below */
  {"MaxPixelsAtTheTotal", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/x.bam", bamw_dots_box(100, 50, 4));
     c->args = {"x.bam", "--out", "o", "--max-pixels", "25000"};
     c->left = {"o", "x.bam"};
     c->after = [dir] {
       EXPECT_EQ(dir_names(dir + "/o"), (std::vector<std::string>{
                     "x_d000_f000.png", "x_d000_f001.png", "x_d000_f002.png", "x_d000_f003.png",
                     "x_pivot.png"}));
     }; }},
  {"MaxPixelsOneBelowTheTotal", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     write_bytes(dir + "/x.bam", bamw_dots_box(100, 50, 4));
     c->args = {"x.bam", "--out", "o", "--max-pixels", "24999"};
     c->err = R + "the animation's box is 100 x 50 pixels: its 5 images come to 25000 pixels, over "
              "the limit of 24999 (--max-pixels raises it)\n";
     c->status = 1;
     c->left = {"x.bam"}; }},

  /* names with control characters or a bidi override: escaped alike in
     every line, and in the page */
  {"ControlCharactersInNames", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     const std::string esc = "a\x1b[31m.bam", nl = "two\nlines.bam";
     write_bytes(dir + "/" + esc, BYTES(24, 'X'));
     write_bytes(dir + "/" + nl, sample());
     c->args = {esc, nl, "--dir", "0", "--frame", "0", "--out", "o", "--jobs", "2"};
     const std::string e = R + "a\\x1b[31m.bam: ";
     c->err = e + "bam_decode_frames() : palette offset (1482184792) is behind EOF (24)\n" + e +
              "can't decode the BAM\n" + e + "a\\x1b[31m.bam does not start with \"BAM V1  \" or "
              "\"BAMCV1  \": not a BAM file?\n" + R + "2 files, 1 image written, 1 failed\n";
     c->status = 1;
     c->left = {esc, nl, "o"};
     c->after = [dir] {
       EXPECT_EQ(dir_names(dir + "/o"), std::vector<std::string>{"two\nlines_d000_f000.png"});
     }; }},
  {"NewlineInAFailingName", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     const std::string nl = "b\nkav_render: forged.bam";
     write_bytes(dir + "/" + nl, BYTES(24, 'X'));
     c->args = {nl, "--out", "o"};
     const std::string shown = "b\\x0akav_render: forged.bam";
     c->err = R + "bam_decode_frames() : palette offset (1482184792) is behind EOF (24)\n" + R +
              "can't decode the BAM\n" + R + shown + " does not start with \"BAM V1  \" or "
              "\"BAMCV1  \": not a BAM file?\n";
     c->status = 1;
     c->left = {nl}; }},
  {"BidiOverrideInTheGalleryPage", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     const std::string rlo = "r\xe2\x80\xae" "evil.bam";  /* U+202E */
     write_bytes(dir + "/" + rlo, sample());
     c->args = {rlo, "--dir", "0", "--frame", "0", "--gallery", "--out", "o"};
     c->left = {rlo, "o"};
     c->after = [dir] {
       std::string page = text_of(dir + "/o/index.html");
       EXPECT_EQ(page.find("\xe2\x80\xae"), std::string::npos) << "the override as it stands";
       EXPECT_NE(page.find("r&#x202E;evil.bam"), std::string::npos) << page;
     }; }},

  /* the parent gone or stopped while its children say nothing for long */
  {"ChildrenInALongSilentStepDieWithTheParent", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     long_step_files(dir);
     c->args = LONG_STEP;
     c->meanwhile = [](pid_t parent) {
       std::vector<pid_t> kids = inside_the_long_step(parent);
       kill(parent, SIGKILL);
       auto gone = [&] { return std::none_of(kids.begin(), kids.end(), procs_alive); };
       EXPECT_TRUE(wait_until(gone, 60000))
           << "the children outlived their parent";
     };
     c->status = -1000 - SIGKILL;
     c->lines = [](const std::string &) {};
     c->left = {"a.bam", "b.bam", "o"};
     c->after = [dir] {
       EXPECT_TRUE(dir_names(dir + "/o").empty()) << "written after the parent died";
     }; }},
  /* SIGTERM ignored from the start, the parent-death signal with it */
  {"ChildrenDieWithAParentThatIgnoredTerminate", NEEDS_NOTHING, [](const std::string &dir, CASE_S *c) {
     long_step_files(dir, {"a.bam", "b.bam", "c.bam"});
     c->args = LONG_STEP_3;
     c->term_ignored = 1;
     c->meanwhile = [](pid_t parent) {
       std::vector<pid_t> kids = inside_the_long_step(parent, 3);
       kill(parent, SIGKILL);
       auto gone = [&] { return std::none_of(kids.begin(), kids.end(), procs_alive); };
       EXPECT_TRUE(wait_until(gone, 60000)) << "the children outlived their parent";
     };
     c->status = -1000 - SIGKILL;
     c->lines = [](const std::string &) {};
     c->left = {"a.bam", "b.bam", "c.bam", "o"};
     c->after = [dir] {
       EXPECT_TRUE(dir_names(dir + "/o").empty()) << "written after the parent died";
     }; }},
  {"InterruptPassedOnAsSent", NEEDS_NOTHING, stopped_in_the_long_step(SIGINT)},
  {"TerminatePassedOnAsSent", NEEDS_NOTHING, stopped_in_the_long_step(SIGTERM)},
  {"HangupPassedOnAsSent", NEEDS_NOTHING, stopped_in_the_long_step(SIGHUP)},
};

void PrintTo(const ROW_S &row, std::ostream *os) { *os << row.name; }

class BatchHostile : public ::testing::TestWithParam<ROW_S> {};

TEST_P(BatchHostile, LinesStatusAndFilesLeft) {
  const ROW_S &row = GetParam();
  if ((row.needs & NEEDS_ROOT) && geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
#ifdef KAV_SANITIZED
  if (row.needs & NEEDS_PLAIN) GTEST_SKIP() << "an address-space limit";
#endif
  std::string program = KAV_RENDER, top = scratch_dir();
  WORLD_COPY_S world;
  if (row.needs & NEEDS_ROOT) {  /* a place the other user reaches and writes */
    ASSERT_EQ(world_copy_make(&world), 0);
    program = world.render;
    top = world.dir;
  }
  std::string dir = top + "/w";
  mkdir(dir.c_str(), 0777);
  chmod(dir.c_str(), 0777);
  CASE_S c;
  row.setup(dir, &c);
  /* the other user writes wherever the test may (a locked folder stays locked) */
  if (c.uid) {
    ASSERT_EQ(system(("find '" + dir + "' -mindepth 1 -type d -perm -0700 -exec chmod a+rwx {} +")
                         .c_str()), 0);
  }
  int status;
  std::string out, err;
  run_case(program, dir, c, &status, &out, &err);
  EXPECT_EQ(status, c.status) << out << err;
  EXPECT_EQ(out, c.out);
  if (c.lines) c.lines(err);
  else EXPECT_EQ(err, c.err);
  std::sort(c.left.begin(), c.left.end());
  EXPECT_EQ(dir_names(dir), c.left);
  for (const std::string &n : dir_names(dir))
    EXPECT_EQ(n.find(".tmp-"), std::string::npos) << n << " left";
  if (c.after) c.after();
  if (row.needs & NEEDS_ROOT) world_copy_remove(&world);
}

INSTANTIATE_TEST_SUITE_P(Rows, BatchHostile, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<ROW_S> &p) {
                           return std::string(p.param.name);
                         });

}  // namespace
