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

void msg_set_stream(FILE *stream) { msg_stream = stream; }

void msg_set_sink(MSG_SINK_F sink, void *ctx) {
  msg_sink = sink;
  msg_ctx = ctx;
}

void msg_set_prefix(const char *prefix) { msg_prefix = prefix ? prefix : ""; }

void kav_msg(const char *fmt, ...) {
  va_list ap, again;
  va_start(ap, fmt);
  va_copy(again, ap);
  int n = vsnprintf(NULL, 0, fmt, ap);
  va_end(ap);
  std::string text(n > 0 ? (size_t)n : 0, '\0');
  if (n > 0) vsnprintf(&text[0], (size_t)n + 1, fmt, again);
  va_end(again);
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

std::string msg_name(const std::string &name) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (char c : name) {
    unsigned char b = (unsigned char)c;
    if (b < 0x20 || b == 0x7f) {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
#ifndef _WIN32
    else if (c == '\\') out += "\\\\";
#endif
    else out += c;
  }
  return out;
}
