/*
** main.cpp -- kav_render: load animations, colour their layers as the
** viewer would, and write frames, sheets, swatch grids, animated GIFs or
** WebPs, or recoloured BAM files, and a gallery page; no display needed.
*/
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include "msg/msg.h"
#include "os/os.h"
#include "render/render.h"

int main(int argc, char **argv) {
  static RENDER_OPTS_S opts;
  int done;
  os_hold_closed_outputs();
  os_program_start(&argc, &argv);
  /* a size limit fails a write (a report's too) with its reason */
  os_ignore_size_limit();
  msg_set_stream(stderr);  /* standard output is --info's */
  msg_set_prefix(RENDER_PREFIX);
  /* a child of many files started again, where the system cannot fork */
  int results = os_child_results_fd(&argc, &argv);
  int64_t budget = 0;
  int status = results >= 0 ? render_child_options(argc, argv, &opts, &budget, &done)
                            : render_parse_options(argc, argv, &opts, &done);
  if (status != RENDER_OK || done) return status;
  if (results < 0) render_take_folders(&opts);
  status = render_check_names(&opts);
  if (status != RENDER_OK) return status;
  /* started once here: the children of many files take it over as it stands */
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    kav_msg("can't start Allegro\n");
    return RENDER_FAILED;
  }
  set_color_depth(32);
  if (results >= 0) return render_child_work(&opts, 0, budget, stdout, stderr, results);
  /* the gallery gathers every file's lines and card as many files do, and
     a folder's animations are many files, however many it holds */
  if (opts.files.size() > 1 || opts.gallery || opts.folders) return render_many(&opts);
  RENDER_TO_S to = {NULL, os_is_terminal(2), -1};
  return render_file(&opts, 0, &to, NULL);
}
END_OF_MAIN()
