/*
** opened.cpp -- open an animation for recolouring, as both programs do.
*/
#include <stdlib.h>
#include <string.h>
#include "export/export.h"
#include "input/input.h"
#include "msg/msg.h"

// Turns a path, or bytes already in memory, into one record ready for recolouring. Loading only
// reads the file and passes the buffer on; decoding zeroes the record, takes the buffer over and
// fills in tree, colours and choice. Every failure leaves the record zeroed.
int opened_load(const char *path, int flags, OPENED_S *o) {
  int32_t size = 0;
  unsigned char *buf = read_file_in_mem(path, &size);
  if (!buf) {
    memset(o, 0, sizeof(*o));
    kav_msg("can't read %s\n", msg_name(path).c_str());
    return -1;
  }
  return opened_decode(buf, size, path, flags, o);
}

int opened_decode(unsigned char *buf, int32_t size, const char *path, int flags, OPENED_S *o) {
  memset(o, 0, sizeof(*o));
  o->buf = buf;
  o->size = size;
  int signed_file = bam_signed(buf, size);  /* asked first: decoding may consume the bytes */
  o->bam = flags & OPENED_KEEP_FILE ? decode_bam(o->buf, o->size)
                                    : bam_decode_consuming(o->buf, o->size);
  if (!o->bam) {
    kav_msg("can't decode the BAM\n");
    if (!signed_file)
      kav_msg("%s does not start with \"BAM V1  \" or \"BAMCV1  \": not a BAM file?\n",
              path ? msg_name(path).c_str() : "the file");
    // o->buf was set before decoding, so this frees the buffer passed in too.
    opened_free(o);
    return -1;
  }
  if (!(flags & OPENED_KEEP_FILE)) {  /* held no longer than it is needed */
    free(o->buf);
    o->buf = NULL;
  }
  memcpy(o->pal_backup, o->bam->pal, sizeof(PALETTE));
  classify_palette(o->bam);
  // Order matters: init_choice wipes the layers, the scan then marks those used, and
  // read_user_file switches off any layer not marked.
  init_choice(&o->choice);
  scan_layer_usage(o->bam, o->choice.layers);
  if (flags & OPENED_USER_FILE) read_user_file(path, &o->choice, o->bam);
  return 0;
}

// read_user_file leaves rows unranged, so they need this before they index a library.
void opened_fit(OPENED_S *o, int rows) { layers_fit_rows(o->choice.layers, rows); }

void opened_free(OPENED_S *o) {
  free_bam(o->bam);
  free(o->buf);
  memset(o, 0, sizeof(*o));
}
