/*
** picture_bytes.cpp -- BMP and PCX pictures decoded by Allegro from bytes
** in memory, so that no file name passes through Allegro's own conversion
** of names (which depends on the locale).
*/
#include <string.h>
#include "layers/layers.h"

struct BYTES_CURSOR_S {
  const unsigned char *data;
  long size, at;
};

static int bytes_close(void *) { return 0; }
static int bytes_getc(void *ud) {
  BYTES_CURSOR_S *c = (BYTES_CURSOR_S *)ud;
  return c->at < c->size ? c->data[c->at++] : EOF;
}
static int bytes_ungetc(int ch, void *ud) {
  BYTES_CURSOR_S *c = (BYTES_CURSOR_S *)ud;
  if (c->at == 0 || ch == EOF) return EOF;
  c->at--;
  return ch;
}
static long bytes_fread(void *p, long n, void *ud) {
  BYTES_CURSOR_S *c = (BYTES_CURSOR_S *)ud;
  long left = c->size - c->at;
  if (n > left) n = left;
  if (n <= 0) return 0;
  memcpy(p, c->data + c->at, (size_t)n);
  c->at += n;
  return n;
}
static int bytes_putc(int, void *) { return EOF; }
static long bytes_fwrite(const void *, long, void *) { return 0; }
/* forward from here, as pack_fseek asks; past the end stops at the end */
static int bytes_fseek(void *ud, int offset) {
  BYTES_CURSOR_S *c = (BYTES_CURSOR_S *)ud;
  if (offset < 0) return -1;
  c->at = offset > c->size - c->at ? c->size : c->at + offset;
  return 0;
}
static int bytes_feof(void *ud) {
  BYTES_CURSOR_S *c = (BYTES_CURSOR_S *)ud;
  return c->at >= c->size;
}
static int bytes_ferror(void *) { return 0; }

static const PACKFILE_VTABLE bytes_vtable = {bytes_close, bytes_getc,   bytes_ungetc,
                                             bytes_fread, bytes_putc,   bytes_fwrite,
                                             bytes_fseek, bytes_feof,   bytes_ferror};

BITMAP *layers_decode_picture(const unsigned char *data, long size, int kind, RGB *pal) {
  if (!data || size < 0) return NULL;
  BYTES_CURSOR_S cursor = {data, size, 0};
  PACKFILE *pf = pack_fopen_vtable(&bytes_vtable, &cursor);
  if (!pf) return NULL;
  BITMAP *bmp = kind == LAYERS_PICTURE_PCX ? load_pcx_pf(pf, pal) : load_bmp_pf(pf, pal);
  pack_fclose(pf);
  return bmp;
}
