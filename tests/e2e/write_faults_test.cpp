/*
** Write faults, end to end, against both programs: a disk full before and
** during the write, a close or a rename that fails (a preloaded shim), a
** folder the user cannot write (as nobody), links and dangling links under
** the output names, a FIFO or a folder as the user file, a non-ASCII name
** under LANG=C, and the viewer's close button. The viewer presses S, then
** quits; kav_render writes its images. Every row gives the exact lines, the
** status and every file left: no previous file may lose a byte.
** Then a kill during S, a stop signal during S over names that stand (no
** file without a name to be made), two viewers quitting at once, and a file whose
** frame entries all share one picture.
*/
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <allegro.h>
#include "bam_write.h"
#include "e2e/viewer.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/world.h"

namespace {

/* A world-reachable copy of both programs and the gradient library, under
   which every row has its place, so that nobody can run them too. */
const std::string &world(void) {
  static WORLD_COPY_S copy;
  if (!copy.dir.empty()) return copy.dir;
  EXPECT_EQ(world_copy_make(&copy), 0);
  atexit([] { world_copy_remove(&copy); });
  return copy.dir;
}

/* Every line of `text` with `lead` before it, as kav_render prints its lines. */
std::string each_line_led_by(const std::string &lead, const std::string &text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    out += lead + text.substr(at, end - at);
    at = end;
  }
  return out;
}

struct DONE_S {
  int status;            /* exit status, or -1000 - signal, -2000 on timeout */
  std::string out, err;
  long max_rss_kb;
};

pid_t start(PROC_S p, const std::string &out_path, const std::string &err_path) {
  p.out_path = out_path;
  p.err_path = err_path;
  return proc_start(p);
}

DONE_S finish(pid_t pid, const std::string &out_path, const std::string &err_path,
              int timeout_ms = 30000) {
  DONE_S d{-2000, "", "", 0};
  d.status = wait_for_exit(pid, timeout_ms, &d.max_rss_kb);
  BYTES o = read_bytes(out_path), e = read_bytes(err_path);
  d.out.assign(o.begin(), o.end());
  d.err.assign(e.begin(), e.end());
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return d;
}

std::string out_file(const char *what) {
  static int serial = 0;
  return "/tmp/kav_faults_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + what;
}

/* Run with the keys pressed once its window is up, then Esc, or the close
   button when `close_button`; kav_render simply runs. */
DONE_S run(const PROC_S &p, const std::vector<const char *> &keys, int close_button = 0) {
  std::string o = out_file(".out"), e = out_file(".err");
  pid_t pid = start(p, o, e);
  if (!p.display.empty()) {
    EXPECT_EQ(viewer_wait_window(), 0);
    for (const char *k : keys) viewer_key(k);
    if (close_button) {
      std::string cmd = "DISPLAY=" + p.display + " " KAV_CLOSE_WINDOW;
      EXPECT_EQ(system(cmd.c_str()), 0) << "no window took WM_DELETE_WINDOW";
    } else {
      viewer_send("Escape");
    }
  }
  return finish(pid, o, e);
}

int file_type(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (int)(st.st_mode & S_IFMT) : 0;
}

enum { VIEWER, RENDER };

/* A fresh place: cwd with data/ and the folder `sub` holding the animation
   `name` (the sample's bytes). Returns the place. */
std::string new_place(const std::string &tag, const std::string &sub, const std::string &name) {
  std::string place = world() + "/" + tag;
  system(("rm -rf '" + place + "'").c_str());
  mkdir(place.c_str(), 0755);
  mkdir((place + "/" + sub).c_str(), 0755);
  EXPECT_EQ(symlink("../data", (place + "/data").c_str()), 0);
  write_bytes(place + "/" + sub + "/" + name, read_bytes(KAV_SOURCE "/samples/sample.bam"));
  return place;
}

PROC_S proc_for(int program, const std::string &place, const std::string &anim,
                const std::vector<std::string> &render_args) {
  PROC_S p;
  p.cwd = place;
  p.args = {anim};
  if (program == VIEWER) {
    p.program = world() + "/kav_colors";
    p.display = test_display();
  } else {
    p.program = world() + "/kav_render";
    p.args.insert(p.args.end(), render_args.begin(), render_args.end());
  }
  return p;
}

typedef std::map<std::string, BYTES> FILES;

