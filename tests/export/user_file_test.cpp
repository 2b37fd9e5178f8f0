/*
** User file: what a file of each shape gives at start-up, and the 42 bytes
** written back from that state.
*/
#include <stdint.h>
#include <unistd.h>
#include "export_fixture.h"

namespace {

// Index k stands for layer k + 1. Fields are plain ints, wider than the 16-bit rows of the file,
// so a row that lost its sign on reading would show as 65535 instead of -1.
struct USER_STATE {
  int active[5];
  int row[5];
  int dir, frame, show_pivot;
};

/* Layers 1, 2 and 4 in the frames, as the usage scan leaves them. */
const USER_STATE defaults = {{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 0, 0, -1};

// Appends the low width bytes of v, lowest first. The cast to unsigned makes the shift well
// defined for negative values: -2 in 4 bytes gives FE FF FF FF, and -32768 in 2 bytes gives 00 80.
void put(BYTES &d, int v, int width) {
  for (int i = 0; i < width; i++) d.push_back((uint8_t)((unsigned)v >> (8 * i)));
}

// Builds the expected file field by field, so padding in a struct can't slip in: 5 x (4 + 2) bytes
// for the layers, then dir at 30, frame at 34 and show_pivot at 38, 42 in all. Each active is
// followed by its own row, unlike the two arrays of USER_STATE.
BYTES encode(const USER_STATE &s) {
  BYTES d;
  for (int k = 0; k < 5; k++) {
    put(d, s.active[k], 4);
    put(d, s.row[k], 2);
  }
  put(d, s.dir, 4);
  put(d, s.frame, 4);
  put(d, s.show_pivot, 4);
  return d;
}

// The copy is shortened, not the caller's bytes. A cut at 18 ends right after layer 3; one at 20
// ends in the middle of layer 4's active.
BYTES cut(BYTES d, size_t n) {
  d.resize(n);
  return d;
}

// The extra bytes are not zero, so they would be noticed if they were read into a field or written
// back.
BYTES padded(BYTES d) {
  d.insert(d.end(), 8, 0xEE);
  return d;
}

class UserFile : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    dir = scratch_dir();
    anim = dir + "/walk.bam";
    BAMW_S b = bamw_new();
    bamw_add_entry(&b, 1, 1, 0, 0, BYTES{1}, 1);
    // Only the number of frames matters to these tests, so one entry is repeated: directions 0, 1
    // and 2 have 2, 0 and 3 frames.
    bamw_add_cycle(&b, {0, 0});
    bamw_add_cycle(&b, {});        /* direction 1 has no frames */
    bamw_add_cycle(&b, {0, 0, 0});
    bam = load(b, anim);
    init_choice(&v);
    // Sets by hand what the defaults above expect: used layers start switched on, the others keep
    // 0.
    for (int k : {1, 2, 4}) v.layers[k].used = v.layers[k].active = -1;
  }
  // Takes layers 1 to 5 of the choice; layers[0] has no place in the file and is not compared.
  USER_STATE state(void) const {
    USER_STATE s;
    for (int k = 0; k < 5; k++) {
      s.active[k] = v.layers[k + 1].active;
      s.row[k] = v.layers[k + 1].row;
    }
    s.dir = v.dir;
    s.frame = v.frame;
    s.show_pivot = v.show_pivot;
    return s;
  }
  std::string dir, anim;
  BAM_ANIMATION_S *bam = nullptr;
  CHOICE_S v;
};

void expect_state(const USER_STATE &got, const USER_STATE &want) {
  for (int k = 0; k < 5; k++) {
    EXPECT_EQ(got.active[k], want.active[k]) << "layer " << k + 1;
    EXPECT_EQ(got.row[k], want.row[k]) << "layer " << k + 1;
  }
  EXPECT_EQ(got.dir, want.dir);
  EXPECT_EQ(got.frame, want.frame);
  EXPECT_EQ(got.show_pivot, want.show_pivot);
}

