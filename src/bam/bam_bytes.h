/*
** bam_bytes.h -- little-endian reads that know where the data ends.
** A read outside 0 .. size gives 0; callers test positions first, this is
** the last guard.
*/
#ifndef KAV_BAM_BYTES_H
#define KAV_BAM_BYTES_H

#include <stdint.h>

static inline int bytes_inside(int32_t size, int64_t off, int64_t len) {
  return off >= 0 && len >= 0 && off + len <= size;
}

static inline unsigned read_u8(const unsigned char *d, int32_t size, int64_t off) {
  return bytes_inside(size, off, 1) ? d[off] : 0;
}

static inline unsigned read_u16(const unsigned char *d, int32_t size, int64_t off) {
  if (!bytes_inside(size, off, 2)) return 0;
  return (unsigned)d[off] | ((unsigned)d[off + 1] << 8);
}

static inline int read_s16(const unsigned char *d, int32_t size, int64_t off) {
  return (int16_t)read_u16(d, size, off);
}

static inline uint32_t read_u32(const unsigned char *d, int32_t size, int64_t off) {
  if (!bytes_inside(size, off, 4)) return 0;
  return (uint32_t)d[off] | ((uint32_t)d[off + 1] << 8) |
         ((uint32_t)d[off + 2] << 16) | ((uint32_t)d[off + 3] << 24);
}

static inline int32_t read_s32(const unsigned char *d, int32_t size, int64_t off) {
  return (int32_t)read_u32(d, size, off);
}

#endif