/* What a clean run leaves in w/ beside w/sample.bam: the bytes every
   complete output must have. One run per program and arguments. */
const FILES &reference(int program, const std::vector<std::string> &render_args) {
  static std::map<std::string, FILES> made;
  std::string key = program == VIEWER ? "viewer" : "render";
  for (const std::string &a : render_args) key += " " + a;
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  std::string place = new_place("reference_" + std::to_string(made.size()), "w", "sample.bam");
  DONE_S d = run(proc_for(program, place, "w/sample.bam", render_args), {"s"});
  EXPECT_EQ(d.status, 0) << d.out << d.err;
  FILES files;
  for (const std::string &n : dir_names(place + "/w"))
    if (n != "sample.bam") files[n] = read_bytes(place + "/w/" + n);
  EXPECT_FALSE(files.empty());
  return made[key] = files;
}

/* What must stand under a name afterwards. */
enum { SAME,        /* the bytes it had before the run */
       REF,         /* a regular file of the clean run's bytes (of `ref`) */
       SCREEN,      /* a regular 800 x 600 PCX (its file line names the path) */
       FIFO, FOLDER, ABSENT };

struct LEFT_S {
  std::string name;  /* relative to the place */
  int kind;
  std::string ref;   /* REF: the clean run's name, when another */
};

struct ROW_S {                    /* what a row's setup fills in */
  std::string place, sub = "w", anim = "sample.bam";
  std::vector<std::string> render_args, env;
  int as_nobody = 0, close_button = 0;
  std::string out;                /* the exact lines */
  int status = 0;
  std::vector<LEFT_S> left;       /* every name of sub/, and any other to check */
  int failed_writes = -1;         /* the shim's count, when it counts */
};

struct FAULT_ROW_S {
  const char *name;
  int program;
  std::vector<std::string> render_args;  /* "--out w" goes to the row's folder */
  int non_ascii;                         /* café/héros.bam under LANG=C */
  std::function<void(ROW_S *)> setup;
};

const char *const CAFE = "caf\xc3\xa9", *const HEROS = "h\xc3\xa9ros";

const std::vector<std::string> ONE_PNG = {"--dir", "0", "--frame", "0", "--out", "w"};
const std::vector<std::string> ONE_PCX = {"--dir", "0", "--frame", "0", "--format", "pcx",
                                          "--out", "w"};
const std::vector<std::string> ALL_PCX = {"--format", "pcx", "--out", "w"};

/* The viewer's reference names: the S images, then the three exit files. */
std::vector<std::string> viewer_outputs(void) {
  std::vector<std::string> names;
  for (const auto &f : reference(VIEWER, {})) names.push_back(f.first);
  return names;
}

/* Old bytes under names the run will try: they must survive any failure. */
void previous_files(ROW_S *r, const std::vector<std::string> &names) {
  for (const std::string &n : names) {
    std::string path = r->place + "/w/" + n;
    std::string old = "previous " + n;
    BYTES bytes(old.begin(), old.end());
    if (n == "sample_user.bin") bytes.assign(42, 0x11);  /* a state of its own */
    write_bytes(path, bytes);
    r->left.push_back({"w/" + n, SAME, ""});
  }
}

/* A shim fault: the folder, the fault, the count of failed writes. */
void fault(ROW_S *r, const std::string &how) {
  r->env = {fault_shim_preload(), "KAV_FAULT_DIR=" + r->place + "/w", "KAV_FAULT=" + how,
            "KAV_FAULT_LOG=" + r->place + "/failed_writes"};
  r->left.push_back({"failed_writes", ABSENT, ""});  /* read and removed first */
}

std::string lines(const std::vector<std::string> &names, const std::string &reason) {
  std::string out;
  for (const std::string &n : names) out += "can't write w/" + n + " : " + reason + "\n";
  return out;
}

/* A viewer row where every write fails with `reason` after S was pressed. */
void viewer_nothing_written(ROW_S *r, const std::string &reason) {
  previous_files(r, {"sample_d000_f000.pcx", "sample_screen.pcx", "sample_user.bin"});
  r->left.push_back({"w/sample.bam", SAME, ""});
  r->out = lines({"sample_d000_f000.pcx"}, reason) + "kav_pcx_save() : 0 of 33 images written\n" +
           lines({"sample_screen.pcx", "sample.pcx", "sample_user.bin"}, reason);
  r->status = 1;
}

