/*
** bam_out.cpp -- the animation written back with its layers recoloured:
** the file's own bytes, only the palette entries the ramps write changed,
** a "BAMC" file packed again.
*/
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include "bam/bam_bytes.h"
#include "bam/bam_layout.h"
#include "msg/msg.h"
#include "render/render.h"

/* New colours into the palette of BAM data; -1 when it lies outside. */
static int patch_palette(unsigned char *data, int32_t size, const unsigned char rgb[256][3],
                         const unsigned char written[256]) {
  BAM_HEADER_S head;
  if (bam_read_header(data, size, &head) != 0) return -1;
  int64_t at = head.palette_at;
  if (!bytes_inside(size, at, BAM_PALETTE_BYTES)) return -1;
  for (int i = 0; i < 256; i++) {
    if (!written[i]) continue;
    unsigned char *e = data + at + 4 * i;  /* blue, green, red, and a byte kept */
    e[0] = rgb[i][2];
    e[1] = rgb[i][1];
    e[2] = rgb[i][0];
  }
  return 0;
}

/* "BAMC", the input's version bytes, the data's size, the data at level 9. */
static int pack(const unsigned char *file, const unsigned char *data, int32_t size,
                std::vector<unsigned char> *out) {
  uLongf room = compressBound((uLong)size);
  out->assign(BAMC_HEADER_SIZE + (size_t)room, 0);
  memcpy(out->data(), file, BAM_SIGNATURE_SIZE);
  for (int k = 0; k < 4; k++) (*out)[BAMC_SIZE_AT + k] = (unsigned char)((uint32_t)size >> (8 * k));
  if (compress2(out->data() + BAMC_HEADER_SIZE, &room, data, (uLong)size, 9) != Z_OK) return -1;
  out->resize(BAMC_HEADER_SIZE + (size_t)room);
  return 0;
}

int render_bam_encode(unsigned char *file, int32_t size, const unsigned char rgb[256][3],
                      const unsigned char written[256], const char *name,
                      std::vector<unsigned char> *room, const unsigned char **out,
                      size_t *out_size) {
  room->clear();
  int packed = size >= BAM_SIGNATURE_SIZE && memcmp(file, "BAMCV1  ", BAM_SIGNATURE_SIZE) == 0;
  if (!packed && (size < BAM_SIGNATURE_SIZE || memcmp(file, "BAM V1  ", BAM_SIGNATURE_SIZE) != 0)) {
    kav_msg("%s not written : only \"BAM V1  \" and \"BAMCV1  \" files are written back\n", msg_name(name).c_str());
    return -1;
  }
  const unsigned char *data;
  int32_t data_size;
  unsigned char *unpacked;
  if (bam_unpack(file, size, &data, &data_size, &unpacked) != 0) return -1;
  char shared[64];
  if (bam_palette_apart(data, data_size, shared, sizeof shared) != 0) {
    free(unpacked);
    kav_msg("%s not written : its palette shares bytes with %s, which recolouring would change\n",
            msg_name(name).c_str(), shared);
    return -1;
  }
  /* the palette is changed where it lies: in the file's own bytes, or in
     the data unpacked from them */
  unsigned char *bam = unpacked ? unpacked : file;
  if (patch_palette(bam, data_size, rgb, written) != 0) {
    free(unpacked);
    kav_msg("%s not written : the palette lies outside the BAM data\n", msg_name(name).c_str());
    return -1;
  }
  if (!packed) {
    *out = file;
    *out_size = (size_t)size;
    return 0;
  }
  int r = pack(file, bam, data_size, room);
  free(unpacked);
  if (r != 0) {
    kav_msg("%s not written : zlib compress2() failed\n", msg_name(name).c_str());
    room->clear();
    return -1;
  }
  *out = room->data();
  *out_size = room->size();
  return 0;
}
