/*
** world.cpp -- a world-reachable copy of the programs and their data.
*/
#include <stdlib.h>
#include <sys/stat.h>
#include "support/world.h"

static int sh(const std::string &cmd) { return system(cmd.c_str()) == 0 ? 0 : -1; }

int world_copy_make(WORLD_COPY_S *w) {
  char tmpl[] = "/tmp/kav_world_XXXXXX";
  *w = WORLD_COPY_S();
  if (!mkdtemp(tmpl)) return -1;
  w->dir = tmpl;
  w->colors = w->dir + "/kav_colors";
  w->render = w->dir + "/kav_render";
  /* mkdtemp makes the folder 0700; a+rX opens every folder and file to
     reading and keeps the programs executable for all */
  std::string q = "'" + w->dir + "'";
  if (chmod(tmpl, 0755) != 0 ||
      sh("cp '" KAV_BINARY "' '" KAV_RENDER "' " + q + " && cp -R '" KAV_SOURCE "/data' " + q +
         " && chmod -R a+rX " + q) != 0) {
    world_copy_remove(w);
    return -1;
  }
  return 0;
}

void world_copy_remove(WORLD_COPY_S *w) {
  if (w->dir.empty()) return;
  sh("rm -rf '" + w->dir + "'");
  *w = WORLD_COPY_S();
}
