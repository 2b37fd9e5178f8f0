/*
** Which navigation key acts: the choice from the press and the keys held,
** then whole sessions of key-downs and key-ups on a fake clock of retraces,
** with the loop's waits and the real press queue (keys.cpp) between them.
*/
#include <algorithm>
#include <gtest/gtest.h>
#include "shell/shell.h"

namespace {

const SHELL_KEY_ACT_S NONE = {0, 0, 0};

SHELL_KEY_ACT_S choice(int press, const std::vector<int> &held_keys) {
  unsigned char held[KEY_MAX] = {};
  for (int k : held_keys) held[k] = 1;
  return shell_key_choice(press, held);
}

std::string text(const SHELL_KEY_ACT_S &a) {
  return "key " + std::to_string(a.key) + " wait " + std::to_string(a.wait_ms) + " ms" +
         (a.until_up ? " until up" : "");
}

/* The six keys that repeat while held, first to last in the chain. */
const int repeating[] = {KEY_LEFT, KEY_RIGHT, KEY_PGDN, KEY_PGUP, KEY_END, KEY_HOME};

TEST(KeyChoice, PressFirstThenTheFirstKeyHeldThatRepeats) {
  const SHELL_KEY_ACT_S up = {KEY_UP, 0, -1}, down = {KEY_DOWN, 0, -1}, p = {KEY_P, 0, -1};
  const SHELL_KEY_ACT_S left = {KEY_LEFT, 100, 0}, right = {KEY_RIGHT, 100, 0};
  const SHELL_KEY_ACT_S pgdn = {KEY_PGDN, 40, 0}, pgup = {KEY_PGUP, 40, 0};
  const SHELL_KEY_ACT_S end = {KEY_END, 200, 0}, home = {KEY_HOME, 200, 0};
  const struct { int press; std::vector<int> held; SHELL_KEY_ACT_S want; } cases[] = {
    {0, {}, NONE},
    /* each key pressed alone, its press taken; held or let go already */
    {KEY_UP, {}, up}, {KEY_DOWN, {KEY_DOWN}, down}, {KEY_P, {}, p},
    {KEY_LEFT, {}, left}, {KEY_RIGHT, {KEY_RIGHT}, right}, {KEY_PGDN, {}, pgdn},
    {KEY_PGUP, {}, pgup}, {KEY_END, {}, end}, {KEY_HOME, {KEY_HOME}, home},
    /* held, no press: those that repeat act again, the others acted once */
    {0, {KEY_LEFT}, left}, {0, {KEY_RIGHT}, right}, {0, {KEY_PGDN}, pgdn},
    {0, {KEY_PGUP}, pgup}, {0, {KEY_END}, end}, {0, {KEY_HOME}, home},
    {0, {KEY_UP}, NONE}, {0, {KEY_DOWN}, NONE}, {0, {KEY_P}, NONE},
    {0, {KEY_UP, KEY_DOWN, KEY_P, KEY_HOME}, home},
    /* the press beats every key held, the first of the chain too */
    {KEY_HOME, {KEY_LEFT, KEY_RIGHT, KEY_PGDN}, home},
    {KEY_P, {KEY_LEFT, KEY_END}, p},
    {KEY_DOWN, {KEY_UP, KEY_LEFT}, down},
    /* a press of a key out of the chain leaves the keys held to act */
    {KEY_SPACE, {}, NONE}, {KEY_S, {KEY_PGUP}, pgup}, {KEY_F1, {KEY_END, KEY_HOME}, end},
    {0, {KEY_S, KEY_F2, KEY_SPACE, KEY_ESC}, NONE},
  };
  for (const auto &c : cases) {
    SHELL_KEY_ACT_S got = choice(c.press, c.held);
    EXPECT_EQ(text(got), text(c.want)) << "press " << c.press << ", " << c.held.size() << " held";
  }
}

TEST(KeyChoice, EveryPairHeldTheOneFirstInTheChainActs) {
  for (int i = 0; i < 6; i++)
    for (int j = i + 1; j < 6; j++) {
      EXPECT_EQ(choice(0, {repeating[i], repeating[j]}).key, repeating[i])
          << repeating[i] << " and " << repeating[j];
      EXPECT_EQ(choice(0, {repeating[j], repeating[i]}).key, repeating[i]);
    }
}

TEST(KeyChoice, WaitsInWholeRetraces) {
  /* 70 a second: one is 14.29 ms */
  const struct { int ms, retraces; } cases[] = {
    {0, 0}, {1, 1}, {14, 1}, {15, 2}, {28, 2}, {29, 3}, {40, 3}, {42, 3}, {43, 4},
    {100, 7}, {101, 8}, {199, 14}, {200, 14}, {201, 15},
  };
  for (const auto &c : cases) EXPECT_EQ(shell_retraces_for(c.ms), c.retraces) << c.ms << " ms";
}

/* Before the timer's first tick the clock names the retraces: steps of
   1/70 s from the timer's start, 14.29, 28.57, 42.86 ms ..., the wait always
   ending on the step after the moment, never more than one step away. */
TEST(KeyChoice, BeforeTheFirstTickTheClockNamesTheRetrace) {
  const struct { int64_t since_ms; int wait_ms; } cases[] = {
    {-5, 15}, {0, 15}, {1, 14}, {14, 1}, {15, 14}, {28, 1}, {29, 14}, {42, 1}, {43, 15},
    {999, 1}, {1000, 15}, {70000, 15},
  };
  for (const auto &c : cases)
    EXPECT_EQ(shell_retrace_step_ms(c.since_ms), c.wait_ms) << c.since_ms << " ms after the start";
}

/* ---- sessions on a fake clock */

/* A key as the loop's keyboard sees it: down from down_ms, up from up_ms. */
struct HOLD_S {
  int code, down_ms, up_ms;
};

struct STEP_S {  /* a key acted at the end of retrace `at` */
  int key, at;
  bool operator==(const STEP_S &o) const { return key == o.key && at == o.at; }
};

std::ostream &operator<<(std::ostream &os, const STEP_S &s) {
  return os << "{key " << s.key << " at " << s.at << "}";
}

/* The loop's navigation on a clock counted in 70ths of a millisecond, so
   that a retrace is 1000 of them: each iteration takes one press, lets the
   chosen key wait (its whole retraces, or until it is up, looking once a
   retrace) and act, and the screen waits one retrace more. The keyboard's
   events reach keys.cpp's callback at their times. */
std::vector<STEP_S> session(const std::vector<HOLD_S> &holds, int retraces) {
  struct EVENT_S { int at, scancode; };
  std::vector<EVENT_S> events;
  for (const HOLD_S &h : holds) {
    events.push_back({h.down_ms * 70, h.code});
    events.push_back({h.up_ms * 70, h.code | 0x80});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const EVENT_S &a, const EVENT_S &b) { return a.at < b.at; });
  size_t fed = 0;
  int down[KEY_MAX] = {};
  auto feed = [&](int now) {
    for (; fed < events.size() && events[fed].at <= now; fed++) {
      keyboard_lowlevel_callback(events[fed].scancode);
      down[events[fed].scancode & 0x7f] = !(events[fed].scancode & 0x80);
    }
  };
  shell_keys_watch();
  while (shell_keys_next() != 0) continue;
  std::vector<STEP_S> steps;
  for (int now = 0; now <= retraces * 1000; now += 1000) {
    feed(now);
    int press = shell_keys_next();
    unsigned char held[KEY_MAX];
    shell_keys_held_all(held);
    SHELL_KEY_ACT_S act = shell_key_choice(press, held);
    if (act.until_up) {
      while (down[act.key]) feed(now += 1000);
    } else {
      now += 1000 * shell_retraces_for(act.wait_ms);
    }
    if (act.key) steps.push_back({act.key, now / 1000});
  }
  feed(1 << 30);
  while (shell_keys_next() != 0) continue;
  return steps;
}

