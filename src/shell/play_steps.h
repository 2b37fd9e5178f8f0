/*
** play_steps.h -- playback's own steps, offered to its tests and
** benchmarks; the loop uses shell.h.
*/
#ifndef KAV_PLAY_STEPS_H
#define KAV_PLAY_STEPS_H

#include <stdint.h>
#include "shell/view.h"

/* Milliseconds until the frame changes; -1 when paused. */
int play_wait_ms(const PLAY_S *p, int64_t now_ms);

#endif
