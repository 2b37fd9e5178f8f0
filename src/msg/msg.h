/*
** msg.h -- one voice for every line the programs' subsystems print.
** A message is formatted once, each of its lines led by the prefix that is
** set, and handed to the sink that is set (a stream, standard output until
** told otherwise, or a routine).
*/
#ifndef KAV_MSG_H
#define KAV_MSG_H

#include <stdio.h>
#include <string>

/* A routine that takes each message whole, prefix included. */
typedef void (*MSG_SINK_F)(const char *text, void *ctx);

/* Print one message, as printf would; it ends in "\n" as given. */
void kav_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* Messages go to `stream` from now on (null: standard output). */
void msg_set_stream(FILE *stream);

/* Messages go to `sink` from now on; null goes back to the stream. */
void msg_set_sink(MSG_SINK_F sink, void *ctx);

/* `name` (a path or a file's name) fit for a line: each byte below 0x20
   and 0x7f as \xHH and a backslash as \\ (where it is no folder
   separator), so that no name moves the cursor, colours the terminal or
   forges a line; every other byte as it is. */
std::string msg_name(const std::string &name);

/* `text` as valid UTF-8: each byte that is not part of a valid sequence
   as U+FFFD (overlong forms, surrogates and code points past U+10FFFF are
   not valid), every other byte as it is. */
std::string msg_utf8(const std::string &text);

/* Put `prefix` before every line of every message; null or "" for none. */
void msg_set_prefix(const char *prefix);

#endif
