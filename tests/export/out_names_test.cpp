/*
** The base name of Esc's files and the user file: only a real ".bam" or
** ".bamc" (any case) is taken off; a user file left under the name that
** dropped the last four characters whatever they were is read while the
** animation's own is missing, and the next write goes under the own name.
*/
#include <unistd.h>
#include <sys/stat.h>
#include "export_fixture.h"

namespace {

TEST(BaseName, OnlyARealBamExtensionGoes) {
  const struct { const char *arg, *base, *old; } cases[] = {
    {"walk.bam", "walk", "walk"},
    {"walk.BAM", "walk", "walk"},
    {"walk.bamc", "walk", "walk."},
    {"walk.BaMc", "walk", "walk."},
    {"y.bamc", "y", "y."},
    {"creature", "creature", "crea"},
    {"anim", "anim", ""},
    {"abc", "abc", "abc"},
    {"walkbam", "walkbam", "wal"},
    {"walk.bamx", "walk.bamx", "walk."},
    {"walk.pcx", "walk.pcx", "walk"},
    {"walk.bam.bamc", "walk.bam", "walk.bam."},
    {"walk.bamc.bam", "walk.bamc", "walk.bamc"},
    {"sprites.bam/walk", "sprites.bam/walk", "sprites.bam/"},
    {"sprites/walk.Bam", "sprites/walk", "sprites/walk"},
    {".bam", ".bam", ""},                  /* a name of its own, no extension */
    {"sprites/.bamc", "sprites/.bamc", "sprites/."},
    {"", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.arg);
    const std::string base = c.base;
    EXPECT_EQ(make_out_name(c.arg, "_user.bin"), base + "_user.bin");
    EXPECT_EQ(make_out_name(c.arg, "_screen.pcx"), base + "_screen.pcx");
    EXPECT_EQ(make_out_name(c.arg, ".pcx"), base + ".pcx");
    EXPECT_EQ(export_old_out_name(c.arg, "_user.bin"), std::string(c.old) + "_user.bin");
  }
}

BYTES user_bytes(int show_pivot, int row1) {
  BYTES d(42, 0);
  d[4] = (uint8_t)row1;
  for (int i = 0; i < 4; i++) d[38 + i] = (uint8_t)((unsigned)show_pivot >> (8 * i));
  return d;
}

class OldUserFile : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    BAMW_S b = bamw_new();
    bamw_add_entry(&b, 1, 1, 0, 0, BYTES{1}, 1);
    bamw_add_cycle(&b, {0});
    bam = load(b);
  }
  BAM_ANIMATION_S *bam = nullptr;
};

/* What start-up reads for an animation, with files under its own name and
   under the old one (a FIFO or a folder standing for neither), and what
   Esc then writes under which name. */
TEST_F(OldUserFile, ReadWhileTheOwnOneIsMissing) {
  enum { NONE, FILE_OF, FIFO, FOLDER };
  const struct {
    const char *name, *anim, *own, *old;
    int own_kind, old_kind;
    int pivot, row1;   /* what start-up takes */
    const char *line;  /* what it says, after the folder */
  } cases[] = {
    {"old only", "creature", "creature_user.bin", "crea_user.bin", NONE, FILE_OF, 0, 7, ""},
    {"own before old", "creature", "creature_user.bin", "crea_user.bin", FILE_OF, FILE_OF, 5, 3, ""},
    {"bamc, old only", "y.bamc", "y_user.bin", "y._user.bin", NONE, FILE_OF, 0, 7, ""},
    {"neither", "y.bamc", "y_user.bin", "y._user.bin", NONE, NONE, -1, 0, ""},
    {"own a folder: old not read", "y.bamc", "y_user.bin", "y._user.bin", FOLDER, FILE_OF, -1, 0,
     "y_user.bin ignored : not a regular file\n"},
    {"old a FIFO", "creature", "creature_user.bin", "crea_user.bin", NONE, FIFO, -1, 0,
     "crea_user.bin ignored : not a regular file\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.own_kind == FIFO || c.old_kind == FIFO) && !TEST_UNIX) continue;  /* no FIFOs on Windows */
    std::string dir = scratch_dir() + "/";
    std::string anim = dir + c.anim;
    write_bytes(anim, BYTES{1});
    const struct { const char *file; int kind; BYTES bytes; } made[] = {
      {c.own, c.own_kind, user_bytes(5, 3)},
      {c.old, c.old_kind, user_bytes(0, 7)},
    };
    for (const auto &m : made) {
      std::string at = dir + m.file;
      if (m.kind == FILE_OF) write_bytes(at, m.bytes);
      if (m.kind == FIFO) {
        ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
      }
      if (m.kind == FOLDER) {
        ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
      }
    }
    CHOICE_S v;
    init_choice(&v);
    std::string out = capture_messages([&] { read_user_file(anim.c_str(), &v, bam); });
    EXPECT_EQ(out, *c.line ? dir + c.line : "");
    EXPECT_EQ(v.show_pivot, c.pivot);
    EXPECT_EQ(v.layers[1].row, c.row1);
    if (c.own_kind == FOLDER) continue;
    ASSERT_EQ(write_user_file(anim.c_str(), &v), 0);
    EXPECT_EQ(read_bytes(dir + c.own), user_bytes(c.pivot, c.row1));
    /* the old file stays: another animation may read it too */
    if (c.old_kind == FILE_OF) {
      EXPECT_EQ(read_bytes(dir + c.old), user_bytes(0, 7));
    }
  }
}

}  // namespace
