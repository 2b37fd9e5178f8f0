/*
** bam_give_back.cpp -- the pages of a file's bytes that decoding has gone
** past, given back to the system while the pictures are made, so that the
** bytes and the pictures are not all held at once.
*/
#include <stdint.h>
#include "bam/bam_steps.h"
#include "os/os.h"

/* Non-zero when [a, b) meets one of the kept spans. */
static int meets_kept(int64_t a, int64_t b, const BAM_SPAN_S *kept, int n) {
  for (int k = 0; k < n; k++)
    if (kept[k].from < b && a < kept[k].to) return -1;
  return 0;
}

void bam_give_back(unsigned char *data, int64_t from, int64_t to, const BAM_SPAN_S *kept, int n) {
  const int64_t page = os_page_size();
  /* whole pages only: a page shared with bytes outside [from, to), or with
     the allocator's own records around the block, stays */
  int64_t base = (int64_t)(uintptr_t)data;
  int64_t first = (base + from + page - 1) / page * page, end = (base + to) / page * page;
  int64_t run = -1;  /* start of the pages not yet given back */
  for (int64_t p = first; p <= end; p += page) {
    int keep = p == end || meets_kept(p - base, p - base + page, kept, n);
    if (!keep && run < 0) run = p;
    if (keep && run >= 0) {
      os_pages_give_back((void *)(uintptr_t)run, (size_t)(p - run));
      run = -1;
    }
  }
}
