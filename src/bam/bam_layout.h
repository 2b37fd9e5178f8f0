/*
** bam_layout.h -- where a BAM file keeps its parts: the header's fields,
** the sizes of its records and the "BAMC" container's header. Private to
** the loader and to the writer of recoloured files; both read the header
** through bam_read_header.
*/
#ifndef KAV_BAM_LAYOUT_H
#define KAV_BAM_LAYOUT_H

#include <stdint.h>

enum {
  BAM_SIGNATURE_SIZE = 8,    /* "BAM V1  ", "BAMCV1  " */
  BAM_HEADER_SIZE = 24,      /* signature, counts, marker, three table offsets */
  BAMC_HEADER_SIZE = 12,     /* signature, then the inflated size at BAMC_SIZE_AT */
  BAMC_SIZE_AT = 8,
  BAM_ENTRY_SIZE = 12,       /* one frame entry */
  BAM_CYCLE_SIZE = 4,        /* one cycle: frame count, first lookup index */
  BAM_PALETTE_BYTES = 1024   /* 256 entries of blue, green, red, a spare byte */
};

struct BAM_HEADER_S {        /* the header's fields */
  int entries;               /* frame entries */
  int cycles;
  int marker;                /* run-length marker */
  int32_t frames_at, palette_at, lookup_at;  /* where the tables start */
};

struct BAM_CYCLE_S {         /* one cycle as stored */
  int count;                 /* its frames */
  int first;                 /* its first index into the lookup table */
};

/* The header of BAM data of `size` bytes. 0, or -1 (record zeroed) when
   the data is shorter than the header. */
int bam_read_header(const unsigned char *data, int32_t size, BAM_HEADER_S *h);

/* Cycle j of the cycle table at `cycles_at`; fields outside the data read 0. */
void bam_read_cycle(const unsigned char *data, int32_t size, int64_t cycles_at, int j,
                    BAM_CYCLE_S *c);

#endif
