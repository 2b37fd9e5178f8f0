/*
** key_choice.cpp -- which key of the navigation chain acts in an
** iteration and what the loop waits for first, chosen from the press taken
** and the keys held alone: no keyboard, no clock.
*/
#include "shell/shell.h"

/* The chain, first to last, with each key's wait before it acts: the
   milliseconds of a key that repeats while held, or 0 for one that acts
   once a press, when it is up. */
static const struct {
  int code, repeat_ms;
} chain[] = {
  {KEY_UP, 0},    {KEY_DOWN, 0}, {KEY_LEFT, 100}, {KEY_RIGHT, 100}, {KEY_PGDN, 40},
  {KEY_PGUP, 40}, {KEY_END, 200}, {KEY_HOME, 200}, {KEY_P, 0},
};

static SHELL_KEY_ACT_S act_of(int i) {
  SHELL_KEY_ACT_S act = {chain[i].code, chain[i].repeat_ms, chain[i].repeat_ms == 0 ? -1 : 0};
  return act;
}

SHELL_KEY_ACT_S shell_key_choice(int press, const unsigned char held[KEY_MAX]) {
  int n = (int)(sizeof chain / sizeof chain[0]);
  for (int i = 0; i < n; i++)
    if (press != 0 && chain[i].code == press) return act_of(i);
  /* a key that acts once a press has acted already when it is held */
  for (int i = 0; i < n; i++)
    if (chain[i].repeat_ms > 0 && held[chain[i].code]) return act_of(i);
  SHELL_KEY_ACT_S none = {0, 0, 0};
  return none;
}
