/*
** The message routine: the prefix leads every line of a message, however
** many it holds, and nothing else is added or lost.
*/
#include <string>
#include <gtest/gtest.h>
#include "msg/msg.h"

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

}  // namespace
