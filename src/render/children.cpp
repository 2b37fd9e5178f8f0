/*
** children.cpp -- the batch's children through the os layer: a child a
** job, started with its share of the memory, given one file after another
** as it finishes the last; their pipes waited on, their results taken, and
** each file's lines kept until its turn; the stop signals held, passed on
** and obeyed at the end.
*/
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "msg/msg.h"
#include "os/os.h"
#include "render/render_steps.h"

void render_batch_begin(const RENDER_OPTS_S *opts, RENDER_BATCH_S *b) {
  b->opts = opts;
  b->total = (int)opts->files.size();
  b->jobs = opts->jobs < b->total ? opts->jobs : b->total;
  b->tty = os_is_terminal(2) && !opts->info;
  /* the batch as a whole keeps inside what one process would have */
  b->budget = bam_picture_budget() / b->jobs > 0 ? bam_picture_budget() / b->jobs : 1;
  b->results.assign((size_t)b->total, RENDER_DONE_S());
  b->printed = {0, 0, 0, 0};
  b->next = b->done = b->passed = b->short_of = 0;
  b->stops = NULL;
  b->counts = (int64_t *)os_shared_room(sizeof(int64_t) * (size_t)b->jobs);
}

void render_pass_on(RENDER_BATCH_S *b, int sig) {
  if (b->passed) return;
  b->passed = 1;
  for (RENDER_CHILD_S &c : b->running) {
    if (c.files.empty()) os_child_no_more(&c.child);  /* one waiting for a file ends of itself too */
    os_child_signal(&c.child, sig);
  }
}

struct CHILD_WORK_S {  /* what a child is to do */
  const RENDER_BATCH_S *b;
  const RENDER_CHILD_S *c;
};

int render_child_work(const RENDER_OPTS_S *opts, int file, int64_t budget, FILE *out, FILE *err,
                      int result_fd) {
  bam_set_picture_budget(budget);
  RENDER_TO_S to = {out, 0, result_fd};  /* the parent shows the progress */
  msg_set_prefix(render_file_prefix(opts, file).c_str());
  msg_set_stream(err);
  int status = render_file(opts, file, &to, NULL);
  render_tell_ends(result_fd, out, err);
  return status;
}

/* The child: each file's lines and report into the files, its results
   into the pipe; then the next file it is given, until none comes. */
static int child(void *ctx, int work_fd, int result_fd) {
  const CHILD_WORK_S *w = (const CHILD_WORK_S *)ctx;
  int file = w->c->files[0], status;
  for (;;) {
    render_count_images_in(w->b->counts ? &w->b->counts[w->c->cell] : NULL, file);
    status = render_child_work(w->b->opts, file, w->b->budget, w->c->out, w->c->err, result_fd);
    int32_t next;
    if (work_fd < 0 || os_read_full(work_fd, &next, sizeof next) != 0) return status;
    if (next < 0 || next >= w->b->total) return RENDER_FAILED;
    file = next;
  }
}

std::vector<std::string> render_child_args(const RENDER_OPTS_S *opts, int file, int64_t budget) {
  std::vector<std::string> args = {std::to_string(budget), opts->subs[(size_t)file]};
  args.insert(args.end(), opts->given.begin(), opts->given.end());
  args.push_back("--");
  args.push_back(opts->files[(size_t)file]);
  return args;
}

int render_child_options(int argc, char **argv, RENDER_OPTS_S *opts, int64_t *budget, int *done) {
  if (argc < 3) return render_parse_options(argc, argv, opts, done);
  *budget = strtoll(argv[1], NULL, 10);
  std::string sub = argv[2];
  argv[2] = argv[0];
  int status = render_parse_options(argc - 2, argv + 2, opts, done);
  if (status == RENDER_OK && opts->subs.size() == 1) opts->subs[0] = sub;
  return status;
}

/* The line of a child that could not be started. */
static std::string not_started(const RENDER_OPTS_S *opts, int file) {
  return render_file_prefix(opts, file) + "can't start its process : " + strerror(errno) + "\n";
}

/* The descriptors the running children hold here, which a new child closes. */
static std::vector<int> held_for_others(const RENDER_BATCH_S *b) {
  std::vector<int> fds;
  for (const RENDER_CHILD_S &c : b->running) {
    fds.insert(fds.end(), {c.child.result_fd, fileno(c.out), fileno(c.err)});
    if (c.child.work_fd >= 0) fds.push_back(c.child.work_fd);  /* else it would see no end */
  }
  return fds;
}

