/*
** bam_unpack.cpp -- a "BAMC" container's zlib stream inflated into the BAM
** data it holds, and the decoder's entry points over plain and packed
** files alike.
*/
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include "bam/bam.h"
#include "bam/bam_bytes.h"
#include "bam/bam_layout.h"
#include "bam/bam_steps.h"
#include "msg/msg.h"
#include "os/os.h"

int uncompress_bam(const unsigned char *src, int32_t src_len,
                   unsigned char *dst, int32_t *dst_len) {
  uLongf made = *dst_len > 0 ? (uLongf)*dst_len : 0;
  int r = uncompress(dst, &made, src, src_len > 0 ? (uLong)src_len : 0);
  *dst_len = (int32_t)made;
  switch (r) {
    case Z_OK: return 0;
    case Z_MEM_ERROR: kav_msg("zlib uncompress() : not enough memory\n"); break;
    case Z_BUF_ERROR:
      kav_msg("zlib uncompress() : there was not enough room in the output buffer\n");
      break;
    case Z_DATA_ERROR: kav_msg("zlib uncompress() : the input data was corrupted\n"); break;
    default: kav_msg("zlib uncompress() : unknown error\n"); break;
  }
  return -1;
}

int bam_unpack(const unsigned char *buf, int32_t size, const unsigned char **data,
               int32_t *data_size, unsigned char **unpacked) {
  *data = buf;
  *data_size = size;
  *unpacked = NULL;
  if (!buf || size < 4 || memcmp(buf, "BAMC", 4) != 0) return 0;
  if (size < BAMC_HEADER_SIZE) {
    kav_msg("decode_bam() : BAMC file of %li bytes is shorter than its %i-byte header\n",
           (long)size, BAMC_HEADER_SIZE);
    return -1;
  }
  int32_t expected = read_s32(buf, size, BAMC_SIZE_AT);
  /* deflate makes at most 1032 bytes of each byte: room beyond that could
     never be filled, so it is not asked for (a size field far beyond what
     the stream inflates to then fails no allocation), and the rest of it
     stays unmapped until the stream writes there; nothing past the bytes
     made is read */
  int64_t most = (int64_t)(size - BAMC_HEADER_SIZE) * 1032 + 258;
  int32_t room = expected < most ? expected : (int32_t)most;
  unsigned char *out = room >= 0 ? (unsigned char *)os_room_written_once((size_t)room + 1) : NULL;
  if (!out) {
    kav_msg("can't allocate %li bytes for decompressing the BAM\n", (long)expected);
    return -1;
  }
  *data_size = room;
  if (uncompress_bam(buf + BAMC_HEADER_SIZE, size - BAMC_HEADER_SIZE, out, data_size) != 0) {
    free(out);
    return -1;
  }
  *data = *unpacked = out;
  return 0;
}

int bam_signed(const unsigned char *buf, int32_t size) {
  static const char *const known[] = {"BAM V1  ", "BAMCV1  ", "BAM V2  "};
  for (const char *sig : known)
    if (buf && size >= BAM_SIGNATURE_SIZE && memcmp(buf, sig, BAM_SIGNATURE_SIZE) == 0) return -1;
  return 0;
}

/* decode_bam, the data's pages given back as they are passed: always
   those of an inflated copy, the file's own bytes when `consume` is set. */
static BAM_ANIMATION_S *decode(const unsigned char *buf, int32_t size, int consume) {
  const unsigned char *data;
  int32_t data_size;
  unsigned char *unpacked;
  if (bam_unpack(buf, size, &data, &data_size, &unpacked) != 0) return NULL;
  if (unpacked && consume) bam_give_back((unsigned char *)buf, 0, size, NULL, 0);

  BAM_ANIMATION_S *bam = (BAM_ANIMATION_S *)calloc(1, sizeof(BAM_ANIMATION_S));
  if (!bam) {
    free(unpacked);
    kav_msg("decode_bam() : can't allocate %i bytes for BAM_ANIMATION_S\n",
           (int)sizeof(BAM_ANIMATION_S));
    return NULL;
  }
  bam->data_size = data_size;
  bam->packed = unpacked != NULL;
  int r = bam_decode_frames(bam, data, data_size, unpacked != NULL || consume);
  free(unpacked);
  if (r != 0) {
    free_bam(bam);
    return NULL;
  }
  return bam;
}

BAM_ANIMATION_S *decode_bam(const unsigned char *buf, int32_t size) { return decode(buf, size, 0); }

BAM_ANIMATION_S *bam_decode_consuming(unsigned char *buf, int32_t size) {
  return decode(buf, size, -1);
}

