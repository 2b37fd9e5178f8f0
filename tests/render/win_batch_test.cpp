/*
** A batch on Windows, whose children are the program started anew: each
** child's command line reaches it whole (blanks, backslashes before a
** closing quote); ended from outside, as the task manager ends a process,
** the job its children run in ends them with it, and what they were
** writing leaves no temporary file; every file left is whole. Ctrl-C and
** Ctrl-Break at its console stop it as SIGINT does on Linux.
*/
#include "render_support.h"
#include <winalleg.h>  /* windows.h beside allegro.h */
#include <thread>

namespace {

const int SLOW_FILES = 200;
const std::vector<std::string> SLOW = {"--format", "webp", "--scale", "8", "--jobs", "2"};

/* A batch of SLOW_FILES copies of the sample into dir/o, started; its
   output in dir/out.txt and dir/err.txt. It is stopped at its first image,
   and so many files keep it at work however long the machine keeps the
   test from sending the stop: a batch that has ended takes no console event,
   and under Wine the sending then waits for ever. */
pid_t slow_batch(const std::string &dir) {
  std::vector<std::string> args;
  std::vector<uint8_t> sample = read_bytes(SAMPLE_PATH);
  for (int i = 0; i < SLOW_FILES; i++) {
    std::string name = dir + "/s" + std::to_string(i) + ".bam";
    write_bytes(name, sample);
    args.push_back(name);
  }
  args.insert(args.end(), SLOW.begin(), SLOW.end());
  args.insert(args.end(), {"--out", dir + "/o"});
  PROC_S p;
  p.program = KAV_RENDER;
  p.args = args;
  p.cwd = test_cwd();
  p.out_path = dir + "/out.txt";
  p.err_path = dir + "/err.txt";
  return proc_start(p);
}

/* Every file the batch left in dir/o whole: no temporary name, the bytes
   of the same image of one file rendered alone. */
void expect_whole(const std::string &dir) {
  std::vector<std::string> clean_args = {dir + "/s0.bam"};
  clean_args.insert(clean_args.end(), SLOW.begin(), SLOW.end() - 2);
  clean_args.insert(clean_args.end(), {"--out", dir + "/clean"});
  RUN_RESULT_S clean = render(clean_args);
  ASSERT_EQ(clean.status, 0) << clean.err;
  for (const std::string &n : dir_names(dir + "/o")) {
    EXPECT_EQ(n.find(".tmp-"), std::string::npos) << n << " left";
    std::string leaf = "s0" + n.substr(n.find('_'));
    EXPECT_TRUE(read_bytes(dir + "/o/" + n) == read_bytes(dir + "/clean/" + leaf)) << n << " cut";
  }
}

/* The processes `pids` held open, so that their ids, which the system
   soon gives again, keep naming them; null for one already gone. */
std::vector<HANDLE> held(const std::vector<pid_t> &pids) {
  std::vector<HANDLE> handles;
  for (pid_t p : pids) handles.push_back(OpenProcess(SYNCHRONIZE, FALSE, (DWORD)p));
  return handles;
}

/* Every one of them ended within timeout_ms: non-zero. Closes them. */
int all_ended(const std::vector<HANDLE> &handles, int timeout_ms) {
  int ended = 1;
  for (HANDLE h : handles)
    if (h) {
      ended &= WaitForSingleObject(h, (DWORD)timeout_ms) == WAIT_OBJECT_0;
      CloseHandle(h);
    }
  return ended;
}

/* A console event as the console delivers it: the system's routine that
   runs a process's console handlers, started as a thread of that process.
   (Wine's console sends no Ctrl-Break.) */
int console_event(pid_t pid, DWORD event) {
  HANDLE h = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                             PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, (DWORD)pid);
  if (!h) return -1;
  /* the system's libraries lie at the same address in every process */
  FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine");
  HANDLE t = routine ? CreateRemoteThread(h, NULL, 0, (LPTHREAD_START_ROUTINE)(void *)routine,
                                          (void *)(DWORD_PTR)event, 0, NULL)
                     : NULL;
  CloseHandle(h);
  if (!t) return -1;
  CloseHandle(t);
  return 0;
}

