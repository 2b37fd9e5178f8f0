/*
** headless_allegro.h -- Allegro without a display, for the programs that only
** decode and draw into memory bitmaps: the tests, the benchmarks and the
** fuzz targets.
*/
#ifndef KAV_HEADLESS_ALLEGRO_H
#define KAV_HEADLESS_ALLEGRO_H

/* Allegro with no system driver, in 32-bit colour depth. Once per process:
   later calls do nothing. 0, or -1 when Allegro would not start. */
int headless_allegro(void);

/* Drop every message line from now on (a fuzz target has no use for them,
   they only cost time). */
void headless_quiet(void);

#endif