/* Every output complete, from the clean run. */
void all_outputs(ROW_S *r, int program, const std::vector<std::string> &render_args) {
  for (const auto &f : reference(program, render_args)) r->left.push_back({"w/" + f.first, REF, ""});
  r->left.push_back({"w/sample.bam", SAME, ""});
}

/* Links under every output name: to a victim outside, or to nothing. */
void links(ROW_S *r, int program, const std::vector<std::string> &render_args, int dangling) {
  write_bytes(r->place + "/victim.txt", BYTES(2900, 'v'));
  r->left.push_back({"victim.txt", SAME, ""});
  for (const auto &f : reference(program, render_args)) {
    std::string target = dangling ? "../gone/" + f.first : "../victim.txt";
    if (f.first == "sample_user.bin" && !dangling) {
      /* read through its link as the user file: the clean run's state */
      write_bytes(r->place + "/victim_user.bin", f.second);
      r->left.push_back({"victim_user.bin", SAME, ""});
      target = "../victim_user.bin";
    }
    EXPECT_EQ(symlink(target.c_str(), (r->place + "/w/" + f.first).c_str()), 0);
  }
  all_outputs(r, program, render_args);
  r->left.push_back({"gone", ABSENT, ""});
}

/* An animation whose frame-0 PNG has a name of `bytes` bytes, which stands
   already: the temporary name beside it, the short one from 245 bytes on,
   must fit the folder's 255. */
std::function<void(ROW_S *)> long_name_standing(size_t bytes) {
  return [bytes](ROW_S *r) {
    const std::string png = "_d000_f000.png", stem(bytes - png.size(), 'n');
    EXPECT_EQ(rename((r->place + "/w/sample.bam").c_str(), (r->place + "/w/" + stem + ".bam").c_str()), 0);
    r->anim = stem + ".bam";
    write_bytes(r->place + "/w/" + stem + png, BYTES(10, 'x'));
    r->left = {{"w/" + r->anim, SAME, ""}, {"w/" + stem + png, REF, "sample_d000_f000.png"}};
  };
}

