/*
** jobs.cpp -- many files at once: a child process a job, each given one
** file after another, whose lines and reports go to files of the
** parent's, printed by the parent as one block per file in command-line
** order. The parent alone talks to the terminal. SIGINT, SIGTERM and
** SIGHUP are passed on to the running children; the batch then says what
** it came to and ends by the signal. A child dies with its parent.
*/
#include <stdio.h>
#include "msg/msg.h"
#include "os/os.h"
#include "render/render_steps.h"

std::string render_file_prefix(const RENDER_OPTS_S *opts, int file) {
  return RENDER_PREFIX + msg_name(opts->files[(size_t)file]) + ": ";
}

int render_many(const RENDER_OPTS_S *opts) {
  RENDER_BATCH_S b;
  render_batch_begin(opts, &b);
  /* the output folder is looked at for stale temporary files once, here,
     not by every child: a folder of thousands of names read by hundreds of
     children is what would cost (a failure to make it is each child's line) */
  if (!opts->info && os_make_folders(opts->out) == 0) os_scan_folder(opts->out.c_str());
  b.stops = os_stops_hold();
  if (opts->info && opts->json) printf("[\n");
  while (b.done < b.total && !(os_stop_noted(b.stops) && b.running.empty())) {
    if (os_stop_noted(b.stops)) render_pass_on(&b, os_stop_noted(b.stops));
    render_start_children(&b);
    if (render_wait_children(&b) != 0) break;
    render_print_ready(&b);
    if (b.tty && b.done < b.total) render_show_progress(&b);
  }
  render_end_children(&b);
  render_print_ready(&b);
  if (opts->info && opts->json) printf("]\n");
  int failed, status = render_batch_status(&b, &failed);
  if (opts->info && !b.printed.report_lost && render_report_flushed(stdout) != 0)
    status = RENDER_FAILED;
  int sig = os_stop_noted(b.stops);
  if (sig) {
    render_say_stopped(&b, failed, sig);
    os_stops_release(b.stops);
    os_end_by_signal(sig);  /* ends the batch as the signal would have */
    return status;
  }
  os_stops_release(b.stops);
  /* the page first: the summing-up line stays the last */
  int page_lost = opts->gallery && render_write_gallery(&b, failed) != 0;
  if (page_lost && status < RENDER_FAILED) status = RENDER_FAILED;
  render_say_done(&b, failed, page_lost);
  return status;
}
