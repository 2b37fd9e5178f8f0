/*
** input.h -- what the programs take in: an animation opened for
** recolouring (its file's bytes, the decoded tree, its own colours and the
** user's choice, opened in one routine and freed in one, for the viewer
** and kav_render alike), and the animations and subfolders of a folder.
*/
#ifndef KAV_INPUT_H
#define KAV_INPUT_H

#include <stdint.h>
#include <string>
#include <vector>
#include <allegro.h>
#include "bam/bam.h"
#include "layers/layers.h"

struct OPENED_S {
  unsigned char *buf;      /* the file's bytes as read, with OPENED_KEEP_FILE; else null */
  int32_t size;            /* how many there were */
  BAM_ANIMATION_S *bam;    /* the decoded tree, palette classified */
  PALETTE pal_backup;      /* the animation's own colours */
  CHOICE_S choice;         /* the layers the frames use, or the user file's */
};

enum {
  OPENED_USER_FILE = 1,  /* opened_load: read the user file too */
  OPENED_KEEP_FILE = 2   /* keep the file's bytes (the tree holds none of them), to write them back */
};

/* Read and decode `path`, back up its palette, classify it, scan the
   layers the frames use and, with OPENED_USER_FILE, read the user file.
   0, or -1 after its lines ("can't read PATH", "can't decode the BAM",
   then for a file with no signature bam_signed knows "PATH does not start
   with ...: not a BAM file?") with nothing kept and *o zeroed. */
int opened_load(const char *path, int flags, OPENED_S *o);

/* opened_load of bytes already read: `buf` (from malloc, `size` bytes) is
   taken over, freed on failure; `path` names the user file's animation. */
int opened_decode(unsigned char *buf, int32_t size, const char *path, int flags, OPENED_S *o);

/* The choice fitted to a gradient library of `rows` rows. */
void opened_fit(OPENED_S *o, int rows);

/* Free what *o holds and zero it; a zeroed record is fine. */
void opened_free(OPENED_S *o);

/* What input_list_animations and input_list_folders give, from one look at
   `folder`: 0, or -1 with errno and both empty when it cannot be read. */
int input_list_folder(const std::string &folder, std::vector<std::string> *animations,
                      std::vector<std::string> *folders);

/* Names in `folder` ("" = the working one) ending in .bam or .bamc in any
   case, folders left out, in byte order: the animations of a folder for
   the viewer's N and B and for kav_render. */
std::vector<std::string> input_list_animations(const std::string &folder);

/* Names of the folders in `folder`, links to folders left out, in byte order. */
std::vector<std::string> input_list_folders(const std::string &folder);

#endif