const FAULT_ROW_S rows[] = {
  /* the viewer: S, then Esc */
  {"ViewerDiskFullBeforeTheWrite", VIEWER, {}, 0, [](ROW_S *r) {
     fault(r, "write:0:ENOSPC");
     viewer_nothing_written(r, "No space left on device");
     r->failed_writes = 4; }},
  {"ViewerDiskFullDuringTheWrite", VIEWER, {}, 0, [](ROW_S *r) {
     /* the first frame fits, the second fills the disk half way */
     size_t first = reference(VIEWER, {}).at("sample_d000_f000.pcx").size();
     fault(r, "write:" + std::to_string(first + 200) + ":ENOSPC");
     previous_files(r, {"sample_screen.pcx", "sample_user.bin"});
     r->left.push_back({"w/sample.bam", SAME, ""});
     r->left.push_back({"w/sample_d000_f000.pcx", REF, ""});
     const std::string full = "No space left on device";
     r->out = lines({"sample_d000_f001.pcx"}, full) + "kav_pcx_save() : 1 of 33 images written\n" +
              lines({"sample_screen.pcx", "sample.pcx", "sample_user.bin"}, full);
     r->status = 1;
     r->failed_writes = 4; }},
  {"ViewerCloseFails", VIEWER, {}, 0, [](ROW_S *r) {
     fault(r, "close:EDQUOT");
     viewer_nothing_written(r, "Disk quota exceeded");
     r->failed_writes = 0; }},
  {"ViewerRenameFails", VIEWER, {}, 0, [](ROW_S *r) {
     fault(r, "rename:EIO");
     viewer_nothing_written(r, "Input/output error");
     r->failed_writes = 0; }},
  {"ViewerReadOnlyFolder", VIEWER, {}, 0, [](ROW_S *r) {
     r->as_nobody = 1;  /* the folder is root's */
     viewer_nothing_written(r, "Permission denied"); }},
  {"ViewerLinksUnderEveryName", VIEWER, {}, 0, [](ROW_S *r) { links(r, VIEWER, {}, 0); }},
  {"ViewerDanglingLinksUnderEveryName", VIEWER, {}, 0, [](ROW_S *r) { links(r, VIEWER, {}, 1); }},
  {"ViewerFifoAsUserFile", VIEWER, {}, 0, [](ROW_S *r) {
     all_outputs(r, VIEWER, {});
     EXPECT_EQ(mkfifo((r->place + "/w/sample_user.bin").c_str(), 0644), 0);
     for (LEFT_S &l : r->left)
       if (l.name == "w/sample_user.bin") l.kind = FIFO;
     r->out = "w/sample_user.bin ignored : not a regular file\n"
              "can't write w/sample_user.bin : not a regular file\n";
     r->status = 1; }},
  {"ViewerFolderAsUserFile", VIEWER, {}, 0, [](ROW_S *r) {
     all_outputs(r, VIEWER, {});
     EXPECT_EQ(mkdir((r->place + "/w/sample_user.bin").c_str(), 0755), 0);
     for (LEFT_S &l : r->left)
       if (l.name == "w/sample_user.bin") l.kind = FOLDER;
     r->out = "w/sample_user.bin ignored : not a regular file\n"
              "can't write w/sample_user.bin : not a regular file\n";
     r->status = 1; }},
  {"ViewerNonAsciiNamesUnderLangC", VIEWER, {}, 1, [](ROW_S *r) {
     for (const std::string &n : viewer_outputs()) {
       std::string name = r->sub + "/" + HEROS + n.substr(strlen("sample"));
       r->left.push_back({name, n == "sample_screen.pcx" ? SCREEN : REF, n});
     }
     r->left.push_back({r->sub + "/" + r->anim, SAME, ""}); }},
  {"ViewerCloseButton", VIEWER, {}, 0, [](ROW_S *r) {
     r->close_button = 1;
     all_outputs(r, VIEWER, {}); }},

  /* kav_render */
  {"RenderDiskFullBeforeTheWrite", RENDER, ALL_PCX, 0, [](ROW_S *r) {
     /* the first failure ends the file's images */
     fault(r, "write:0:ENOSPC");
     previous_files(r, {"sample_d000_f000.pcx"});
     r->left.push_back({"w/sample.bam", SAME, ""});
     EXPECT_EQ(reference(RENDER, ALL_PCX).size(), 33u);
     r->out = lines({"sample_d000_f000.pcx"}, "No space left on device") + "0 of 33 images written\n";
     r->status = 1;
     r->failed_writes = 1; }},
  {"RenderDiskFullDuringTheWrite", RENDER, ONE_PNG, 0, [](ROW_S *r) {
     fault(r, "write:100:ENOSPC");
     previous_files(r, {"sample_d000_f000.png"});
     r->left.push_back({"w/sample.bam", SAME, ""});
     r->out = lines({"sample_d000_f000.png"}, "No space left on device") + "0 of 1 images written\n";
     r->status = 1;
     r->failed_writes = 1; }},
  {"RenderCloseFails", RENDER, ONE_PCX, 0, [](ROW_S *r) {
     fault(r, "close:ENOSPC");
     previous_files(r, {"sample_d000_f000.pcx"});
     r->left.push_back({"w/sample.bam", SAME, ""});
     r->out = lines({"sample_d000_f000.pcx"}, "No space left on device") + "0 of 1 images written\n";
     r->status = 1;
     r->failed_writes = 0; }},
  {"RenderRenameFails", RENDER, ONE_PNG, 0, [](ROW_S *r) {
     fault(r, "rename:EIO");
     previous_files(r, {"sample_d000_f000.png"});
     r->left.push_back({"w/sample.bam", SAME, ""});
     r->out = lines({"sample_d000_f000.png"}, "Input/output error") + "0 of 1 images written\n";
     r->status = 1;
     r->failed_writes = 0; }},
  {"RenderReadOnlyFolder", RENDER, ONE_PNG, 0, [](ROW_S *r) {
     r->as_nobody = 1;
     previous_files(r, {"sample_d000_f000.png"});
     r->left.push_back({"w/sample.bam", SAME, ""});
     r->out = lines({"sample_d000_f000.png"}, "Permission denied") + "0 of 1 images written\n";
     r->status = 1; }},
  {"RenderLinkUnderTheName", RENDER, ONE_PNG, 0, [](ROW_S *r) { links(r, RENDER, ONE_PNG, 0); }},
  {"RenderDanglingLinkUnderTheName", RENDER, ONE_PNG, 0, [](ROW_S *r) { links(r, RENDER, ONE_PNG, 1); }},
  {"RenderFolderUnderTheName", RENDER, ONE_PNG, 0, [](ROW_S *r) {
     EXPECT_EQ(mkdir((r->place + "/w/sample_d000_f000.png").c_str(), 0755), 0);
     r->left = {{"w/sample.bam", SAME, ""}, {"w/sample_d000_f000.png", FOLDER, ""}};
     /* refused before any work, as two files writing one name are */
     r->out = "w/sample.bam would write w/sample_d000_f000.png, which is a folder\n";
     r->status = 2; }},
  {"RenderOverANameOf243Bytes", RENDER, ONE_PNG, 0, long_name_standing(243)},
  {"RenderOverANameOf244Bytes", RENDER, ONE_PNG, 0, long_name_standing(244)},
  {"RenderOverANameOf245Bytes", RENDER, ONE_PNG, 0, long_name_standing(245)},
  {"RenderNonAsciiNamesUnderLangC", RENDER, ONE_PNG, 1, [](ROW_S *r) {
     r->left = {{r->sub + "/" + r->anim, SAME, ""},
                {r->sub + "/" + HEROS + "_d000_f000.png", REF, "sample_d000_f000.png"}}; }},
};