TEST_F(UserFile, EachFileShapeGivesItsStateAndIsWrittenBack) {
  // Differs from the defaults in most fields. Layers 1 and 4 are in use but stored as 0, so
  // reading must be able to switch a used layer off.
  const USER_STATE all = {{0, -1, 0, 0, 0}, {3, 5, 0, 9, 0}, 2, 1, 0};
  const USER_STATE later = {{0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}, 2, 2, 0};
  // The third column is what is stored, the last what must come out of it. A used layer keeps its
  // active value as stored, even 5, while an unused one gets 0 but keeps its row. Fields the file
  // doesn't reach stay at their defaults.
  const struct {
    const char *name;
    int has_file;
    BYTES file;
    USER_STATE want;
  } cases[] = {
    {"no file", 0, {}, defaults},
    {"42 bytes", 1, encode(all), all},
    {"18 bytes", 1, cut(encode(later), 18), {{0, 0, 0, -1, 0}, {1, 2, 3, 0, 0}, 0, 0, -1}},
    {"20 bytes: a field cut short keeps its value", 1, cut(encode(later), 20),
     {{0, 0, 0, -1, 0}, {1, 2, 3, 0, 0}, 0, 0, -1}},
    {"50 bytes", 1, padded(encode(all)), all},
    {"empty file", 1, {}, defaults},
    {"used layer stored 5", 1, encode({{5, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 0, 0, -1}),
     {{5, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 0, 0, -1}},
    {"unused layers stored on", 1, encode({{-1, -1, -1, -1, 7}, {0, 0, 0, 0, 0}, 0, 0, -1}),
     {{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 0, 0, -1}},
    /* a direction out of range becomes 0; the frame is then tested there */
    {"dir 7 of 3", 1, encode({{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 7, 0, -1}),
     {{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 0, 0, -1}},
    {"dir -1, frame valid in direction 0", 1, encode({{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, -1, 1, -1}),
     {{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 0, 1, -1}},
    {"dir without frames", 1, encode({{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 1, 2, -1}),
     {{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 1, 0, -1}},
    {"frame past the end", 1, encode({{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 2, 3, -1}),
     {{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 2, 0, -1}},
    {"frame -1", 1, encode({{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 2, -1, -1}),
     {{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 2, 0, -1}},
    {"last frame of last dir", 1, encode({{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 2, 2, 5}),
     {{-1, -1, 0, -1, 0}, {0, 0, 0, 0, 0}, 2, 2, 5}},
    /* rows are ranged later, with the gradient library */
    {"rows -1, 63, 70", 1, encode({{-1, -1, 0, -1, 0}, {-1, 63, 70, -32768, 32767}, 0, 0, -1}),
     {{-1, -1, 0, -1, 0}, {-1, 63, 70, -32768, 32767}, 0, 0, -1}},
  };
  std::string user = dir + "/walk_user.bin";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    init_choice(&v);
    // Set up again for each case: a short file leaves fields untouched, and they would otherwise
    // hold the values of the case before.
    for (int k : {1, 2, 4}) v.layers[k].used = v.layers[k].active = -1;
    // Each case ends by writing this file, so it must go before the next one. The result is not
    // checked, as the first case finds nothing to remove.
    unlink(user.c_str());
    if (c.has_file) write_bytes(user, c.file);
    std::string out = capture_messages([&] { read_user_file(anim.c_str(), &v, bam); });
    // Short, long, missing and out-of-range files are all taken without a message.
    EXPECT_EQ(out, "");
    expect_state(state(), c.want);
    write_user_file(anim.c_str(), &v);
    // Compared with the corrected state, not with the bytes read: the 18-byte file grows to 42,
    // the 50-byte one shrinks to 42, and a direction of 7 is stored as 0.
    EXPECT_EQ(read_bytes(user), encode(c.want));
  }
}

/* Offsets and byte order, spelt out. */
TEST_F(UserFile, FieldsAreLittleEndianAndPacked) {
  // Written out by hand and not through encode, so a mistake in encode can't hide the same mistake
  // in the reader or writer. Layers 3 and 5 are unused and hold 0, and frame 1 exists in direction
  // 2; other values could be corrected on reading, and the bytes would not come back the same.
  const BYTES file = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06,  /* layer 1: active 0x04030201, row 0x0605 */
    0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  /* layer 2: -2, -1 */
    0x00, 0x00, 0x00, 0x00, 0x07, 0x00,  /* layer 3: 0, 7 */
    0x00, 0x00, 0x00, 0x80, 0x00, 0x80,  /* layer 4: INT32_MIN, -32768 */
    0x00, 0x00, 0x00, 0x00, 0x34, 0x12,  /* layer 5: 0, 0x1234 */
    0x02, 0x00, 0x00, 0x00,              /* dir 2 */
    0x01, 0x00, 0x00, 0x00,              /* frame 1 */
    0x00, 0x00, 0x00, 0x00,              /* show_pivot 0 */
  };
  write_bytes(dir + "/walk_user.bin", file);
  read_user_file(anim.c_str(), &v, bam);
  expect_state(state(), {{0x04030201, -2, 0, INT32_MIN, 0}, {0x0605, -1, 7, -32768, 0x1234}, 2, 1, 0});
  write_user_file(anim.c_str(), &v);
  EXPECT_EQ(read_bytes(dir + "/walk_user.bin"), file);
}

// Nothing is read first and no user file exists, so the write has to create it from the start
// state alone. Layers 1, 2 and 4 and show_pivot are -1, hence their FF bytes.
TEST_F(UserFile, DefaultsWrittenAsBytes) {
  write_user_file(anim.c_str(), &v);
  BYTES want = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                0, 0, 0, 0, 0, 0,              0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                0, 0, 0, 0, 0, 0,
                0, 0, 0, 0,  0, 0, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(read_bytes(dir + "/walk_user.bin"), want);
}

}  // namespace