/* The event given to a process without waiting for it to be taken: under
   Wine CreateRemoteThread waits until the process has taken the thread, and
   a child already on its way out never takes it. */
void console_event_unwaited(pid_t pid, DWORD event) {
  std::thread([pid, event] { console_event(pid, event); }).detach();
}

TEST(RenderBatch, ArgumentsReachTheChildrenWhole) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/a b.bam", read_bytes(SAMPLE_PATH));
  write_bytes(dir + "/c.bam", read_bytes(SAMPLE_PATH));
  /* a folder ending in a backslash: quoted, the backslash doubled */
  std::string out = dir + "\\o u t\\";
  RUN_RESULT_S r = render({dir + "/a b.bam", dir + "/c.bam", "--dir", "1", "--frame", "2",
                           "--format", "pcx", "--out", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kav_render: 2 files, 2 images written, 0 failed\n");
  EXPECT_EQ(dir_names(dir + "/o u t"),
            (std::vector<std::string>{"a b_d001_f002.pcx", "c_d001_f002.pcx"}));
}

TEST(RenderBatch, EndedFromOutsideItEndsItsChildren) {
  std::string dir = scratch_dir();
  pid_t batch = slow_batch(dir);
  ASSERT_GT(batch, 0);
  std::vector<pid_t> kids;
  EXPECT_TRUE(wait_until([&] { return (kids = proc_children(batch)).size() == 2; }, 30000));
  std::vector<HANDLE> kept = held(kids);
  ASSERT_EQ(proc_end(batch), 0);
  EXPECT_EQ(wait_for_exit(batch, 30000), 1);
  EXPECT_TRUE(all_ended(kept, 30000)) << "a child outlived the batch";
  expect_whole(dir);
}

/* The console gives its event to every process of it, the batch and its
   children alike. */
TEST(RenderBatch, ConsoleStopsStopItAsSignals) {
  const struct { DWORD event; const char *said; } cases[] = {
    {CTRL_C_EVENT, "stopped by signal 2 (Interrupt)"},
    {CTRL_BREAK_EVENT, "stopped by signal 21 (Break)"},
  };
  for (const auto &c : cases) {
    std::string dir = scratch_dir() + "/" + std::to_string(c.event);
    ASSERT_EQ(test_make_folders(dir), 0);
    pid_t batch = slow_batch(dir);
    ASSERT_GT(batch, 0);
    EXPECT_TRUE(wait_until([&] { return !dir_names(dir + "/o").empty(); }, 60000)) << c.said;
    std::vector<pid_t> kids = proc_children(batch);
    std::vector<HANDLE> kept = held(kids);
    ASSERT_EQ(console_event(batch, c.event), 0) << c.said;
    /* by now the batch may be ending its children */
    for (pid_t k : kids) console_event_unwaited(k, c.event);
    /* as the system's own handler ends a process on a console event */
    EXPECT_EQ(wait_for_exit(batch, 30000), -1000 - SIGINT) << c.said;
    EXPECT_TRUE(all_ended(kept, 30000)) << c.said << ": a child stayed";
    std::vector<uint8_t> err = read_bytes(dir + "/err.txt");
    std::string text(err.begin(), err.end());
    std::string last = last_line(text);
    std::string tail = std::string("; ") + c.said + "\n";
    EXPECT_EQ(last.compare(0, 12, "kav_render: "), 0) << last;
    EXPECT_NE(last.find(" of " + std::to_string(SLOW_FILES) + " files tried, "), std::string::npos) << last;
    EXPECT_TRUE(last.size() > tail.size() && last.compare(last.size() - tail.size(), tail.size(), tail) == 0)
        << last;
    expect_whole(dir);
  }
}

}  // namespace
