/*
** jobs.cpp -- many files at once: each in a child process of its own whose
** lines and report go to files of the parent's, printed by the parent as
** one block per file in command-line order. The parent alone talks to
** the terminal.
*/
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include "export/export.h"
#include "msg/msg.h"
#include <string>
#include "render/render.h"

struct CHILD_S {        /* one file being worked on */
  int file;             /* its place on the command line */
  pid_t pid;
  int done_fd;          /* read end of a pipe the child holds until it ends */
  FILE *out, *err;      /* what it printed */
};

struct RESULT_S {       /* one file's outcome, kept until its turn to print */
  int finished, status;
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

/* A string as its length, a space and its bytes, so that any byte may be in it. */
static void put_string(std::string *to, const std::string &s) {
  *to += std::to_string(s.size()) + " " + s + "\n";
}

/* The card's facts as text, for the parent's card_from_text. */
static std::string card_to_text(const RENDER_CARD_S *c) {
  std::string t = "card " + std::to_string(c->loaded) + " " + std::to_string(c->frames.size());
  for (int n : c->frames) t += " " + std::to_string(n);
  t += "\n" + std::to_string(c->layers.size()) + "\n";
  for (const RENDER_CARD_LAYER_S &l : c->layers) {
    t += std::to_string(l.active) + " " + std::to_string(l.row) + " " + std::to_string(l.number) +
         " " + std::to_string(l.colours.size());
    for (uint32_t rgb : l.colours) t += " " + std::to_string(rgb);
    t += "\n";
    put_string(&t, l.name);
  }
  t += std::to_string(c->previews.size()) + "\n";
  for (const RENDER_PREVIEW_S &p : c->previews) {
    t += std::to_string(p.dir) + " " + std::to_string(p.shown) + "\n";
    put_string(&t, p.name);
  }
  return t;
}

struct TEXT_S {         /* card text being read */
  const char *at, *end;
  int bad;
};

static long get_number(TEXT_S *t) {
  while (t->at < t->end && (*t->at == ' ' || *t->at == '\n')) t->at++;
  char *stop;
  std::string digits(t->at, (size_t)(t->end - t->at < 24 ? t->end - t->at : 24));
  long v = strtol(digits.c_str(), &stop, 10);
  if (stop == digits.c_str()) t->bad = 1;
  t->at += stop - digits.c_str();
  return v;
}

static std::string get_string(TEXT_S *t) {
  long n = get_number(t);
  if (t->bad || n < 0 || t->end - t->at < n + 1) return t->bad = 1, "";
  std::string s(t->at + 1, (size_t)n);
  t->at += n + 1;
  return s;
}

/* card_to_text's text back; 0, or -1 (card as it was) when it is not whole. */
static int card_from_text(const std::string &text, RENDER_CARD_S *card) {
  TEXT_S t = {text.data(), text.data() + text.size(), 0};
  if (text.compare(0, 5, "card ") != 0) return -1;
  t.at += 5;
  RENDER_CARD_S c;
  c.loaded = (int)get_number(&t);
  for (long n = get_number(&t); !t.bad && n > 0; n--) c.frames.push_back((int)get_number(&t));
  for (long n = get_number(&t); !t.bad && n > 0; n--) {
    RENDER_CARD_LAYER_S l;
    l.active = (int)get_number(&t);
    l.row = (int)get_number(&t);
    l.number = (int)get_number(&t);
    for (long k = get_number(&t); !t.bad && k > 0 && k <= 256; k--)
      l.colours.push_back((uint32_t)get_number(&t));
    l.name = get_string(&t);
    c.layers.push_back(l);
  }
  for (long n = get_number(&t); !t.bad && n > 0; n--) {
    RENDER_PREVIEW_S p;
    p.dir = (int)get_number(&t);
    p.shown = (int)get_number(&t);
    p.name = get_string(&t);
    c.previews.push_back(p);
  }
  if (t.bad) return -1;
  c.file = card->file;
  c.status = card->status;
  c.lines = card->lines;
  *card = c;
  return 0;
}

/* The child: its lines into the files, prefixed with its name; never back.
   With --gallery (never with --info) `out` takes its card instead of a report. */
static void child(const RENDER_OPTS_S *opts, int file, FILE *out, FILE *err, volatile int *images) {
  RENDER_OPTS_S mine = *opts;
  mine.report = out;
  render_progress_off();
  std::string prefix = std::string("kav_render: ") + opts->files[file] + ": ";
  msg_set_prefix(prefix.c_str());
  msg_set_stream(err);
  RENDER_CARD_S card = RENDER_CARD_S();
  int status = render_file(&mine, opts->files[file], images, opts->gallery ? &card : NULL);
  if (opts->gallery) fputs(card_to_text(&card).c_str(), out);
  fflush(out);
  fflush(err);
  _exit(status);
}

/* The line of a child that could not be started. */
static std::string not_started(const RENDER_OPTS_S *opts, int file) {
  return std::string("kav_render: ") + opts->files[file] + ": can't start its process : " +
         strerror(errno) + "\n";
}

/* 0, or -1 with the failure's line in *why. */
static int start(const RENDER_OPTS_S *opts, int file, volatile int *images, CHILD_S *c,
                 std::string *why) {
  int fds[2] = {-1, -1};
  c->file = file;
  c->out = tmpfile();
  c->err = tmpfile();
  if (!c->out || !c->err || pipe(fds) != 0) {
    *why = not_started(opts, file);
    if (c->out) fclose(c->out);
    if (c->err) fclose(c->err);
    return -1;
  }
  fflush(stdout);  /* nothing buffered may be printed twice */
  fflush(stderr);
  c->pid = fork();
  if (c->pid == 0) {
    close(fds[0]);
    child(opts, file, c->out, c->err, images);
  }
  close(fds[1]);
  c->done_fd = fds[0];
  if (c->pid < 0) {
    *why = not_started(opts, file);
    close(c->done_fd);
    fclose(c->out);
    fclose(c->err);
    return -1;
  }
  return 0;
}

/* Wait for the child and keep what it printed; a crash is a failed file. */
static void finish(const RENDER_OPTS_S *opts, CHILD_S *c, RESULT_S *r) {
  int st = 0;
  while (waitpid(c->pid, &st, 0) < 0 && errno == EINTR) {}
  close(c->done_fd);
  r->out = slurp(c->out);
  r->err = slurp(c->err);
  r->finished = 1;
  if (WIFEXITED(st)) {
    r->status = WEXITSTATUS(st);
  } else {
    char line[256];
    int sig = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    snprintf(line, sizeof line, "kav_render: %s: stopped by signal %d (%s)\n", opts->files[c->file],
             sig, strsignal(sig));
    r->err += line;
    r->status = RENDER_FAILED;
  }
  if (opts->gallery) {
    r->card.status = r->status;
    r->card.lines = r->err;
    card_from_text(r->out, &r->card);
    r->out.clear();
  }
}

/* OUT/index.html: a card per file in command-line order. 0, or -1 after
   the line of the write. */
static int write_gallery(const RENDER_OPTS_S *opts, std::vector<RESULT_S> &results, long images,
                         int failed) {
  RENDER_GALLERY_S g;
  g.title = "kav_render: " + opts->out;
  g.files = (int)results.size();
  g.images = images;
  g.failed = failed;
  for (size_t i = 0; i < results.size(); i++) {
    results[i].card.file = opts->files[i];
    results[i].card.status = results[i].status;
    g.cards.push_back(results[i].card);
  }
  std::string page = render_gallery_page(&g), name = opts->out + "/index.html";
  msg_set_prefix("kav_render: ");
  int r = write_output_file(name.c_str(), NULL, page.data(), page.size());
  msg_set_prefix(NULL);
  return r;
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
      else printf("%s==> %s <==\n", p->reports ? "\n" : "", opts->files[p->next]);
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

static void show_progress(int done, int total, volatile int *images, PRINT_S *p) {
  long sum = 0;
  for (int i = 0; i < total; i++) sum += images[i];
  fprintf(stderr, "\r\033[Kkav_render: %d / %d files, %ld images", done, total, sum);
  fflush(stderr);
  p->progress = 1;
}

int render_many(const RENDER_OPTS_S *opts) {
  int total = (int)opts->files.size();
  int jobs = opts->jobs < total ? opts->jobs : total;
  /* the children count their images where the parent can see them */
  size_t shared_size = sizeof(int) * (size_t)total;
  void *shared = mmap(NULL, shared_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    fprintf(stderr, "kav_render: can't share memory with the child processes : %s\n", strerror(errno));
    return RENDER_FAILED;
  }
  volatile int *images = (volatile int *)shared;
  int tty = isatty(2) && !opts->info;
  std::vector<RESULT_S> results((size_t)total);
  std::vector<CHILD_S> running;
  PRINT_S printed = {0, 0, 0};
  int next = 0, done = 0;
  if (opts->info && opts->json) printf("[\n");
  while (done < total) {
    while ((int)running.size() < jobs && next < total) {
      CHILD_S c;
      int file = next++;
      if (start(opts, file, &images[file], &c, &results[(size_t)file].err) == 0) {
        running.push_back(c);
      } else {
        results[(size_t)file].finished = 1;
        results[(size_t)file].status = RENDER_FAILED;
        results[(size_t)file].card.lines = results[(size_t)file].err;
        done++;
      }
    }
    std::vector<struct pollfd> fds(running.size());
    for (size_t i = 0; i < running.size(); i++) fds[i] = {running[i].done_fd, POLLIN, 0};
    if (!fds.empty() && poll(fds.data(), fds.size(), tty ? 250 : -1) < 0 && errno != EINTR) break;
    for (size_t i = fds.size(); i-- > 0;) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      finish(opts, &running[i], &results[(size_t)running[i].file]);
      running.erase(running.begin() + (long)i);
      done++;
    }
    print_ready(opts, results, &printed);
    if (tty && done < total) show_progress(done, total, images, &printed);
  }
  print_ready(opts, results, &printed);
  if (opts->info && opts->json) printf("]\n");
  int status = RENDER_OK, failed = 0;
  long sum = 0;
  for (int i = 0; i < total; i++) {
    sum += images[i];
    if (results[(size_t)i].status != RENDER_OK) failed++;
    if (results[(size_t)i].status > status) status = results[(size_t)i].status;
  }
  fflush(stdout);
  if (opts->info) fprintf(stderr, "kav_render: %d files, %d failed\n", total, failed);
  else fprintf(stderr, "kav_render: %d files, %ld images written, %d failed\n", total, sum, failed);
  munmap(shared, shared_size);
  if (opts->gallery && write_gallery(opts, results, sum, failed) != 0 && status < RENDER_FAILED)
    status = RENDER_FAILED;
  return status;
}
