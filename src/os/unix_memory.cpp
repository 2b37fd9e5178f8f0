/*
** unix_memory.cpp -- memory as the loader asks for it: a copy written once
** in huge pages, and the pages of a file's bytes it has gone past given
** back.
*/
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include "os/os.h"

/* In 2 MiB pages the copy takes one page fault where 4 KiB pages take
   512. The advice is a hint; the contents and every result stay as they
   are when the system ignores it. */
void *os_room_written_once(size_t len) {
  const size_t huge = (size_t)2 << 20;
#ifdef MADV_HUGEPAGE
  if (len >= huge) {
    void *block = NULL;
    size_t whole = (len + huge - 1) / huge * huge;
    if (posix_memalign(&block, huge, whole) != 0) return NULL;
    madvise(block, whole, MADV_HUGEPAGE);
    return block;
  }
#endif
  (void)huge;
  return calloc(len, 1);
}

void os_pages_give_back(void *at, size_t size) { madvise(at, size, MADV_DONTNEED); }
