/*
** bam_file.cpp -- an animation file's bytes, read whole by the os layer,
** each way it can fail said in one line.
*/
#include <stdint.h>
#include "bam/bam.h"
#include "msg/msg.h"
#include "os/os.h"

// The buffer that os_read_file filled is handed on without a copy. On failure the result is null,
// *size stays 0 and one line is printed.
unsigned char *read_file_in_mem(const char *name, int32_t *size) {
  *size = 0;
  OS_BYTES_S got;
  // Passing INT32_MAX as the limit keeps the length within what the int32_t cast below can hold.
  if (os_read_file(name, INT32_MAX, &got) == 0) {
    *size = (int32_t)got.size;
    return got.data;
  }
  // This string must live until the switch ends, because shown points into its storage.
  std::string shown_name = msg_name(name);
  const char *shown = shown_name.c_str();
  switch (got.failure) {
    case OS_READ_FOLDER: kav_msg("read_file_in_mem() : %s is a directory\n", shown); break;
    case OS_READ_NOT_REGULAR: kav_msg("read_file_in_mem() : %s is not a regular file\n", shown); break;
    case OS_READ_SIZE: kav_msg("read_file_in_mem() : can't find the size of %s\n", shown); break;
    case OS_READ_TOO_BIG:
      kav_msg("read_file_in_mem() : %s is too big (%lli bytes)\n", shown, (long long)got.length);
      break;
    case OS_READ_MEMORY:
      kav_msg("read_file_in_mem() : can't allocate %li bytes for %s\n", (long)got.length, shown);
      break;
    case OS_READ_SHORT:
      kav_msg("read_file_in_mem() : read only %li of %li bytes of %s\n", (long)got.size,
              (long)got.length, shown);
      break;
    // A failure kind without a case of its own is reported as a failed open.
    default: kav_msg("read_file_in_mem() : can't open %s\n", shown); break;
  }
  return NULL;
}
