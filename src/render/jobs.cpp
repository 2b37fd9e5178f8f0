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

/* The child: its lines into the files, prefixed with its name; never back. */
static void child(const RENDER_OPTS_S *opts, int file, FILE *out, FILE *err, volatile int *images) {
  RENDER_OPTS_S mine = *opts;
  mine.report = out;
  render_progress_off();
  std::string prefix = std::string("kav_render: ") + opts->files[file] + ": ";
  msg_set_prefix(prefix.c_str());
  msg_set_stream(err);
  int status = render_file(&mine, opts->files[file], images);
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
  return status;
}
