/*
** win_children.cpp -- child processes of a batch, which Windows cannot
** start as os.h asks: a child there is a new run of a program, and a
** routine to run with its context in memory cannot be handed to one. Every
** start fails with ENOSYS.
*/
#include <errno.h>
#include "os/os.h"

int os_child_start(OS_CHILD_S *c, OS_STOPS_S *, OS_CHILD_F, void *, int, const int *, int) {
  c->pid = -1;
  c->result_fd = -1;
  errno = ENOSYS;
  return -1;
}

int os_child_short(int err) { return err == EMFILE || err == ENFILE || err == EAGAIN || err == ENOMEM; }

int os_child_read(OS_CHILD_S *, std::string *) { return -1; }

void os_child_signal(const OS_CHILD_S *, int) {}

int os_child_wait(OS_CHILD_S *c) {
  c->result_fd = -1;
  return 1;
}
