/*
** world.h -- test support: the programs in a folder every user can reach.
** A test that runs them as another user (nobody, when root) needs this:
** the build tree may lie under a folder only its owner can enter.
*/
#ifndef KAV_TEST_WORLD_H
#define KAV_TEST_WORLD_H

#include <string>

struct WORLD_COPY_S {
  std::string dir;     /* a fresh folder under /tmp, mode 0755 */
  std::string colors;  /* dir/kav_colors */
  std::string render;  /* dir/kav_render */
};

/* Copy kav_colors, kav_render and data/ (the gradient library, read from
   the working directory) into a fresh folder that every user can enter and
   read, the programs executable by all. 0, or -1 with nothing left behind. */
int world_copy_make(WORLD_COPY_S *w);

/* Remove the folder and all in it; a copy never made is left alone. */
void world_copy_remove(WORLD_COPY_S *w);

#endif
