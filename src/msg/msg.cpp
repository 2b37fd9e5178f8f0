/*
** msg.cpp -- the message routine: format, prefix each line, hand it on.
*/
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "msg/msg.h"

static FILE *msg_stream = NULL;  /* null: standard output */
static MSG_SINK_F msg_sink = NULL;
static void *msg_ctx = NULL;
static std::string msg_prefix;
static char msg_last_line[MSG_LAST_SIZE];

void msg_set_stream(FILE *stream) { msg_stream = stream; }

void msg_set_sink(MSG_SINK_F sink, void *ctx) {
  msg_sink = sink;
  msg_ctx = ctx;
}

void msg_set_prefix(const char *prefix) { msg_prefix = prefix ? prefix : ""; }

const char *msg_last(void) { return msg_last_line; }

void msg_clear_last(void) { msg_last_line[0] = 0; }

/* The text's last line that is not empty, into msg_last_line. */
static void keep_last(const std::string &text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == '\n') end--;
  if (end == 0) return;
  size_t start = text.rfind('\n', end - 1);
  start = start == std::string::npos ? 0 : start + 1;
  size_t n = end - start < MSG_LAST_SIZE - 1 ? end - start : MSG_LAST_SIZE - 1;
  memcpy(msg_last_line, text.data() + start, n);
  msg_last_line[n] = 0;
}

void kav_msg(const char *fmt, ...) {
  va_list ap, again;
  va_start(ap, fmt);
  va_copy(again, ap);
  int n = vsnprintf(NULL, 0, fmt, ap);
  va_end(ap);
  std::string text(n > 0 ? (size_t)n : 0, '\0');
  if (n > 0) vsnprintf(&text[0], (size_t)n + 1, fmt, again);
  va_end(again);
  keep_last(text);
  std::string out;
  if (msg_prefix.empty()) {
    out = text;
  } else {
    for (size_t at = 0; at < text.size();) {
      size_t nl = text.find('\n', at);
      size_t end = nl == std::string::npos ? text.size() : nl + 1;
      out += msg_prefix;
      out.append(text, at, end - at);
      at = end;
    }
  }
  if (msg_sink) {
    msg_sink(out.c_str(), msg_ctx);
    return;
  }
  FILE *stream = msg_stream ? msg_stream : stdout;
  fputs(out.c_str(), stream);
}