std::vector<STEP_S> each(int key, const std::vector<int> &at) {
  std::vector<STEP_S> steps;
  for (int a : at) steps.push_back({key, a});
  return steps;
}

TEST(KeyChoice, SessionsOfPressesAndHolds) {
  const struct { const char *what; std::vector<HOLD_S> holds; std::vector<STEP_S> steps; } cases[] = {
    /* held: a step after each wait, the screen's retrace between */
    {"Left held 350 ms", {{KEY_LEFT, 0, 350}}, each(KEY_LEFT, {7, 15, 23, 31})},
    {"Right held 350 ms", {{KEY_RIGHT, 0, 350}}, each(KEY_RIGHT, {7, 15, 23, 31})},
    {"Page Down held 200 ms", {{KEY_PGDN, 0, 200}}, each(KEY_PGDN, {3, 7, 11, 15})},
    {"Page Up held 200 ms", {{KEY_PGUP, 0, 200}}, each(KEY_PGUP, {3, 7, 11, 15})},
    {"End held 450 ms", {{KEY_END, 0, 450}}, each(KEY_END, {14, 29, 44})},
    {"Home held 450 ms", {{KEY_HOME, 0, 450}}, each(KEY_HOME, {14, 29, 44})},
    /* once a press, when it is up */
    {"Up held 310 ms", {{KEY_UP, 0, 310}}, each(KEY_UP, {22})},
    {"Down held 310 ms", {{KEY_DOWN, 0, 310}}, each(KEY_DOWN, {22})},
    {"P held 310 ms", {{KEY_P, 0, 310}}, each(KEY_P, {22})},
    /* presses shorter than an iteration: each acts once, in order */
    {"Right from 3 to 8 ms", {{KEY_RIGHT, 3, 8}}, each(KEY_RIGHT, {8})},
    {"Right twice within a retrace", {{KEY_RIGHT, 2, 4}, {KEY_RIGHT, 6, 8}}, each(KEY_RIGHT, {8, 16})},
    {"End, then Page Up, within a retrace", {{KEY_END, 2, 4}, {KEY_PGUP, 6, 8}},
     {{KEY_END, 15}, {KEY_PGUP, 19}}},
    {"Up from 3 to 8 ms", {{KEY_UP, 3, 8}}, each(KEY_UP, {1})},
    /* a key-up seen late: one step more, as for a longer hold */
    {"Right up at 20 ms", {{KEY_RIGHT, 0, 20}}, each(KEY_RIGHT, {7})},
    {"Right up at 20 ms seen at 120", {{KEY_RIGHT, 0, 120}}, each(KEY_RIGHT, {7, 15})},
    {"Page Down up at 20 ms", {{KEY_PGDN, 0, 20}}, each(KEY_PGDN, {3})},
    {"Page Down up at 20 ms seen at 60", {{KEY_PGDN, 0, 60}}, each(KEY_PGDN, {3, 7})},
    /* Up pressed while Page Down is held: Up once it is up, then Page Down again */
    {"Up during Page Down", {{KEY_PGDN, 0, 390}, {KEY_UP, 50, 150}},
     {{KEY_PGDN, 3}, {KEY_UP, 11}, {KEY_PGDN, 15}, {KEY_PGDN, 19}, {KEY_PGDN, 23}, {KEY_PGDN, 27}}},
    /* both held: each press acts once, then the first of the chain */
    {"Right and Left held", {{KEY_RIGHT, 0, 500}, {KEY_LEFT, 5, 500}},
     {{KEY_RIGHT, 7}, {KEY_LEFT, 15}, {KEY_LEFT, 23}, {KEY_LEFT, 31}, {KEY_LEFT, 39}}},
    /* a press that waits in the queue is not held: it acts by its press alone */
    {"Right pressed behind Space", {{KEY_SPACE, 1, 3}, {KEY_RIGHT, 2, 100}},
     {{KEY_RIGHT, 9}}},
    {"End held across a press of P", {{KEY_END, 0, 500}, {KEY_P, 100, 110}},
     {{KEY_END, 14}, {KEY_P, 15}, {KEY_END, 30}, {KEY_END, 45}}},
  };
  for (const auto &c : cases) EXPECT_EQ(session(c.holds, 40), c.steps) << c.what;
}

}  // namespace
