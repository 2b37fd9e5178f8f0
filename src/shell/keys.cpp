/*
** keys.cpp -- presses however short: the keyboard's low-level callback, on
** the library's own thread, records each key that goes from up to down in
** a small queue, which the loop takes from one press an iteration. A key
** held down is recorded once; its auto-repeat is not.
*/
#include <atomic>
#include "shell/shell.h"

enum { KEYS_QUEUE = 64 };

/* One writer (the callback) and one reader (the loop): the writer alone
   moves `tail`, the reader alone `head`. */
static unsigned char queue[KEYS_QUEUE];
static std::atomic<unsigned> head(0), tail(0);

/* Down as the callback last saw it; set after the press is queued, so that
   a key seen down here has its press either queued or taken. */
static std::atomic<int> down[KEY_MAX];

static void key_changed(int scancode) {
  int code = scancode & 0x7f;
  if (code <= 0 || code >= KEY_MAX) return;
  if (scancode & 0x80) {
    down[code].store(0, std::memory_order_release);
    return;
  }
  if (down[code].load(std::memory_order_relaxed)) return;  /* the key repeats */
  unsigned t = tail.load(std::memory_order_relaxed);
  if (t - head.load(std::memory_order_acquire) < KEYS_QUEUE) {
    queue[t % KEYS_QUEUE] = (unsigned char)code;
    tail.store(t + 1, std::memory_order_release);
  }
  down[code].store(-1, std::memory_order_release);
}

void shell_keys_watch(void) {
  keyboard_lowlevel_callback = key_changed;
}

int shell_keys_next(void) {
  unsigned h = head.load(std::memory_order_relaxed);
  if (h == tail.load(std::memory_order_acquire)) return 0;
  int code = queue[h % KEYS_QUEUE];
  head.store(h + 1, std::memory_order_release);
  return code;
}

/* Non-zero while a press of `code` waits in the queue. */
static int pending(int code) {
  unsigned t = tail.load(std::memory_order_acquire);
  for (unsigned h = head.load(std::memory_order_relaxed); h != t; h++)
    if (queue[h % KEYS_QUEUE] == code) return -1;
  return 0;
}

int shell_keys_held(int code) {
  if (code <= 0 || code >= KEY_MAX) return 0;
  return down[code].load(std::memory_order_acquire) && !pending(code) ? -1 : 0;
}

void shell_keys_held_all(unsigned char held[KEY_MAX]) {
  for (int code = 0; code < KEY_MAX; code++) held[code] = shell_keys_held(code) ? 1 : 0;
}

int shell_keys_any(void) {
  if (head.load(std::memory_order_relaxed) != tail.load(std::memory_order_acquire)) return -1;
  for (int code = 1; code < KEY_MAX; code++)
    if (down[code].load(std::memory_order_acquire)) return -1;
  return 0;
}
