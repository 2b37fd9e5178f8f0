/*
** play.cpp -- playback: the clock, not the loop's pace, names the frame.
** A slow iteration thus skips frames and a fast one shows the same frame
** again (the loop then draws nothing).
*/
#include <time.h>
#include "shell/play_steps.h"
#include "shell/shell.h"

static const int play_rates[] = {1, 2, 5, 10, 15, 20, 30, 60};
enum { PLAY_RATE_COUNT = sizeof play_rates / sizeof play_rates[0] };

void play_init(PLAY_S *p) {
  p->playing = 0;
  p->fps = PLAY_FPS_DEFAULT;
  p->anchor_ms = 0;
  p->anchor_frame = 0;
}

int64_t play_clock_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void play_anchor(PLAY_S *p, int64_t now_ms, int frame) {
  p->anchor_ms = now_ms;
  p->anchor_frame = frame > 0 ? frame : 0;
}

/* Whole frames since the anchor; a clock read before it counts none. */
static int64_t frames_since_anchor(const PLAY_S *p, int64_t now_ms) {
  int64_t elapsed = now_ms > p->anchor_ms ? now_ms - p->anchor_ms : 0;
  return elapsed * p->fps / 1000;
}

int play_frame(const PLAY_S *p, int64_t now_ms, int frame, int count) {
  if (!p->playing || count <= 0) return frame;
  return (int)((p->anchor_frame + frames_since_anchor(p, now_ms)) % count);
}

void play_toggle(PLAY_S *p, int64_t now_ms, int frame) {
  p->playing = p->playing ? 0 : -1;
  play_anchor(p, now_ms, frame);
}

int play_step_rate(PLAY_S *p, int step, int64_t now_ms, int frame) {
  int i = 0;
  while (i < PLAY_RATE_COUNT - 1 && play_rates[i] < p->fps) i++;
  i += step;
  if (i < 0) i = 0;
  if (i > PLAY_RATE_COUNT - 1) i = PLAY_RATE_COUNT - 1;
  p->fps = play_rates[i];
  play_anchor(p, now_ms, frame);  /* from the frame shown now, at the new pace */
  return p->fps;
}

int play_wait_ms(const PLAY_S *p, int64_t now_ms) {
  if (!p->playing) return -1;
  int64_t next = frames_since_anchor(p, now_ms) + 1;
  int64_t due = p->anchor_ms + (next * 1000 + p->fps - 1) / p->fps;
  return due > now_ms ? (int)(due - now_ms) : 0;
}
