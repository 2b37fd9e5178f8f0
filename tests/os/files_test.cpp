/*
** Files read whole and folders: only a regular file is read, and nothing
** that is not one (a FIFO with no writer, a device, a folder) can hold the
** reader; folders are listed and made as asked.
*/
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>
#include <algorithm>
#include <gtest/gtest.h>
#include "os/os.h"
#include "support/headless.h"

namespace {

// Each row gives a name, the largest size allowed, the expected failure code and size, and in `on`
// the systems it runs on. A reader that opened the FIFO in the ordinary way would hang the test
// rather than fail it.
TEST(ReadFile, OnlyRegularFilesEachRefusalItsReason) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/five", {1, 2, 3, 4, 5});
  write_bytes(dir + "/empty", {});
  if (TEST_UNIX) {
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    // The target is relative to the link's own folder, so it names the scratch folder's "five".
    ASSERT_EQ(symlink("five", (dir + "/link").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zero").c_str()), 0);
  }
  // The limit itself is allowed: five bytes pass with `most` at 5 and are refused at 4.
  const struct { std::string name; int64_t most; int failure; int64_t size; int on; } cases[] = {
    {"five", 100, OS_READ_OK, 5, 2},
    {"link", 100, OS_READ_OK, 5, 1},  /* links are followed */
    {"empty", 100, OS_READ_OK, 0, 2},
    {"five", 5, OS_READ_OK, 5, 2},
    {"five", 4, OS_READ_TOO_BIG, 0, 2},
    {"missing", 100, OS_READ_OPEN, 0, 2},
    {"fifo", 100, OS_READ_NOT_REGULAR, 0, 1},  /* no writer: opening it would block */
    {"zero", 100, OS_READ_NOT_REGULAR, 0, 1},
    {"NUL", 100, OS_READ_NOT_REGULAR, 0, 0},   /* Windows' device, in every folder */
    {".", 100, OS_READ_FOLDER, 0, 2},
  };
  for (const auto &c : cases) {
    if (c.on != 2 && c.on != TEST_UNIX) continue;  /* 1: Unix only, 0: Windows only */
    SCOPED_TRACE(c.name);
    // Left unset on purpose of the checks below: the call has to fill in failure, size and data on
    // a refusal too.
    OS_BYTES_S got;
    int r = os_read_file((dir + "/" + c.name).c_str(), c.most, &got);
    EXPECT_EQ(r, c.failure == OS_READ_OK ? 0 : -1);
    EXPECT_EQ(got.failure, c.failure);
    EXPECT_EQ(got.size, c.size);
    if (c.failure == OS_READ_OK) {
      ASSERT_NE(got.data, nullptr);  /* an empty file too has a buffer */
      std::vector<uint8_t> want = c.size ? std::vector<uint8_t>{1, 2, 3, 4, 5} : std::vector<uint8_t>{};
      EXPECT_EQ(std::vector<uint8_t>(got.data, got.data + got.size), want);
    } else {
      EXPECT_EQ(got.data, nullptr);
    }
    // A file over the limit still reports its real length, 5, while size stays 0 because nothing
    // was read.
    if (c.failure == OS_READ_TOO_BIG) {
      EXPECT_EQ(got.length, 5);
    }
    // After a refusal data is null, which free() accepts.
    free(got.data);
  }
}

TEST(ReadFile, TheStartOfAFileAsMuchAsThereIs) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/five", {1, 2, 3, 4, 5});
  /* what is no regular file: a FIFO, or where there are none a device */
  std::string fifo = TEST_UNIX ? dir + "/fifo" : dir + "/NUL";
  if (TEST_UNIX) {
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  }
  unsigned char buf[8] = {0};
  int failure = -1;
  // Asking for less than the file holds is no error here, unlike the limit of os_read_file: the
  // first 3 bytes arrive, so buf[2] is 3.
  EXPECT_EQ(os_read_start((dir + "/five").c_str(), buf, 3, &failure), 3);
  EXPECT_EQ(failure, OS_READ_OK);
  EXPECT_EQ(buf[2], 3);
  // A buffer larger than the file gives a short count, 5 of 8, and not a failure.
  EXPECT_EQ(os_read_start((dir + "/five").c_str(), buf, sizeof buf, &failure), 5);
  EXPECT_EQ(os_read_start(fifo.c_str(), buf, sizeof buf, &failure), -1);
  EXPECT_EQ(failure, OS_READ_NOT_REGULAR);
  EXPECT_EQ(os_read_start((dir + "/gone").c_str(), buf, sizeof buf, &failure), -1);
  EXPECT_EQ(failure, OS_READ_OPEN);
}

TEST(Folders, ListedWithWhatIsAFolder) {
  std::string dir = scratch_dir();
  write_bytes(dir + "/a", {1});
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  std::vector<std::string> want = {"a", "sub/"};
  if (TEST_UNIX) {
    ASSERT_EQ(symlink("sub", (dir + "/link").c_str()), 0);
    // Put between "a" and "sub/" to keep the list in order, since it is compared with the sorted
    // names.
    want.insert(want.begin() + 1, "link");  /* a link is no folder */
  }
  std::vector<OS_ENTRY_S> entries;
  ASSERT_EQ(os_list_folder(dir, &entries), 0);
  std::vector<std::string> seen;
  for (const OS_ENTRY_S &e : entries) seen.push_back(e.name + (e.is_folder ? "/" : ""));
  // A folder's entries come in no promised order, so they are sorted before comparing. Equality
  // also shows that "." and ".." are left out.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, want);
  // The vector still holds the first listing, so this shows that a failed call empties it.
  EXPECT_EQ(os_list_folder(dir + "/missing", &entries), -1);
  EXPECT_TRUE(entries.empty());
}

TEST(Folders, MadeWithTheirParents) {
  std::string dir = scratch_dir();
  EXPECT_EQ(os_make_folders(dir + "/a/b/c/"), 0);
  struct stat st;
  EXPECT_EQ(stat((dir + "/a/b/c").c_str(), &st), 0);
  EXPECT_EQ(os_make_folders(dir + "/a/b"), 0);  /* already there */
  write_bytes(dir + "/file", {1});
  errno = 0;
  // A file cannot serve as a parent, nor, in the next call, as the folder asked for: being there
  // already counts as success only for a folder.
  EXPECT_EQ(os_make_folders(dir + "/file/x"), -1);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(os_make_folders(dir + "/file"), -1);
  EXPECT_EQ(errno, ENOTDIR);
}

// The middle argument of os_file_id says whether a link is followed: 0 describes the link itself,
// 1 the file it leads to. So `l` differs from `a`, while `followed` is the same file as `a`.
TEST(FileIds, LinksFollowedOrNot) {
  UNIX_ONLY("no symbolic links under Wine");
  std::string dir = scratch_dir();
  write_bytes(dir + "/a", {1});
  ASSERT_EQ(symlink("a", (dir + "/l").c_str()), 0);
  OS_FILE_ID_S a, l, followed;
  ASSERT_EQ(os_file_id((dir + "/a").c_str(), 0, &a), 0);
  ASSERT_EQ(os_file_id((dir + "/l").c_str(), 0, &l), 0);
  ASSERT_EQ(os_file_id((dir + "/l").c_str(), 1, &followed), 0);
  EXPECT_EQ(a.kind, OS_REGULAR);
  EXPECT_EQ(l.kind, OS_LINK);
  EXPECT_FALSE(os_same_file(&a, &l));
  EXPECT_TRUE(os_same_file(&a, &followed));
  // `a` held a regular file until now, so the check shows that a failed call resets the kind to
  // OS_NONE.
  EXPECT_EQ(os_file_id((dir + "/none").c_str(), 1, &a), -1);
  EXPECT_EQ(a.kind, OS_NONE);
}

}  // namespace
