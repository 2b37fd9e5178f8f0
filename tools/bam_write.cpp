/*
** bam_write.cpp -- BAM bytes from a plain description.
*/
#include <string.h>
#include <zlib.h>
#include "bam_write.h"

// Collects entries, cycles and a palette in a plain description, then lays them out as one block
// of little-endian bytes. Entries are encoded as they are added, with the palette and marker of
// that moment, so both must be set first. Building computes the table offsets, fills the tables
// and can report where they lie. The makers of large samples use that report to patch finished
// bytes, so that many entries share one stream.
void bamw_put16(BYTES &d, size_t at, int v) {
  d[at] = (uint8_t)(v & 0xff);
  d[at + 1] = (uint8_t)((v >> 8) & 0xff);
}

void bamw_put32(BYTES &d, size_t at, int64_t v) {
  for (int i = 0; i < 4; i++) d[at + i] = (uint8_t)((v >> (8 * i)) & 0xff);
}

BAMW_S bamw_new(void) {
  BAMW_S b;
  for (int i = 0; i < 256; i++) b.pal[i][0] = b.pal[i][1] = b.pal[i][2] = (uint8_t)i;
  b.pal[0][0] = 0; b.pal[0][1] = 255; b.pal[0][2] = 0;
  b.marker = 0;
  return b;
}

BAMW_S bamw_two_entries(void) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 2, 2, 0, 0, BYTES{1, 2, 3, 4}, 1);
  // Encoded, these six pixels become 5, 0, 3, 6: the four zeros shrink to the marker and a count
  // of 3.
  bamw_add_entry(&b, 3, 2, 1, 1, BYTES{5, 0, 0, 0, 0, 6}, 0);
  bamw_add_cycle(&b, {0, 1});
  bamw_add_cycle(&b, {1});
  return b;
}

BYTES bamw_encode_rle(const BYTES &pixels, int marker, int clear) {
  BYTES out;
  size_t i = 0;
  while (i < pixels.size()) {
    if (pixels[i] == clear) {
      // The count byte holds the run less one, so a run stops at 256: 300 clear pixels give
      // marker, 255, marker, 43.
      size_t run = 1;
      while (i + run < pixels.size() && pixels[i + run] == clear && run < 256) run++;
      out.push_back((uint8_t)marker);
      out.push_back((uint8_t)(run - 1));
      i += run;
    } else {
      out.push_back(pixels[i++]);
    }
  }
  return out;
}

int bamw_add_entry(BAMW_S *b, int w, int h, int cx, int cy, const BYTES &pixels, int raw) {
  BAMW_ENTRY_S e;
  e.w = w; e.h = h; e.cx = cx; e.cy = cy; e.raw = raw; e.offset = -1;
  int clear = 0;
  // The first pure green colour is the clear index; without one, index 0 serves.
  for (int i = 0; i < 256; i++)
    if (b->pal[i][0] == 0 && b->pal[i][1] == 255 && b->pal[i][2] == 0) { clear = i; break; }
  e.data = raw ? pixels : bamw_encode_rle(pixels, b->marker, clear);
  b->entries.push_back(e);
  return (int)b->entries.size() - 1;
}

void bamw_add_cycle(BAMW_S *b, const std::vector<int> &entries) {
  // The cycle starts at the lookup's present end, so it must be recorded before the loop grows the
  // table: {0, 1} then {1} gives first 0, then 2.
  b->cycles.push_back(BAMW_CYCLE_S{(int)entries.size(), (int)b->lookup.size()});
  for (int e : entries) b->lookup.push_back((uint16_t)e);
}

