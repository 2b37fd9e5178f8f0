/*
** jobs.cpp -- many files at once: each in a child process of its own whose
** lines and report go to files of the parent's, printed by the parent as
** one block per file in command-line order. The parent alone talks to
** the terminal. SIGINT, SIGTERM and SIGHUP are passed on to the running
** children; the batch then says what it came to and ends by the signal.
** A child dies with its parent.
*/
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "bam/bam.h"
#include "export/export.h"
#include "msg/msg.h"
#include "os/os.h"
#include <string>
#include "render/render.h"

struct CHILD_S {        /* one file being worked on */
  int file;             /* its place on the command line */
  OS_CHILD_S proc;      /* its process and the pipe its results come through */
  FILE *out, *err;      /* what it printed */
  RENDER_RESULT_S last; /* the newest result it gave */
  std::string pending;  /* bytes from the pipe not taken yet; after the last result, the card */
};

struct RESULT_S {       /* one file's outcome, kept until its turn to print */
  int finished;
  RENDER_RESULT_S result;
  std::string out, err;
  RENDER_CARD_S card;   /* with --gallery: what the page shows of it */
};

static std::string slurp(FILE *f) {
  std::string text;
  char buf[65536];
  size_t n;
  rewind(f);
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

/* What leads each line about a file: the program's name and the file's. */
static std::string file_prefix(const RENDER_OPTS_S *opts, int file) {
  return std::string("kav_render: ") + opts->files[(size_t)file] + ": ";
}

struct WORK_S {          /* what a child is given */
  const RENDER_OPTS_S *opts;
  int file;
  FILE *out, *err;
  int64_t budget;       /* its share of the picture budget */
};

/* The child's work: its share of the memory; its lines into the files,
   prefixed with its name, its results into the pipe. */
static int child(void *ctx, int result_fd) {
  const WORK_S *w = (const WORK_S *)ctx;
  bam_set_picture_budget(w->budget);
  RENDER_TO_S to = {w->out, 0, result_fd};  /* the parent shows the progress */
  msg_set_prefix(file_prefix(w->opts, w->file).c_str());
  msg_set_stream(w->err);
  int status = render_file(w->opts, w->file, &to, NULL);
  fflush(w->out);
  fflush(w->err);
  return status;
}

/* The line of a child that could not be started. */
static std::string not_started(const RENDER_OPTS_S *opts, int file) {
  return file_prefix(opts, file) + "can't start its process : " + strerror(errno) + "\n";
}

/* 0, or -1 with the failure's line in *why. */
static int start(const RENDER_OPTS_S *opts, OS_STOPS_S *stops, int64_t budget, int file,
                 CHILD_S *c, std::string *why) {
  *c = CHILD_S();
  c->file = file;
  c->out = tmpfile();
  c->err = tmpfile();
  WORK_S work = {opts, file, c->out, c->err, budget};
  /* a child that finds its parent gone before it could ask has no one to tell */
  if (!c->out || !c->err || os_child_start(&c->proc, stops, child, &work, RENDER_FAILED) != 0) {
    *why = not_started(opts, file);
    if (c->out) fclose(c->out);
    if (c->err) fclose(c->err);
    return -1;
  }
  return 0;
}

/* The child's newest results; 0 while it may give more, -1 once its pipe
   is closed. What follows the last result (its card) stays in pending. */
static int take_results(CHILD_S *c) {
  int open = os_child_read(&c->proc, &c->pending);
  size_t at = 0;
  while (!c->last.finished && c->pending.size() - at >= sizeof c->last) {
    memcpy(&c->last, c->pending.data() + at, sizeof c->last);
    at += sizeof c->last;
  }
  c->pending.erase(0, at);
  return open;
}

/* Wait for the child and keep what it printed and its last result; a child
   that ended without one (a crash) is a failed file. */
static void finish(const RENDER_OPTS_S *opts, CHILD_S *c, RESULT_S *r) {
  int st = os_child_wait(&c->proc);
  r->out = slurp(c->out);
  r->err = slurp(c->err);
  r->finished = 1;
  r->result = c->last;
  if (!c->last.finished) {
    r->result.status = RENDER_FAILED;
    if (st <= -1000) {
      char line[128];
      int sig = -1000 - st;
      snprintf(line, sizeof line, "stopped by signal %d (%s)\n", sig, os_signal_name(sig));
      r->err += file_prefix(opts, c->file) + line;
    }
  }
  if (!opts->gallery) return;
  r->card.lines = r->err;
  if (c->last.finished && c->last.card_size >= 0 && (size_t)c->last.card_size <= c->pending.size())
    render_card_parse(c->pending.substr(0, (size_t)c->last.card_size), &r->card);
}

/* The lines without the prefix that names their file: the card names it. */
static std::string without_prefix(const std::string &lines, const std::string &prefix) {
  std::string out;
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\n', at);
    end = end == std::string::npos ? lines.size() : end + 1;
    size_t from = lines.compare(at, prefix.size(), prefix) == 0 ? at + prefix.size() : at;
    out.append(lines, from, end - from);
    at = end;
  }
  return out;
}