void PrintTo(const FAULT_ROW_S &row, std::ostream *os) { *os << row.name; }

class WriteFaults : public ::testing::TestWithParam<FAULT_ROW_S> {};

/* One row run and checked; no_unnamed: as on a file system that makes no
   files of no name, every write through a temporary name. */
void check_row(const FAULT_ROW_S &row, int no_unnamed) {
  if (row.program == VIEWER && !*test_display()) GTEST_SKIP() << "no X server";
  headless_allegro();
  const FILES &ref = reference(row.program, row.render_args);
  ROW_S r;
  r.render_args = row.render_args;
  if (row.non_ascii) {
    r.sub = CAFE;
    r.anim = std::string(HEROS) + ".bam";
    r.env = {"LANG=C", "LC_ALL=C"};
    std::replace(r.render_args.begin(), r.render_args.end(), std::string("w"), r.sub);
  }
  r.place = new_place(row.name, r.sub, r.anim);
  row.setup(&r);
  if (r.as_nobody && geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
  if (no_unnamed) {
    if (r.as_nobody) GTEST_SKIP() << "the shim is not nobody's to load";
    if (std::none_of(r.env.begin(), r.env.end(),
                     [](const std::string &e) { return e.compare(0, 11, "LD_PRELOAD=") == 0; }))
      r.env.push_back(fault_shim_preload());
    r.env.push_back("KAV_NO_UNNAMED=1");
  }

  std::map<std::string, BYTES> before;
  for (const LEFT_S &l : r.left)
    if (l.kind == SAME) before[l.name] = read_bytes(r.place + "/" + l.name);
  PROC_S p = proc_for(row.program, r.place, r.sub + "/" + r.anim, r.render_args);
  p.env = r.env;
  p.as_nobody = r.as_nobody;
  DONE_S d = run(p, {"s"}, r.close_button);

  EXPECT_EQ(d.status, r.status) << d.out << d.err;
  EXPECT_EQ(row.program == VIEWER ? d.out : d.err,
            row.program == VIEWER ? r.out : each_line_led_by("kav_render: ", r.out));
  EXPECT_EQ(row.program == VIEWER ? d.err : d.out, "");
  if (r.failed_writes >= 0) {
    BYTES log = read_bytes(r.place + "/failed_writes");
    EXPECT_EQ((int)std::count(log.begin(), log.end(), '\n'), r.failed_writes)
        << "failed write() calls";
    unlink((r.place + "/failed_writes").c_str());
  }
  std::vector<std::string> want;
  for (const LEFT_S &l : r.left)
    if (l.kind != ABSENT && l.name.compare(0, r.sub.size() + 1, r.sub + "/") == 0)
      want.push_back(l.name.substr(r.sub.size() + 1));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir_names(r.place + "/" + r.sub), want) << "no temporary file, nothing else";
  for (const LEFT_S &l : r.left) {
    SCOPED_TRACE(l.name);
    std::string path = r.place + "/" + l.name;
    int type = file_type(path);
    switch (l.kind) {
      case SAME: EXPECT_EQ(read_bytes(path), before[l.name]); break;
      case REF:
        EXPECT_EQ(type, S_IFREG);
        EXPECT_TRUE(read_bytes(path) == ref.at(l.ref.empty() ? l.name.substr(2) : l.ref))
            << "not the clean run's bytes";
        break;
      case SCREEN: {
        EXPECT_EQ(type, S_IFREG);
        BITMAP *shot = load_picture(path, NULL);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->w, 800);
        EXPECT_EQ(shot->h, 600);
        destroy_bitmap(shot);
        break;
      }
      case FIFO: EXPECT_EQ(type, S_IFIFO); break;
      case FOLDER: EXPECT_EQ(type, S_IFDIR); break;
      case ABSENT: EXPECT_EQ(type, 0); break;
    }
  }
}

