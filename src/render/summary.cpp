/*
** summary.cpp -- what the parent of many files prints: each file's block
** of lines and report in command-line order, the progress line on a
** terminal, the summing-up line, and the gallery page of the run.
*/
#include <stdio.h>
#include <string.h>
#include "export/export.h"
#include "msg/msg.h"
#include "os/os.h"
#include "render/render_steps.h"

void render_print_ready(RENDER_BATCH_S *b) {
  const RENDER_OPTS_S *opts = b->opts;
  RENDER_PRINT_S *p = &b->printed;
  while (p->next < (int)b->results.size() && b->results[(size_t)p->next].finished) {
    RENDER_DONE_S *r = &b->results[(size_t)p->next];
    if (p->progress) fputs("\r\033[K", stderr);
    p->progress = 0;
    fputs(r->err.c_str(), stderr);
    if (opts->info && !r->out.empty()) {
      if (opts->json) printf("%s", p->reports ? ",\n" : "");
      else printf("%s==> %s <==\n", p->reports ? "\n" : "",
                   msg_name(opts->files[(size_t)p->next]).c_str());
      fwrite(r->out.data(), 1, r->out.size(), stdout);
      p->reports++;
      /* a report not written is a file failed; the line once, a failed
         stream staying failed */
      if (p->report_lost || render_report_flushed(stdout) != 0) {
        p->report_lost = 1;
        if (r->result.status < RENDER_FAILED) r->result.status = RENDER_FAILED;
      }
    }
    r->out.clear();
    r->err.clear();
    p->next++;
  }
  fflush(stdout);
  fflush(stderr);
}

const char *render_plural(long n) { return n == 1 ? "" : "s"; }

/* Non-zero when the command line gave more than one file or a folder: the
   runs that end with a summing-up line, whether or not they make a page. */
static int summed_up(const RENDER_OPTS_S *opts) { return opts->files.size() > 1 || opts->folders; }

long render_images_so_far(const RENDER_BATCH_S *b) {
  long sum = 0;
  for (const RENDER_DONE_S &r : b->results) sum += r.result.images;
  for (const RENDER_CHILD_S &c : b->running) sum += c.heard.last.images;
  return sum;
}

void render_show_progress(RENDER_BATCH_S *b) {
  fprintf(stderr, "\r\033[K");
  long images = render_images_so_far(b);
  kav_msg("%d / %d file%s, %ld image%s", b->done, b->total, render_plural(b->total), images,
          render_plural(images));
  fflush(stderr);
  b->printed.progress = 1;
}

int render_batch_status(const RENDER_BATCH_S *b, int *failed) {
  int status = RENDER_OK;
  *failed = 0;
  for (const RENDER_DONE_S &r : b->results) {
    if (r.result.status != RENDER_OK) ++*failed;
    if (r.result.status > status) status = r.result.status;
  }
  return status;
}

void render_say_stopped(const RENDER_BATCH_S *b, int failed, int sig) {
  int finished = 0;
  if (!summed_up(b->opts)) return;
  for (const RENDER_DONE_S &r : b->results) finished += r.finished;
  long images = render_images_so_far(b);
  if (b->opts->info)
    kav_msg("%d of %d file%s tried, %d failed; stopped by signal %d (%s)\n", finished, b->total,
            render_plural(b->total), failed, sig, os_signal_name(sig));
  else
    kav_msg("%d of %d file%s tried, %ld image%s written, %d failed; stopped by signal %d (%s)\n",
            finished, b->total, render_plural(b->total), images, render_plural(images), failed, sig,
            os_signal_name(sig));
  fflush(stderr);
}

void render_say_done(const RENDER_BATCH_S *b, int failed, int page_lost) {
  if (!summed_up(b->opts)) return;
  long images = render_images_so_far(b);
  if (b->opts->info) kav_msg("%d file%s, %d failed\n", b->total, render_plural(b->total), failed);
  else kav_msg("%d file%s, %ld image%s written, %d failed%s\n", b->total, render_plural(b->total), images,
               render_plural(images), failed, page_lost ? "; the gallery page not written" : "");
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

int render_write_gallery(const RENDER_BATCH_S *b, int failed) {
  const RENDER_OPTS_S *opts = b->opts;
  RENDER_GALLERY_S g;
  g.title = RENDER_PREFIX + opts->out;
  g.files = (int)b->results.size();
  g.images = render_images_so_far(b);
  g.failed = failed;
  for (size_t i = 0; i < b->results.size(); i++) {
    RENDER_CARD_S card = b->results[i].card;
    card.file = opts->files[i];
    card.sub = opts->subs[i];  /* a crashed child sent no card text */
    card.lines = without_prefix(b->results[i].card.lines, render_file_prefix(opts, (int)i));
    card.status = b->results[i].result.status;
    g.cards.push_back(card);
  }
  std::string page = render_gallery_page(&g), name = opts->out + "/index.html";
  return export_write_file(name.c_str(), NULL, page.data(), page.size());
}