/* OUT/index.html: a card per file in command-line order, the summing-up
   counts above them. 0, or -1 after the line of the write. */
static int write_gallery(const RENDER_OPTS_S *opts, std::vector<RESULT_S> &results, long images,
                         int failed) {
  RENDER_GALLERY_S g;
  g.title = "kav_render: " + opts->out;
  g.files = (int)results.size();
  g.images = images;
  g.failed = failed;
  for (size_t i = 0; i < results.size(); i++) {
    RENDER_CARD_S card = results[i].card;
    card.file = opts->files[i];
    card.lines = without_prefix(results[i].card.lines, file_prefix(opts, (int)i));
    card.status = results[i].result.status;
    g.cards.push_back(card);
  }
  std::string page = render_gallery_page(&g), name = opts->out + "/index.html";
  return export_write_file(name.c_str(), NULL, page.data(), page.size());
}

struct PRINT_S {        /* what the parent has printed so far */
  int next;             /* the next file whose block is due */
  int reports;          /* --info reports printed */
  int progress;         /* a progress line stands on the terminal */
};

/* The blocks of every file finished in command-line order, so far. */
static void print_ready(const RENDER_OPTS_S *opts, std::vector<RESULT_S> &results, PRINT_S *p) {
  while (p->next < (int)results.size() && results[p->next].finished) {
    RESULT_S *r = &results[p->next];
    if (p->progress) fputs("\r\033[K", stderr);
    p->progress = 0;
    fputs(r->err.c_str(), stderr);
    if (opts->info && !r->out.empty()) {
      if (opts->json) printf("%s", p->reports ? ",\n" : "");
      else printf("%s==> %s <==\n", p->reports ? "\n" : "", opts->files[(size_t)p->next].c_str());
      fwrite(r->out.data(), 1, r->out.size(), stdout);
      p->reports++;
    }
    r->out.clear();
    r->err.clear();
    p->next++;
  }
  fflush(stdout);
  fflush(stderr);
}

/* Images written by the finished files and the running ones. */
static long images_so_far(const std::vector<RESULT_S> &results, const std::vector<CHILD_S> &running) {
  long sum = 0;
  for (const RESULT_S &r : results) sum += r.result.images;
  for (const CHILD_S &c : running) sum += c.last.images;
  return sum;
}

static void show_progress(int done, int total, long images, PRINT_S *p) {
  fprintf(stderr, "\r\033[K");
  kav_msg("%d / %d files, %ld images", done, total, images);
  fflush(stderr);
  p->progress = 1;
}

/* The stop signal passed on to every running child, once. */
static void pass_on(int sig, std::vector<CHILD_S> &running, int *passed) {
  if (*passed) return;
  *passed = 1;
  for (const CHILD_S &c : running) os_child_signal(&c.proc, sig);
}

