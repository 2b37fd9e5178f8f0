/*
** msg.cpp -- the message routine: format, prefix each line, hand it on.
*/
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "msg/msg.h"
#include "os/os.h"

// Destination and prefix are file-wide state that kav_msg reads at each call, so a setter affects
// only later messages. A message is formatted whole, prefixed line by line, then given to the sink
// if one is set, else to the stream. msg_name and msg_utf8 touch none of this state and return new
// strings.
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
  // The measuring vsnprintf uses up ap, so the second pass needs its own copy.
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
    // With prefix "p: ", "a\nb\n" becomes "p: a\np: b\n"; a final newline opens no further
    // prefixed line, and empty text gets no prefix.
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
    // Unsigned, so that bytes from 0x80 up don't compare as negative and get escaped.
    unsigned char b = (unsigned char)c;
    if (b < 0x20 || b == 0x7f) {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
    else if (c == '\\' && !os_backslash_separates()) out += "\\\\";
    else out += c;
  }
  return out;
}

/* Bytes of the valid UTF-8 sequence at s (1 to 4), or 0; `left` bytes
   remain from s on. */
static int utf8_length(const unsigned char *s, size_t left) {
  if (s[0] < 0x80) return 1;
  int n = s[0] >= 0xc2 && s[0] <= 0xdf ? 2 : s[0] >= 0xe0 && s[0] <= 0xef ? 3
        : s[0] >= 0xf0 && s[0] <= 0xf4 ? 4 : 0;
  // An invalid lead byte leaves n at 0, passes the checks below and returns 0.
  if ((size_t)n > left) return 0;
  for (int k = 1; k < n; k++)
    if ((s[k] & 0xc0) != 0x80) return 0;
  if (n == 3 && ((s[0] == 0xe0 && s[1] < 0xa0) || (s[0] == 0xed && s[1] >= 0xa0))) return 0;
  if (n == 4 && ((s[0] == 0xf0 && s[1] < 0x90) || (s[0] == 0xf4 && s[1] >= 0x90))) return 0;
  return n;
}

std::string msg_utf8(const std::string &text) {
  std::string out;
  const unsigned char *p = (const unsigned char *)text.data();
  for (size_t at = 0; at < text.size();) {
    int n = utf8_length(p + at, text.size() - at);
    if (n) out.append(text, at, (size_t)n);
    else out += "\xef\xbf\xbd";
    // Only one byte is skipped on failure, so a cut-off E2 82 at the end yields two replacement
    // characters.
    at += n ? (size_t)n : 1;
  }
  return out;
}
