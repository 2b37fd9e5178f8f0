/*
** win_idle.cpp -- the idle sleep on Windows: none yet. Allegro's window
** thread there waits on the window's messages by itself, and the loop
** keeps its own pace on the retrace timer. There is no X connection to
** lose either.
*/
#include "shell/shell.h"

int shell_idle_wait(const volatile int *) { return -1; }

void shell_watch_x_connection(void) {}