TEST_P(WriteFaults, EveryPreviousByteKept) { check_row(GetParam(), 0); }

/* kav_render's rows again where no file can be made without a name. */
TEST_P(WriteFaults, SameWithoutUnnamedFiles) {
  if (GetParam().program == VIEWER) GTEST_SKIP() << "kav_render's rows";
  check_row(GetParam(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteFaults, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<FAULT_ROW_S> &p) {
                           return std::string(p.param.name);
                         });

}  // namespace

namespace {

/* A kill in the middle of S (every write there slowed): each file under a
   final name is whole; temporary files may be left, and are listed. */
TEST(WriteFaultsKill, DuringSOnlyWholeFilesUnderFinalNames) {
  if (!*test_display()) GTEST_SKIP() << "no X server";
  const FILES &ref = reference(VIEWER, {});
  std::string place = new_place("KillDuringS", "w", "sample.bam");
  PROC_S p = proc_for(VIEWER, place, "w/sample.bam", {});
  p.env = {fault_shim_preload(), "KAV_FAULT_DIR=" + place + "/w", "KAV_FAULT=slow:40"};
  std::string o = out_file(".out"), e = out_file(".err");
  pid_t pid = start(p, o, e);
  ASSERT_EQ(viewer_wait_window(), 0);
  /* S shows nothing until it is done: the kill once its first image is on its way */
  viewer_send("s");
  EXPECT_TRUE(wait_until([&] { return dir_names(place + "/w").size() > 1; }, 30000))
      << "S wrote nothing";
  kill(pid, SIGKILL);
  DONE_S d = finish(pid, o, e);
  EXPECT_EQ(d.status, -1000 - SIGKILL);
  int whole = 0;
  for (const std::string &n : dir_names(place + "/w")) {
    if (n == "sample.bam") continue;
    size_t t = n.rfind(".tmp-");
    if (t != std::string::npos && t + strlen(".tmp-XXXXXX") == n.size()) {
      printf("left by the kill: %s (%zu bytes)\n", n.c_str(), read_bytes(place + "/w/" + n).size());
      continue;
    }
    EXPECT_TRUE(ref.count(n) && read_bytes(place + "/w/" + n) == ref.at(n)) << n << " is cut";
    whole++;
  }
  EXPECT_LT(whole, 33) << "the kill came after S";
}

/* SIGTERM in the middle of S where every name stands already and no file
   can be made without a name: each write goes through a temporary name,
   which the signal removes. Each name keeps its old bytes or has the clean
   run's. */
TEST(WriteFaultsKill, StopSignalDuringSLeavesNoTemporaryName) {
  if (!*test_display()) GTEST_SKIP() << "no X server";
  const FILES &ref = reference(VIEWER, {});
  std::string place = new_place("TermDuringS", "w", "sample.bam");
  const BYTES old(10, 'x');
  for (const auto &f : ref) write_bytes(place + "/w/" + f.first, old);
  PROC_S p = proc_for(VIEWER, place, "w/sample.bam", {});
  p.env = {fault_shim_preload(), "KAV_FAULT_DIR=" + place + "/w", "KAV_FAULT=slow:30000",
           "KAV_NO_UNNAMED=1"};
  std::string o = out_file(".out"), e = out_file(".err");
  pid_t pid = start(p, o, e);
  ASSERT_EQ(viewer_wait_window(), 0);
  viewer_send("s");
  auto temporary = [&] {
    for (const std::string &n : dir_names(place + "/w"))
      if (n.find(".tmp-") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(wait_until(temporary, 30000)) << "S made no temporary file";
  kill(pid, SIGTERM);
  DONE_S d = finish(pid, o, e);
  /* Allegro's handler ends it, now and then by an abort (its display shut
     down under its own thread) */
  EXPECT_TRUE(d.status == -1000 - SIGTERM || d.status == -1000 - SIGABRT) << d.status << d.out;
  std::vector<std::string> want = {"sample.bam"};
  for (const auto &f : ref) want.push_back(f.first);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir_names(place + "/w"), want) << "no temporary name left";
  for (const auto &f : ref) {
    BYTES now = read_bytes(place + "/w/" + f.first);
    EXPECT_TRUE(now == old || now == f.second) << f.first << " is cut";
  }
}

const char *const EXIT_FILES[] = {"sample.pcx", "sample_screen.pcx", "sample_user.bin"};

/* Two viewers of one animation, one X server each, a different choice each,
   quitting at the same moment: every file is whole, each one viewer's. */
TEST(WriteFaultsRace, TwoViewersQuittingAtOnce) {
  if (!*test_display()) GTEST_SKIP() << "no X server";
  std::string second;
  pid_t xvfb = xvfb_start(-1, &second);
  ASSERT_GT(xvfb, 0);
  const std::string first = test_display();
  const std::string displays[2] = {first, second};
  const char *const keys[2] = {"Right", "p"};
  auto start_viewer = [&](const std::string &place, int k, const std::string &o, const std::string &e) {
    PROC_S p = proc_for(VIEWER, place, "w/sample.bam", {});
    p.display = displays[k];
    return start(p, o, e);
  };
  FILES alone[2];
  for (int k = 0; k < 2; k++) {
    std::string place = new_place("RaceAlone" + std::to_string(k), "w", "sample.bam");
    std::string o = out_file(".out"), e = out_file(".err");
    pid_t pid = start_viewer(place, k, o, e);
    EXPECT_EQ(viewer_wait_window(30000, displays[k]), 0);
    viewer_key(keys[k], 0, displays[k]);
    viewer_send("Escape", 0, displays[k]);
    ASSERT_EQ(finish(pid, o, e).status, 0);
    for (const char *n : EXIT_FILES) alone[k][n] = read_bytes(place + "/w/" + n);
  }
  for (const char *n : EXIT_FILES) ASSERT_NE(alone[0][n], alone[1][n]) << n;

  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    std::string place = new_place("Race", "w", "sample.bam");
    std::string o[2], e[2];
    pid_t pid[2];
    for (int k = 0; k < 2; k++) {
      o[k] = out_file(".out");
      e[k] = out_file(".err");
      pid[k] = start_viewer(place, k, o[k], e[k]);
      EXPECT_EQ(viewer_wait_window(30000, displays[k]), 0);
      viewer_key(keys[k], 0, displays[k]);
    }
    std::string both = "sh -c 'DISPLAY=" + first + " xdotool key Escape & "
                       "DISPLAY=" + second + " xdotool key Escape & wait'";
    system(both.c_str());
    for (int k = 0; k < 2; k++) {
      DONE_S d = finish(pid[k], o[k], e[k]);
      EXPECT_EQ(d.status, 0) << d.out;
      EXPECT_EQ(d.out, "");
    }
    EXPECT_EQ(dir_names(place + "/w"), (std::vector<std::string>{"sample.bam", "sample.pcx",
                                                               "sample_screen.pcx", "sample_user.bin"}));
    for (const char *n : EXIT_FILES) {
      BYTES got = read_bytes(place + "/w/" + n);
      EXPECT_TRUE(got == alone[0][n] || got == alone[1][n]) << n << " is neither viewer's";
    }
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, NULL, 0);
}

/* 65,535 frame entries sharing one 512-byte stream of one 256 x 256
   picture: one bitmap, so the whole file loads in little memory. */
TEST(WriteFaultsMemory, SharedStreamFileLoadsInUnder100MB) {
  if (!*test_display()) GTEST_SKIP() << "no X server";
  BYTES d = bamw_one_stream(65535);
  BYTES packed = bamw_compress(d);
  EXPECT_LT(packed.size(), 4000u);
  std::string place = new_place("SharedStream", "w", "shared.bam");
  write_bytes(place + "/w/shared.bam", packed);
  DONE_S done = run(proc_for(VIEWER, place, "w/shared.bam", {}), {"Next"});
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_EQ(done.out, "");
  printf("peak memory of the viewer: %ld KiB\n", done.max_rss_kb);
  EXPECT_LT(done.max_rss_kb, 100L * 1024);
}

}  // namespace
