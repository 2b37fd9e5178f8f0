/*
** The message routine: the prefix leads every line of a message, however
** many it holds, and nothing else is added or lost.
*/
#include <string>
#include <gtest/gtest.h>
#include "msg/msg.h"
#include "support/headless.h"

namespace {

void keep(const char *text, void *ctx) { *(std::string *)ctx += text; }

TEST(Msg, ThePrefixLeadsEveryLine) {
  const struct { const char *prefix, *text, *want; } cases[] = {
    {"kav_render: ", "one\n", "kav_render: one\n"},
    {"kav_render: ", "one\ntwo\n", "kav_render: one\nkav_render: two\n"},
    {"p: ", "a\n\nb\n", "p: a\np: \np: b\n"},
    {"p: ", "no newline", "p: no newline"},
    {"p: ", "line\nand a tail", "p: line\np: and a tail"},
    {"", "a\nb\n", "a\nb\n"},
  };
  for (const auto &c : cases) {
    std::string got;
    msg_set_sink(keep, &got);
    msg_set_prefix(c.prefix);
    kav_msg("%s", c.text);
    msg_set_prefix(NULL);
    msg_set_sink(NULL, NULL);
    EXPECT_EQ(got, c.want) << c.text;
  }
}

/* Names as lines show them: control bytes and DEL as \xHH, a backslash
   doubled (where it parts a path's folders, Windows, as it is), everything
   else (UTF-8 included) as it is. */
TEST(Msg, NamesShownSafe) {
  const bool doubled = TEST_UNIX;
  const struct { std::string name, want; } cases[] = {
    {"walk.bam", "walk.bam"},
    {"in/caf\xc3\xa9 h\xc3\xa9ros.bam", "in/caf\xc3\xa9 h\xc3\xa9ros.bam"},
    {"a\x1b[31m.bam", "a\\x1b[31m.bam"},
    {"two\nlines.bam", "two\\x0alines.bam"},
    {"tab\there\r.bam", "tab\\x09here\\x0d.bam"},
    {std::string("nul\0.bam", 8), "nul\\x00.bam"},
    {"del\x7f.bam", "del\\x7f.bam"},
    {"\x1f\x20", "\\x1f "},
    {"back\\slash", doubled ? "back\\\\slash" : "back\\slash"},
    /* a name that reads like an escape stays apart from one where a
       backslash is doubled */
    {"\\x1b", doubled ? "\\\\x1b" : "\\x1b"},
    {"\xe2\x80\xae.bam", "\xe2\x80\xae.bam"},  /* U+202E: the page's to escape */
    {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(msg_name(c.name), c.want) << c.name;
}

/* Text made valid UTF-8: each byte outside a valid sequence as U+FFFD,
   one per byte even where a cut sequence is a single fault to some
   decoders, as --info --json has always shown names. */
TEST(Msg, Utf8Made) {
  const std::string R = "\xef\xbf\xbd";
  const struct { std::string in, want; } cases[] = {
    {"caf\xc3\xa9", "caf\xc3\xa9"},
    {"caf\xe9.bam", "caf" + R + ".bam"},
    {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},   /* four bytes, U+1F600 */
    {"\xc0\xaf", R + R},                        /* overlong '/' */
    {"\xe0\x80\xaf", R + R + R},                /* overlong, three bytes */
    {"\xed\xa0\x80", R + R + R},                /* a surrogate */
    {"\xf4\x90\x80\x80", R + R + R + R},        /* past U+10FFFF */
    {"\xe2\x80", R + R},                        /* cut at the end */
    {"\xe2\x80x", R + R + "x"},                 /* cut before another character */
    {"\x80\xbf\xff", R + R + R},                /* continuation bytes alone, 0xff */
    {std::string("a\0b", 3), std::string("a\0b", 3)},
    {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(msg_utf8(c.in), c.want) << c.in;
}

}  // namespace
