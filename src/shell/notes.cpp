/*
** notes.cpp -- the corner's message lines: every line the subsystems print
** (on standard output too) and the viewer's own results, which
** go to the screen only.
*/
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include "shell/shell.h"

void notes_clear(NOTES_S *n) {
  for (int i = 0; i < NOTE_LINES; i++) n->line[i][0] = 0;
  n->serial++;
}

/* One line at the bottom, the others up one. */
static void push_line(NOTES_S *n, const char *text, size_t len) {
  for (int i = 0; i + 1 < NOTE_LINES; i++) memcpy(n->line[i], n->line[i + 1], NOTE_SIZE);
  if (len > NOTE_SIZE - 1) len = NOTE_SIZE - 1;
  memcpy(n->line[NOTE_LINES - 1], text, len);
  n->line[NOTE_LINES - 1][len] = 0;
  n->serial++;
}

void notes_add(NOTES_S *n, const char *text) {
  while (*text) {
    const char *nl = strchr(text, '\n');
    size_t len = nl ? (size_t)(nl - text) : strlen(text);
    if (len > 0) push_line(n, text, len);
    text += len + (nl ? 1 : 0);
  }
}

void notes_printf(NOTES_S *n, const char *fmt, ...) {
  char text[NOTE_SIZE];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  notes_add(n, text);
}

void notes_sink(const char *text, void *ctx) {
  fputs(text, stdout);
  notes_add((NOTES_S *)ctx, text);
}

const char *text_tail(const char *text, int chars) {
  int len = (int)strlen(text);
  return len > chars && chars >= 0 ? text + (len - chars) : text;
}

std::string shell_cut_middle(const std::string &name, int chars) {
  int len = (int)name.size(), keep = chars - 3;  /* "..." in the middle */
  if (len <= chars || chars < 0) return name;
  if (keep < 2) return name.substr(0, (size_t)chars);
  size_t dot = name.rfind('.');
  int ext = dot == std::string::npos ? 0 : len - (int)dot;
  int tail = keep / 2 > ext ? keep / 2 : ext;
  if (tail > keep - 1) tail = keep - 1;
  return name.substr(0, (size_t)(keep - tail)) + "..." + name.substr((size_t)(len - tail));
}
