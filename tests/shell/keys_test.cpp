/*
** Presses: the keyboard's low-level callback fed by hand, as the library's
** thread feeds it (bit 7 set for a release, a held key's repeat as another
** press without a release); what the loop takes and what it sees held.
*/
#include <gtest/gtest.h>
#include "shell/shell.h"

namespace {

int up(int code) { return code | 0x80; }

/* Everything the loop would take now, oldest first. */
std::vector<int> take_all(void) {
  std::vector<int> taken;
  for (int code; (code = shell_keys_next()) != 0;) taken.push_back(code);
  return taken;
}

TEST(Keys, EveryPressOnceInOrderRepeatsUnseen) {
  shell_keys_watch();
  ASSERT_NE(keyboard_lowlevel_callback, nullptr);
  take_all();
  const struct { std::vector<int> events; std::vector<int> taken; } cases[] = {
    {{KEY_RIGHT, up(KEY_RIGHT)}, {KEY_RIGHT}},
    {{KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, up(KEY_RIGHT)}, {KEY_RIGHT}},  /* held, repeating */
    {{KEY_RIGHT, up(KEY_RIGHT), KEY_RIGHT, up(KEY_RIGHT)}, {KEY_RIGHT, KEY_RIGHT}},
    {{KEY_END, KEY_PGDN, up(KEY_END), KEY_S, up(KEY_PGDN), up(KEY_S)}, {KEY_END, KEY_PGDN, KEY_S}},
    {{up(KEY_ESC)}, {}},  /* a release of a key never seen down */
  };
  for (const auto &c : cases) {
    for (int e : c.events) keyboard_lowlevel_callback(e);
    EXPECT_EQ(take_all(), c.taken) << c.events.size() << " events";
  }
  /* more presses than the queue holds: the first 64 are kept */
  for (int k = 0; k < 100; k++) {
    keyboard_lowlevel_callback(KEY_LEFT);
    keyboard_lowlevel_callback(up(KEY_LEFT));
  }
  EXPECT_EQ(take_all().size(), 64u);
}

TEST(Keys, HeldOnlyOnceItsPressIsTaken) {
  shell_keys_watch();
  take_all();
  keyboard_lowlevel_callback(KEY_PGDN);
  EXPECT_FALSE(shell_keys_held(KEY_PGDN)) << "its press still waits";
  EXPECT_EQ(shell_keys_next(), KEY_PGDN);
  EXPECT_TRUE(shell_keys_held(KEY_PGDN));
  keyboard_lowlevel_callback(KEY_PGDN);  /* the repeat */
  EXPECT_TRUE(shell_keys_held(KEY_PGDN));
  EXPECT_EQ(shell_keys_next(), 0);
  keyboard_lowlevel_callback(up(KEY_PGDN));
  EXPECT_FALSE(shell_keys_held(KEY_PGDN));
  EXPECT_FALSE(shell_keys_held(0));
}

}  // namespace
