/*
** info.cpp -- kav_render --info: what an animation holds, as text or JSON.
*/
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <string>
#include "msg/msg.h"
#include "render/render.h"

/* Runs of consecutive palette entries carrying tag t. */
static std::string tag_runs(const BAM_ANIMATION_S *bam, int t, int json) {
  std::string out;
  char part[40];
  // A run is extended as far as the tag lasts, then i jumps to its end so that no entry is
  // reported twice. With t on entries 4 to 6 and on 8, the text is "4-6, 8-8" and the JSON "[4,
  // 6], [8, 8]".
  for (int i = 0; i < 256; i++) {
    if (bam->bam_pal[i].tag != t) continue;
    int j = i;
    while (j + 1 < 256 && bam->bam_pal[j + 1].tag == t) j++;
    if (json) snprintf(part, sizeof part, "%s[%d, %d]", out.empty() ? "" : ", ", i, j);
    else snprintf(part, sizeof part, "%s%d-%d", out.empty() ? "" : ", ", i, j);
    out += part;
    i = j;
  }
  return out;
}

/* A JSON string of s, each byte that is not part of valid UTF-8 as U+FFFD. */
static std::string json_string(const char *s) {
  std::string out = "\"";
  for (char c : msg_utf8(s)) {
    if (c == '"' || c == '\\') { out += '\\'; out += c; }
    else if ((unsigned char)c < 0x20) { char esc[8]; snprintf(esc, sizeof esc, "\\u%04x", c); out += esc; }
    else out += c;
  }
  return out + "\"";
}

/* The "file" field, and "file_hex" with the name's bytes when the name is
   not valid UTF-8. */
static std::string json_file(const char *path) {
  std::string out = "\"file\": " + json_string(path);
  // A name that msg_utf8 leaves unchanged is exact in "file" already. Otherwise replacement has
  // lost bytes, and the hex lets a reader recover them: the bytes 61 ff become "61ff".
  if (msg_utf8(path) == path) return out;
  out += ",\n  \"file_hex\": \"";
  for (const unsigned char *p = (const unsigned char *)path; *p; p++) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02x", *p);
    out += hex;
  }
  return out + "\"";
}

std::string render_layer_name(const LAYER_S *layer) {
  std::string name = layer->name ? layer->name : "";
  // In the example the separator is found at 2, so the text from 5 on is taken and its padding
  // cut, leaving "Hair". A name without the separator is only trimmed at its end; a NULL or blank
  // one gives an empty string.
  size_t colon = name.find(" : ");  /* "F1 : Hair   ": the key, then padding */
  if (colon != std::string::npos) name = name.substr(colon + 3);
  size_t end = name.find_last_not_of(' ');
  return end == std::string::npos ? "" : name.substr(0, end + 1);
}

// open is printed ahead of the box in both forms, and no newline follows, so the caller ends the
// line or goes on with it.
static void print_box(FILE *info_out, const char *open, int x_min, int y_min, int w, int h, int json) {
  if (json) fprintf(info_out, "%s{\"x_min\": %d, \"y_min\": %d, \"width\": %d, \"height\": %d}", open, x_min, y_min, w, h);
  else fprintf(info_out, "%s(%d, %d) %d x %d", open, x_min, y_min, w, h);
}

static void text_info(FILE *info_out, const BAM_ANIMATION_S *bam, const LAYER_S *layers) {
  const BAM_ANIM_S *a = bam->anim;
  fprintf(info_out, "frame entries: %d\n", a->bmp_count);
  for (int i = 0; i < a->bmp_count; i++) {
    const BAM_ENTRY_S &e = a->entries[i];
    fprintf(info_out, "  %d: %d x %d, centre (%d, %d), %s at %ld%s\n", i, e.w, e.h, e.cx, e.cy,
           e.raw ? "raw" : "run-length", (long)e.offset,
           bam_entry_pictured(&e, bam->data_size) ? "" : ", no picture");
  }
  fprintf(info_out, "directions: %d\n", a->dir_count);
  for (int d = 0; d < a->dir_count; d++) {
    const BAM_DIR_S *dir = &a->dirs[d];
    fprintf(info_out, "  %d: %d frames, box", d, dir->frame_count);
    print_box(info_out, " ", dir->x_min, dir->y_min, dir->w, dir->h, 0);
    fprintf(info_out, ", entries");
    for (int f = 0; f < dir->frame_count; f++) fprintf(info_out, " %d", dir->frames[f].header);
    fprintf(info_out, "\n");
  }
  print_box(info_out, "box: ", a->x_min, a->y_min, a->w, a->h, 0);
  // The leading newline ends the line of the box above.
  fprintf(info_out, "\ntransparent index: %d\npalette layers:\n", bam_transparent_index(bam->bam_pal));
  // Layers count from 1, so palette entries tagged 0 are not listed here.
  for (int t = 1; t < LAYER_COUNT; t++) {
    std::string runs = tag_runs(bam, t, 0);
    // The joined string is a temporary, but it lives until fprintf has returned, so its c_str()
    // can be passed.
    fprintf(info_out, "  %s  %s\n", layers[t].name, runs.empty() ? "none" : ("entries " + runs).c_str());
  }
  fprintf(info_out, "used layers:");
  int any = 0;
  // The flag is compared with -1 exactly; another non-zero value would not count as used.
  for (int t = 1; t < LAYER_COUNT; t++)
    if (layers[t].used == -1) { fprintf(info_out, " %d", t); any = 1; }
  fprintf(info_out, "%s\n", any ? "" : " none");
}

