/*
** win_memory.cpp -- memory as the loader asks for it, on Windows: plain
** zeroed room (large pages need a privilege a user seldom has), and the
** pages gone past reset so that the system need not keep their bytes.
*/
#include <stdlib.h>
#include "os/win_private.h"

void *os_room_written_once(size_t len) { return calloc(len, 1); }

void os_pages_give_back(void *at, size_t size) {
  if (size > 0) VirtualAlloc(at, size, MEM_RESET, PAGE_READWRITE);
}