int render_many(const RENDER_OPTS_S *opts) {
  int total = (int)opts->files.size();
  int jobs = opts->jobs < total ? opts->jobs : total;
  int tty = os_is_terminal(2) && !opts->info;
  std::vector<RESULT_S> results((size_t)total);
  std::vector<CHILD_S> running;
  PRINT_S printed = {0, 0, 0};
  int next = 0, done = 0, passed = 0;
  /* the batch as a whole keeps inside what one process would have */
  int64_t budget = bam_picture_budget() / jobs > 0 ? bam_picture_budget() / jobs : 1;
  /* the output folder is looked at for stale temporary files once, here,
     not by every child: a folder of thousands of names read by hundreds of
     children is what would cost (a failure to make it is each child's line) */
  if (!opts->info && render_make_dirs(opts->out) == 0) export_scan_folder(opts->out.c_str());
  OS_STOPS_S *stops = os_stops_hold();
  if (opts->info && opts->json) printf("[\n");
  while (done < total && !(os_stop_noted(stops) && running.empty())) {
    if (os_stop_noted(stops)) pass_on(os_stop_noted(stops), running, &passed);
    while (!os_stop_noted(stops) && (int)running.size() < jobs && next < total) {
      CHILD_S c;
      int file = next++;
      if (start(opts, stops, budget, file, &c, &results[(size_t)file].err) == 0) {
        running.push_back(c);
      } else {
        results[(size_t)file].finished = 1;
        results[(size_t)file].result.status = RENDER_FAILED;
        results[(size_t)file].card.lines = results[(size_t)file].err;
        done++;
      }
    }
    std::vector<int> fds(running.size()), ready(running.size());
    for (size_t i = 0; i < running.size(); i++) fds[i] = running[i].proc.result_fd;
    if (!fds.empty() &&
        os_wait_readable(fds.data(), (int)fds.size(), tty ? 250 : -1, stops, ready.data()) < 0 &&
        errno != EINTR)
      break;
    for (size_t i = fds.size(); i-- > 0;) {
      if (!ready[i]) continue;
      if (take_results(&running[i]) == 0) continue;
      finish(opts, &running[i], &results[(size_t)running[i].file]);
      running.erase(running.begin() + (long)i);
      done++;
    }
    print_ready(opts, results, &printed);
    if (tty && done < total) show_progress(done, total, images_so_far(results, running), &printed);
  }
  print_ready(opts, results, &printed);
  if (opts->info && opts->json) printf("]\n");
  int status = RENDER_OK, failed = 0;
  for (const RESULT_S &r : results) {
    if (r.result.status != RENDER_OK) failed++;
    if (r.result.status > status) status = r.result.status;
  }
  if (opts->info && render_report_flushed(stdout) != 0) status = RENDER_FAILED;
  int sig = os_stop_noted(stops);
  if (sig) {
    int finished = 0;
    for (const RESULT_S &r : results) finished += r.finished;
    if (opts->info)
      kav_msg("%d of %d files tried, %d failed; stopped by signal %d (%s)\n", finished, total,
              failed, sig, os_signal_name(sig));
    else
      kav_msg("%d of %d files tried, %ld images written, %d failed; stopped by signal %d (%s)\n",
              finished, total, images_so_far(results, running), failed, sig, os_signal_name(sig));
    fflush(stderr);
    os_end_by_signal(sig);  /* ends the batch as the signal would have, as it was before */
    os_stops_release(stops);
    return status;
  }
  os_stops_release(stops);
  /* the page first: the summing-up line stays the last */
  if (opts->gallery &&
      write_gallery(opts, results, images_so_far(results, running), failed) != 0 &&
      status < RENDER_FAILED)
    status = RENDER_FAILED;
  if (opts->info) kav_msg("%d files, %d failed\n", total, failed);
  else kav_msg("%d files, %ld images written, %d failed\n", total, images_so_far(results, running),
               failed);
  return status;
}