// Continues the object that render_info has opened, hence the comma at the start, and closes it at
// the end.
static void json_info(FILE *info_out, const BAM_ANIMATION_S *bam, const LAYER_S *layers) {
  const BAM_ANIM_S *a = bam->anim;
  fprintf(info_out, ",\n  \"frame_entries\": [");
  for (int i = 0; i < a->bmp_count; i++) {
    const BAM_ENTRY_S &e = a->entries[i];
    // The comma goes before each item but the first, since JSON allows none after the last; the
    // other lists here do the same.
    fprintf(info_out, "%s\n    {\"index\": %d, \"width\": %d, \"height\": %d, \"centre_x\": %d, "
           "\"centre_y\": %d, \"encoding\": \"%s\", \"offset\": %ld, \"picture\": %s}",
           i ? "," : "", i, e.w, e.h, e.cx, e.cy, e.raw ? "raw" : "rle", (long)e.offset,
           bam_entry_pictured(&e, bam->data_size) ? "true" : "false");
  }
  fprintf(info_out, "],\n  \"directions\": [");
  for (int d = 0; d < a->dir_count; d++) {
    const BAM_DIR_S *dir = &a->dirs[d];
    fprintf(info_out, "%s\n    {\"index\": %d, \"frame_count\": %d, \"box\": ", d ? "," : "", d,
           dir->frame_count);
    print_box(info_out, "", dir->x_min, dir->y_min, dir->w, dir->h, 1);
    fprintf(info_out, ", \"entries\": [");
    for (int f = 0; f < dir->frame_count; f++) fprintf(info_out, "%s%d", f ? ", " : "", dir->frames[f].header);
    fprintf(info_out, "]}");
  }
  fprintf(info_out, "],\n  \"box\": ");
  print_box(info_out, "", a->x_min, a->y_min, a->w, a->h, 1);
  fprintf(info_out, ",\n  \"transparent_index\": %d,\n  \"palette_layers\": [", bam_transparent_index(bam->bam_pal));
  for (int t = 1; t < LAYER_COUNT; t++)
    fprintf(info_out, "%s\n    {\"layer\": %d, \"name\": %s, \"entries\": [%s]}", t > 1 ? "," : "", t,
           json_string(render_layer_name(&layers[t]).c_str()).c_str(), tag_runs(bam, t, 1).c_str());
  fprintf(info_out, "],\n  \"used_layers\": [");
  // The first used layer can have any number, so t cannot decide the comma as it does above:
  // layers 2 and 4 must give "2, 4".
  int first = 1;
  for (int t = 1; t < LAYER_COUNT; t++)
    if (layers[t].used == -1) { fprintf(info_out, "%s%d", first ? "" : ", ", t); first = 0; }
  fprintf(info_out, "],\n  \"palette\": [");
  // Every entry is written with its raw tag, so those outside the listed layers can be found here
  // too.
  for (int i = 0; i < 256; i++) {
    const BAM_PAL_ENTRY_S *e = &bam->bam_pal[i];
    fprintf(info_out, "%s\n    {\"index\": %d, \"r\": %d, \"g\": %d, \"b\": %d, \"layer\": %d}",
           i ? "," : "", i, e->r, e->g, e->b, e->tag);
  }
  fprintf(info_out, "]\n}\n");
}

int render_info(FILE *out, const char *path, const BAM_ANIMATION_S *bam, int32_t file_size,
                const LAYER_S *layers, int json) {
  FILE *info_out = out ? out : stdout;
  // Cleared so that a failure reported at the end does not carry the reason of some earlier,
  // unrelated call.
  errno = 0;
  if (json) {
    fprintf(info_out, "{\n  %s,\n  \"compressed\": %s,\n  \"file_size\": %ld,\n  \"data_size\": %ld",
           json_file(path).c_str(), bam->packed ? "true" : "false", (long)file_size, (long)bam->data_size);
    json_info(info_out, bam, layers);
  } else {
    // A packed file reads like "BAMC, 1200 bytes, 5000 inflated"; for an unpacked one the second
    // size is left out.
    fprintf(info_out, "%s, %ld bytes", bam->packed ? "BAMC" : "BAM", (long)file_size);
    if (bam->packed) fprintf(info_out, ", %ld inflated", (long)bam->data_size);
    fprintf(info_out, "\n");
    text_info(info_out, bam, layers);
  }
  return render_report_flushed(info_out);
}

int render_report_flushed(FILE *out) {
  // Both tests are needed: fflush reports what fails now, while ferror remembers a write that
  // failed earlier, when the buffer filled up. errno may be 0 by then, in which case EIO supplies
  // the reason.
  if (fflush(out) == 0 && !ferror(out)) return 0;
  kav_msg("can't write the report : %s\n", strerror(errno ? errno : EIO));
  return -1;
}
