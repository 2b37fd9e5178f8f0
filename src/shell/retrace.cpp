/*
** retrace.cpp -- the loop's pace: a timer of the program's own at the
** retrace rate, 70 a second, that the loop sleeps on between screens.
** Allegro's own retrace count moves only at its timer thread's coarse
** pace when no timer of the program's is installed. That thread first looks
** at its timers 27.5 ms after it starts, whatever they ask: until the
** timer's first tick, the retraces are the clock's steps of 1/70 s from the
** timer's start, so that the first screen waits for no more than one.
*/
#include <errno.h>
#include <semaphore.h>
#include <allegro.h>
#include "shell/shell.h"

enum { RETRACE_HZ = 70 };

static volatile int retraces = 0;  /* counted on Allegro's timer thread */
static sem_t retrace_sem;
static int retrace_on = 0;
static int sem_ready = 0;
static int64_t started_ms;    /* when the timer was last started */
static int retraces_at_start;

static void retrace_tick(void) {
  retraces++;
  sem_post(&retrace_sem);
}
END_OF_STATIC_FUNCTION(retrace_tick)

int shell_retrace_start(void) {
  if (retrace_on) return 0;
  if (!sem_ready) {
    if (sem_init(&retrace_sem, 0, 0) != 0) return -1;
    LOCK_VARIABLE(retraces);
    LOCK_FUNCTION(retrace_tick);
    sem_ready = -1;
  }
  if (install_int_ex(retrace_tick, BPS_TO_TIMER(RETRACE_HZ)) != 0) return -1;
  started_ms = play_clock_ms();
  retraces_at_start = retraces;
  retrace_on = -1;
  return 0;
}

int shell_retrace_stop(void) {
  if (!retrace_on) return 0;
  remove_int(retrace_tick);
  retrace_on = 0;
  return -1;
}

int shell_retrace_step_ms(int64_t since_start_ms) {
  if (since_start_ms < 0) since_start_ms = 0;
  int64_t next = since_start_ms * RETRACE_HZ / 1000 + 1;
  return (int)((next * 1000 + RETRACE_HZ - 1) / RETRACE_HZ - since_start_ms);
}

void shell_wait_retrace(void) {
  if (!retrace_on) {
    vsync();
    return;
  }
  if (retraces == retraces_at_start) {
    rest((unsigned)shell_retrace_step_ms(play_clock_ms() - started_ms));
    return;
  }
  int seen = retraces;
  /* a post from before `seen` only costs one more look */
  while (retraces == seen)
    if (sem_wait(&retrace_sem) != 0 && errno != EINTR) return;
}

int shell_retraces_for(int ms) { return (ms * RETRACE_HZ + 999) / 1000; }

void shell_pause(int ms) {
  if (!retrace_on) {
    rest(ms);
    return;
  }
  for (int n = shell_retraces_for(ms); n > 0; n--) shell_wait_retrace();
}
