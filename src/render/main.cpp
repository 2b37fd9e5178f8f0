/*
** main.cpp -- kav_render: load animations, colour their layers as the
** viewer would, and write frames, sheets, swatch grids, animated GIFs or
** recoloured BAM files; no display needed.
*/
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include "msg/msg.h"
#include "render/render.h"

int main(int argc, char **argv) {
  static RENDER_OPTS_S opts;
  int done;
  int status = render_parse_options(argc, argv, &opts, &done);
  if (status != RENDER_OK || done) return status;
  status = render_check_names(&opts);
  if (status != RENDER_OK) return status;
  /* started once here: the children of many files take it over as it stands */
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    fprintf(stderr, "kav_render: can't start Allegro\n");
    return RENDER_FAILED;
  }
  set_color_depth(32);
  msg_set_stream(stderr);  /* standard output is --info's */
  /* the gallery collects every file's lines and facts as many files do */
  if (opts.files.size() > 1 || opts.gallery) return render_many(&opts);
  msg_set_prefix("kav_render: ");
  int images = 0;
  return render_file(&opts, opts.files[0], &images, NULL);
}
END_OF_MAIN()