BYTES bamw_build(const BAMW_S &b, BAMW_LAYOUT_S *layout) {
  BAMW_LAYOUT_S l;
  size_t n = b.entries.size(), m = b.cycles.size();
  l.pal_off = 24;
  l.frames_off = l.pal_off + 1024;
  l.cycles_off = l.frames_off + (int32_t)(12 * n);
  l.lookup_off = l.cycles_off + (int32_t)(4 * m);
  l.data_off = l.lookup_off + (int32_t)(2 * b.lookup.size());
  size_t total = (size_t)l.data_off;
  for (const BAMW_ENTRY_S &e : b.entries) total += e.data.size();
  BYTES d(total, 0);
  memcpy(d.data(), "BAM V1  ", 8);
  bamw_put16(d, 8, (int)n);
  d[10] = (uint8_t)m;
  d[11] = (uint8_t)b.marker;
  bamw_put32(d, 12, l.frames_off);
  bamw_put32(d, 16, l.pal_off);
  bamw_put32(d, 20, l.lookup_off);
  size_t data_at = (size_t)l.data_off;
  for (size_t i = 0; i < n; i++) {
    const BAMW_ENTRY_S &e = b.entries[i];
    size_t at = (size_t)l.frames_off + 12 * i;
    bamw_put16(d, at, e.w);
    bamw_put16(d, at + 2, e.h);
    bamw_put16(d, at + 4, e.cx);
    bamw_put16(d, at + 6, e.cy);
    // A given offset changes only the stored field; the entry's data still goes at data_at, which
    // keeps the total right.
    int64_t off = e.offset >= 0 ? e.offset : (int64_t)data_at;
    bamw_put32(d, at + 8, (off & 0x7fffffff) | (e.raw ? 0x80000000LL : 0));
    if (!e.data.empty()) memcpy(&d[data_at], e.data.data(), e.data.size());
    data_at += e.data.size();
  }
  for (size_t j = 0; j < m; j++) {
    bamw_put16(d, (size_t)l.cycles_off + 4 * j, b.cycles[j].count);
    bamw_put16(d, (size_t)l.cycles_off + 4 * j + 2, b.cycles[j].first);
  }
  for (int i = 0; i < 256; i++) {
    size_t at = (size_t)l.pal_off + 4 * i;
    // Stored as blue, green, red; the fourth byte stays 0.
    d[at] = b.pal[i][2];
    d[at + 1] = b.pal[i][1];
    d[at + 2] = b.pal[i][0];
  }
  for (size_t k = 0; k < b.lookup.size(); k++)
    bamw_put16(d, (size_t)l.lookup_off + 2 * k, b.lookup[k]);
  if (layout) *layout = l;
  return d;
}

BYTES bamw_compress(const BYTES &bam, int64_t size_field) {
  // The worst-case size comes first; compress then sets len to the real one, and the resize cuts
  // off the rest.
  uLongf len = compressBound(bam.size());
  BYTES out(12 + len, 0);
  compress(&out[12], &len, bam.data(), bam.size());
  out.resize(12 + len);
  memcpy(out.data(), "BAMCV1  ", 8);
  bamw_put32(out, 8, size_field < 0 ? (int64_t)bam.size() : size_field);
  return out;
}

BYTES bamw_dots_box(int w, int h, int frames) {
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 1, 1, 0, 16000, BYTES{5}, 1);
  // The centre is subtracted when drawing: for 100 x 50 this dot lies at 99, -15951 and the first
  // at 0, -16000, which are opposite corners.
  bamw_add_entry(&b, 1, 1, -(w - 1), 16000 - (h - 1), BYTES{6}, 1);
  std::vector<int> cycle;
  for (int f = 0; f < frames; f++) cycle.push_back(f % 2);
  bamw_add_cycle(&b, cycle);
  return bamw_build(b);
}

BYTES bamw_one_stream(int count) {
  BAMW_S b = bamw_new();
  BYTES stream;
  // Each pair is marker 0 and count 255, thus 256 clear pixels; 256 pairs fill 256 x 256.
  for (int i = 0; i < 256; i++) {
    stream.push_back(0);
    stream.push_back(255);
  }
  // Pushed directly, since bamw_add_entry would encode the finished stream a second time.
  b.entries.push_back(BAMW_ENTRY_S{256, 256, 0, 0, 0, stream, -1});
  for (int i = 1; i < count; i++) b.entries.push_back(BAMW_ENTRY_S{256, 256, 0, 0, 0, BYTES{}, -1});
  bamw_add_cycle(&b, {0, count - 1});
  BAMW_LAYOUT_S l;
  BYTES d = bamw_build(b, &l);
  // The offset field lies 8 bytes into a 12-byte entry. Writing it whole leaves bit 31 clear, so
  // the entry still counts as encoded.
  for (int i = 1; i < count; i++) bamw_put32(d, (size_t)l.frames_off + 12 * i + 8, l.data_off);
  return d;
}

BYTES bamw_distinct_pictures(int count, const std::vector<int> &shown) {
  BAMW_S b = bamw_new();
  BYTES stream;
  for (int i = 0; i < 256; i++) stream.insert(stream.end(), {0, 255});
  b.entries.push_back(BAMW_ENTRY_S{256, 256, 0, 0, 0, stream, -1});
  for (int i = 1; i < count; i++)
    b.entries.push_back(BAMW_ENTRY_S{256 - i / 128 % 128, 256 - i % 128, 0, 0, 0, BYTES{}, -1});
  bamw_add_cycle(&b, shown);
  BAMW_LAYOUT_S l;
  BYTES d = bamw_build(b, &l);
  for (int i = 1; i < count; i++) bamw_put32(d, (size_t)l.frames_off + 12 * i + 8, l.data_off);
  return d;
}