/* The first cell of the counts no running child has. */
static int free_cell(const RENDER_BATCH_S *b) {
  for (int cell = 0;; cell++) {
    int taken = 0;
    for (const RENDER_CHILD_S &c : b->running) taken |= c.cell == cell;
    if (!taken) return cell;
  }
}

/* 0, or -1 with errno and the failure's line in *why. */
static int start(const RENDER_BATCH_S *b, int file, RENDER_CHILD_S *c, std::string *why) {
  *c = RENDER_CHILD_S();
  c->files = {file};
  c->cell = free_cell(b);
  c->out = os_temp_stream();
  c->err = os_temp_stream();
  CHILD_WORK_S work = {b, c};
  std::vector<int> drop = held_for_others(b);
  OS_AGAIN_S again = {render_child_args(b->opts, file, b->budget), c->out, c->err};
  if (c->out && c->err &&
      os_child_start(&c->child, b->stops, child, &work, RENDER_FAILED, drop.data(),
                     (int)drop.size(), &again) == 0)
    return 0;
  int cause = errno;
  *why = not_started(b->opts, file);
  if (c->out) fclose(c->out);
  if (c->err) fclose(c->err);
  errno = cause;
  return -1;
}

/* The file to start next: one a child that ended left, else the next. */
static int take_next(RENDER_BATCH_S *b) {
  if (b->returned.empty()) return b->next++;
  int file = b->returned.back();
  b->returned.pop_back();
  return file;
}

static void put_back(RENDER_BATCH_S *b, int file) {
  if (b->returned.empty() && file == b->next - 1) b->next--;
  else b->returned.push_back(file);
}

static int files_left(const RENDER_BATCH_S *b) {
  return b->total - b->next + (int)b->returned.size();
}

/* One more file to a child that takes more: 0, or -1 when it takes no
   more (it ends, and its pipe closes). */
static int give(RENDER_BATCH_S *b, RENDER_CHILD_S *c) {
  int32_t file = take_next(b);
  if (os_child_give(&c->child, &file, sizeof file) != 0) {
    put_back(b, file);
    os_child_no_more(&c->child);
    return -1;
  }
  c->files.push_back(file);
  return 0;
}

/* Non-zero when child c is to be given one more file now: files to come
   while it works on one, so that it never waits for a parent slow to
   answer (its share of those left, up to eight; none ahead in the last
   round, whose files the first children free take). */
static int wants_more(const RENDER_BATCH_S *b, const RENDER_CHILD_S *c) {
  int left = files_left(b);
  if (c->child.work_fd < 0 || left == 0) return 0;
  int share = left / b->jobs;
  size_t most = share > 8 ? 8 : share < 1 ? 1 : (size_t)share;
  return c->files.size() < most;
}

void render_start_children(RENDER_BATCH_S *b) {
  while (!b->short_of && (int)b->running.size() < b->jobs && files_left(b) > 0 &&
         !os_stop_noted(b->stops)) {
    RENDER_CHILD_S c;
    int file = take_next(b);
    RENDER_DONE_S *r = &b->results[(size_t)file];
    std::string why;
    if (start(b, file, &c, &why) == 0) {
      b->running.push_back(c);
    } else if (os_child_short(errno) && !b->running.empty()) {
      put_back(b, file);  /* tried again once a running child has ended and given back its share */
      b->short_of = 1;
    } else {
      r->err = why;
      r->finished = 1;
      r->result.status = RENDER_FAILED;
      r->card.lines = r->err;
      b->done++;
    }
  }
  if (os_stop_noted(b->stops)) return;
  for (RENDER_CHILD_S &c : b->running)  /* the children just started too */
    while (wants_more(b, &c) && give(b, &c) == 0) {}
}

/* The images the child counted of the file it works on, where it counts
   them in a cell, into what was heard of it. */
static void take_count(const RENDER_BATCH_S *b, RENDER_CHILD_S *c) {
  if (!b->counts || c->files.empty() || c->heard.last.finished) return;
  int images = render_get_count(&b->counts[c->cell], c->files[0]);
  if (images > c->heard.last.images) c->heard.last.images = images;
}

/* What the child printed for the file it works on, up to `ends` (or all
   there is when null), and its last result. */
static void take_printed(RENDER_CHILD_S *c, const RENDER_ENDS_S *ends, RENDER_DONE_S *r) {
  c->out_at = os_stream_tail(c->out, c->out_at, ends ? ends->out : -1, &r->out);
  c->err_at = os_stream_tail(c->err, c->err_at, ends ? ends->err : -1, &r->err);
  r->finished = 1;
  r->result = c->heard.last;
}

/* The file whose last result, card and ends came: kept, and the child on
   to its next. */
static void file_done(RENDER_BATCH_S *b, RENDER_CHILD_S *c, const RENDER_ENDS_S *ends) {
  RENDER_DONE_S *r = &b->results[(size_t)c->files[0]];
  take_printed(c, ends, r);
  if (b->opts->gallery) {
    r->card.lines = r->err;
    render_heard_card(&c->heard, &r->card);
  }
  render_heard_next(&c->heard);
  c->files.erase(c->files.begin());
  b->done++;
}

/* Wait for the child whose pipe closed. A file it was on (it crashed, or
   a signal ended it) is a failed file; those it had not begun are given
   to another. */
static void child_ended(RENDER_BATCH_S *b, RENDER_CHILD_S *c) {
  int status = os_child_wait(&c->child);
  take_count(b, c);
  if (!c->files.empty()) {
    int file = c->files[0];
    RENDER_DONE_S *r = &b->results[(size_t)file];
    take_printed(c, NULL, r);
    r->result.status = RENDER_FAILED;
    if (status <= -1000) {
      char line[128];
      int sig = -1000 - status;
      snprintf(line, sizeof line, "stopped by signal %d (%s)\n", sig, os_signal_name(sig));
      r->err += render_file_prefix(b->opts, file) + line;
    }
    if (b->opts->gallery) r->card.lines = r->err;
    b->done++;
    for (size_t i = c->files.size(); i-- > 1;) put_back(b, c->files[i]);
  }
  fclose(c->out);
  fclose(c->err);
}

int render_wait_children(RENDER_BATCH_S *b) {
  size_t n = b->running.size();
  std::vector<int> fds(n), ready(n);
  for (size_t i = 0; i < n; i++) fds[i] = b->running[i].child.result_fd;
  if (n > 0 && os_wait_readable(fds.data(), (int)n, b->tty ? 250 : -1, b->stops, ready.data()) != 0 &&
      errno != EINTR)
    return -1;
  for (size_t i = n; i-- > 0;) {
    if (!ready[i]) continue;
    RENDER_CHILD_S *c = &b->running[i];
    std::string got;
    int open = os_child_read(&c->child, &got) == 0;
    render_take_heard(&c->heard, got.data(), got.size());
    RENDER_ENDS_S ends;
    while (!c->files.empty() && render_heard_whole(&c->heard, &ends)) file_done(b, c, &ends);
    if (open) continue;
    child_ended(b, c);
    b->running.erase(b->running.begin() + (long)i);
    b->short_of = 0;
  }
  for (RENDER_CHILD_S &c : b->running) take_count(b, &c);  /* for the progress line */
  return 0;
}

void render_end_children(RENDER_BATCH_S *b) {
  for (RENDER_CHILD_S &c : b->running) os_child_no_more(&c.child);
  /* one still on a file (the wait failed) ends with this process */
  for (RENDER_CHILD_S &c : b->running)
    if (c.files.empty()) child_ended(b, &c);
  b->running.clear();
  os_shared_free(b->counts, sizeof(int64_t) * (size_t)b->jobs);
  b->counts = NULL;
}

int render_check_input(const char *path) {
  OS_FILE_ID_S id;
  if (os_file_id(path, 1, &id) != 0) {
    const char *why = strerror(errno);
    kav_msg("can't read %s : %s\n", msg_name(path).c_str(), why);
    return RENDER_FAILED;
  }
  if (id.kind != OS_FOLDER) return RENDER_OK;
  std::vector<OS_ENTRY_S> entries;
  if (os_list_folder(path, &entries) != 0) {
    const char *why = strerror(errno);
    kav_msg("can't read %s : %s\n", msg_name(path).c_str(), why);
  }
  else kav_msg("no animation in this folder\n");
  return RENDER_FAILED;
}
