/*
** kav_render as a user runs it: no display, images read back pixel by pixel.
*/
#include <string.h>
#include <allegro.h>
#include <png.h>
#include <gtest/gtest.h>
#include "bam/bam.h"
#include "bam_write.h"
#include "support/headless.h"
#include "support/json.h"
#include "support/process.h"
#include "render_support.h"

namespace {

// Runs the kav_render program with a list of arguments and checks its exit status, its two output
// streams and the files it leaves in a scratch folder. Expected pixels come from a second source:
// the same image written as PCX, the gradient library, or the BAM decoded in the test itself. The
// numbers in the checks belong to the sample animation, 4 directions of 8 frames in a box of 32 x
// 56, so another sample would need new ones.
const char *SAMPLE = KAV_SOURCE "/samples/sample.bam";

// Inside this namespace the name hides the helper with the same signature in render_support.h, so
// the tests below call this one. A call from outside the namespace would find both and be
// ambiguous.
RUN_RESULT_S render(const std::vector<std::string> &args, const std::string &cwd = test_cwd()) {
  return run_program(KAV_RENDER, args, cwd);
}

// Each case is one run that must fail with the given status, a message containing `err`, and
// nothing on standard output. Status 2 is for a command line refused as such, 1 for a fault that
// shows only once files are used: --dir -1 gives 2, but --dir 4 gives 1 because the sample has to
// be read to know it ends at direction 3.
TEST(Render, BadUsageAndBadFiles) {
  std::string dir = scratch_dir();
  // One byte short of the 24-byte header.
  write_bytes(dir + "/bad.bam", BYTES(23, 7));
  BYTES v2 = read_bytes(SAMPLE_PATH);
  // Only the signature and version change; the rest stays the valid sample, so the refusal must
  // come from these 8 bytes.
  memcpy(v2.data(), "BAM V2  ", 8);
  write_bytes(dir + "/v2.bam", v2);
  // The centres 32767 and -32768 put the dots 65535 pixels apart on each axis, hence 65536 a side.
  // Two frames and the pivot image make 3 x 65536 x 65536 = 12884901888 pixels. The case with
  // --max-pixels 20000000000 lifts that limit out of the way to reach the picture size check
  // behind it.
  BAMW_S far = bamw_new();  /* two dots whose box is 65536 x 65536 */
  bamw_add_entry(&far, 1, 1, 32767, 32767, BYTES{1}, 1);
  bamw_add_entry(&far, 1, 1, -32768, -32768, BYTES{2}, 1);
  bamw_add_cycle(&far, {0, 1});
  write_bytes(dir + "/far.bam", bamw_build(far));
  struct Case { std::vector<std::string> args; int status; const char *err; } cases[] = {
    {{}, 2, "no animation file given"},
    {{SAMPLE, SAMPLE}, 2, "would write the same names"},
    {{SAMPLE, "--bogus"}, 2, "unknown option"},
    {{SAMPLE, "--layer"}, 2, "wants a value"},
    {{SAMPLE, "--layer", "6=1"}, 2, "no layer N"},
    {{SAMPLE, "--layer", "1"}, 2, "N=ROW"},
    {{SAMPLE, "--layer", "1=x"}, 2, "no gradient row"},
    {{SAMPLE, "--layer", "1=79"}, 2, "rows 0 to 78"},
    {{SAMPLE, "--off", "0"}, 2, "no layer N"},
    {{SAMPLE, "--format", "jpeg"}, 2, "png, pcx, gif, webp or bam"},
    {{SAMPLE, "--format", "webp", "--sheet"}, 2, "--sheet doesn't go with --format webp"},
    {{SAMPLE, "--format", "webp", "--frame", "0"}, 2, "(a WebP is a direction)"},
    {{SAMPLE, "--fps", "10"}, 2, "--fps goes with --format gif or webp"},
    {{SAMPLE, "--shadow", "half"}, 2, "--shadow is opaque or translucent: half"},
    {{SAMPLE, "--shadow", "translucent", "--format", "gif"}, 2,
     "--shadow translucent doesn't go with --format gif: a GIF pixel is either opaque or clear"},
    {{SAMPLE, "--shadow", "translucent", "--format", "pcx"}, 2,
     "--shadow translucent doesn't go with --format pcx: a PCX has no transparency"},
    {{SAMPLE, "--shadow", "translucent", "--format", "bam", "--out", dir}, 2,
     "doesn't go with --format bam: the game draws the shadow of a BAM itself"},
    {{SAMPLE, "--gallery"}, 2, "--gallery wants --out DIR"},
    {{SAMPLE, "--gallery", "--info"}, 2, "--gallery doesn't go with --info"},
    {{SAMPLE, "--gallery", "--format", "bam", "--out", dir}, 2, "--gallery doesn't go with --format bam"},
    {{SAMPLE, "--scale", "9"}, 2, "1 to 8"},
    {{SAMPLE, "--scale", "0"}, 2, "1 to 8"},
    {{SAMPLE, "--swatches", "6"}, 2, "no layer N"},
    {{SAMPLE, "--sheet", "--swatches", "1"}, 2, "don't go together"},
    {{SAMPLE, "--json"}, 2, "--json goes with --info"},
    {{SAMPLE, "--dir", "4", "--out", dir}, 1, "no direction 4"},
    {{SAMPLE, "--dir", "-1"}, 2, "no direction"},
    {{SAMPLE, "--frame", "8", "--out", dir}, 1, "no frame 8"},
    {{dir + "/missing.bam"}, 1, "can't read"},
    {{dir + "/bad.bam"}, 1, "shorter than its 24-byte header"},
    {{dir + "/v2.bam", "--out", dir}, 1, "a BAM V2 file, whose frames are true-colour textures"},
    {{dir + "/v2.bam", "--info"}, 1, "a BAM V2 file, whose frames are true-colour textures"},
    {{SAMPLE, "--gradients", dir}, 1, "no gradient library"},
    {{SAMPLE, "--out", dir + "/bad.bam/x"}, 1, "can't write"},
    {{dir + "/far.bam", "--out", dir, "--max-pixels", "20000000000"}, 1, "too big for a picture"},
    {{dir + "/far.bam", "--out", dir}, 1, "the animation's box is 65536 x 65536 pixels: its 3 images "
     "come to 12884901888 pixels, over the limit of 268435456 (--max-pixels raises it)"},
    {{SAMPLE, "--max-pixels", "0"}, 2, "--max-pixels is a count of pixels above 0"},
    {{SAMPLE, "--max-pixels", "1e9"}, 2, "--max-pixels is a count of pixels above 0"},
  };
  for (const Case &c : cases) {
    RUN_RESULT_S r = render(c.args);
    // The last argument names the case in a failure message, as it is usually the one that
    // differs.
    std::string line = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(r.status, c.status) << line << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << line << ": " << r.err;
    EXPECT_EQ(r.out, "") << line;
  }
  RUN_RESULT_S help = render({"--help"});
  EXPECT_EQ(help.status, 0);
  // Position 0: the usage text must open the output, not just occur in it.
  EXPECT_EQ(help.out.find("usage: kav_render [options] PATH..."), 0u);
  EXPECT_EQ(help.err, "");
}

/* PNG frames are the PCX frames: same indexes through the same palette, the
   transparent index see-through. */
TEST(Render, PngMatchesPcxPixelForPixel) {
  std::string dir = scratch_dir();
  std::vector<std::string> rows = {"--layer", "1=17", "--layer", "3=56", "--off", "4"};
  // pcx_args starts as a copy of png_args, so index 2 is the value of --out and is replaced below.
  // The layer options go on last and alike, leaving folder and format as the only differences
  // between the runs.
  std::vector<std::string> png_args = {SAMPLE, "--out", dir + "/png"}, pcx_args = png_args;
  pcx_args[2] = dir + "/pcx";
  pcx_args.push_back("--format");
  pcx_args.push_back("pcx");
  png_args.insert(png_args.end(), rows.begin(), rows.end());
  pcx_args.insert(pcx_args.end(), rows.begin(), rows.end());
  ASSERT_EQ(render(png_args).status, 0);
  ASSERT_EQ(render(pcx_args).status, 0);
  // The first frame, the last one (direction 3, frame 7) and the pivot image.
  for (const char *name : {"sample_d000_f000", "sample_d003_f007", "sample_pivot"}) {
    Pcx pcx;
    load_8bit(dir + "/pcx/" + name + ".pcx", &pcx);
    PNG_S png = read_png_rgba(dir + "/png/" + name + ".png");
    ASSERT_TRUE(png.ok) << name;
    ASSERT_EQ(png.w, pcx.bmp->w);
    ASSERT_EQ(png.h, pcx.bmp->h);
    for (int y = 0; y < png.h; y++)
      for (int x = 0; x < png.w; x++) {
        int i = pcx.bmp->line[y][x];
        // Index 0 must be clear yet keep the red, green and blue of palette entry 0, since the
        // whole RGBA value is compared.
        ASSERT_EQ(png.at(x, y), rgba_of(pcx.pal[i], i == 0 ? 0 : 255)) << name << " " << x << "," << y;
      }
  }
}

// One frame at its own size is the reference for the scaled copies and for its cell in the sheet.
// The scaled runs need folders of their own because --scale doesn't change the file name; the two
// sheets have different names and can share one.
TEST(Render, ScaleAndSheet) {
  std::string dir = scratch_dir();
  ASSERT_EQ(render({SAMPLE, "--out", dir, "--format", "pcx", "--dir", "1", "--frame", "2"}).status, 0);
  for (const char *k : {"2", "3"})
    ASSERT_EQ(render({SAMPLE, "--out", dir + "/x" + k, "--format", "pcx", "--dir", "1", "--frame", "2",
                      "--scale", k}).status, 0);
  ASSERT_EQ(render({SAMPLE, "--out", dir, "--format", "pcx", "--sheet"}).status, 0);
  ASSERT_EQ(render({SAMPLE, "--out", dir, "--format", "pcx", "--sheet", "--dir", "2"}).status, 0);
  EXPECT_FALSE(file_exists(dir + "/sample_d001_f001.pcx")) << "one frame only";
  EXPECT_FALSE(file_exists(dir + "/sample_pivot.pcx"));
  Pcx one, twice, big, sheet, row;
  load_8bit(dir + "/sample_d001_f002.pcx", &one);
  load_8bit(dir + "/x2/sample_d001_f002.pcx", &twice);
  load_8bit(dir + "/x3/sample_d001_f002.pcx", &big);
  load_8bit(dir + "/sample_sheet.pcx", &sheet);
  load_8bit(dir + "/sample_d002_sheet.pcx", &row);
  int w = one.bmp->w, h = one.bmp->h;
  ASSERT_EQ(twice.bmp->w, 2 * w);
  ASSERT_EQ(twice.bmp->h, 2 * h);
  ASSERT_EQ(big.bmp->w, 3 * w);
  ASSERT_EQ(big.bmp->h, 3 * h);
  // Eight frames across and four directions down; the sheet of one direction is a single row.
  ASSERT_EQ(sheet.bmp->w, 8 * w);
  ASSERT_EQ(sheet.bmp->h, 4 * h);
  ASSERT_EQ(row.bmp->w, 8 * w);
  ASSERT_EQ(row.bmp->h, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int i = one.bmp->line[y][x];
      // Each source pixel becomes a block of k x k. The points read lie off the block's top left
      // corner, so a copy that filled only that corner would fail: source (5, 4) is read at (10,
      // 9) in the double and at (16, 14) in the triple.
      ASSERT_EQ(twice.bmp->line[2 * y + 1][2 * x], i);
      ASSERT_EQ(big.bmp->line[3 * y + 2][3 * x + 1], i);
      // Frame 2 of direction 1 is the cell in column 2, row 1, counted from 0.
      ASSERT_EQ(sheet.bmp->line[1 * h + y][2 * w + x], i) << "direction 1 is the second row";
    }
  // Three bytes only: the fourth byte of Allegro's RGB is filler.
  for (int i = 0; i < 256; i++) EXPECT_EQ(memcmp(&sheet.pal[i], &one.pal[i], 3), 0) << i;
}

/* Every cell shows the frame in its own row of the library, over its label. */
TEST(Render, SwatchesShowEveryGradientRow) {
  std::string dir = scratch_dir();
  RUN_RESULT_S r = render({SAMPLE, "--out", dir, "--swatches", "3", "--dir", "0", "--frame", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  PNG_S png = read_png_rgba(dir + "/sample_swatches_layer3.png");
  ASSERT_TRUE(png.ok);
  headless_allegro();
  BITMAP *grad = load_picture(KAV_SOURCE "/data/pal32.bmp", NULL);
  ASSERT_NE(grad, nullptr);
  /* the sample's box is 32 x 56; cells of 40 x (56 + 12) with 2-pixel gaps, ten a row */
  int rows = grad->h, cell_w = 40, cell_h = 68, gap = 2;
  // A gap precedes each cell and one more closes the row: 10 x 42 + 2 = 422. The number of rows is
  // rounded up, so 79 gradients take 8 rows and 8 x 70 + 2 = 562 pixels.
  EXPECT_EQ(png.w, 10 * (cell_w + gap) + gap);
  EXPECT_EQ(png.h, ((rows + 9) / 10) * (cell_h + gap) + gap);
  /* find a pixel of cloth 1 (entries 66..97) in frame 0 of direction 0 */
  int32_t size;
  unsigned char *buf = read_file_in_mem(SAMPLE, &size);
  BAM_ANIMATION_S *bam = decode_bam(buf, size);
  ASSERT_NE(bam, nullptr);
  // Picture 0 is paired with the offsets of direction 0, frame 0 below, which holds as long as
  // that frame shows entry 0.
  BITMAP *pic = bam->anim->bmp[0];
  int px = -1, py = -1, entry = 0;
  for (int y = 0; y < pic->h && px < 0; y++)
    for (int x = 0; x < pic->w && px < 0; x++)
      if (pic->line[y][x] >= 66 && pic->line[y][x] <= 97) { px = x; py = y; entry = pic->line[y][x]; }
  ASSERT_GE(px, 0);
  // From picture to cell coordinates: the frame's offset is counted from the box's left edge, then
  // the 32-pixel box is centred in the 40-pixel cell, 4 pixels in. Vertically the box starts at
  // the cell's top, with the label under it.
  int cx = px + bam->anim->dirs[0].frames[0].x_off - bam->anim->x_min + (cell_w - 32) / 2;
  int cy = py + bam->anim->dirs[0].frames[0].y_off - bam->anim->y_min;
  for (int row = 0; row < rows; row++) {
    // The entry's place in its 32-colour ramp, stretched to the library's width: entry 70 is step
    // 4, which is column 4 in a library 32 wide and column 8 in one 64 wide.
    int c = getpixel(grad, (entry - 66) * grad->w / 32, row);
    // Palettes hold 6 bits a channel, so the library's 8-bit colour loses its two low bits and is
    // scaled up again before it can equal the PNG's.
    uint32_t want = (uint32_t)_rgb_scale_6[getr(c) >> 2] << 24 | _rgb_scale_6[getg(c) >> 2] << 16 |
                    _rgb_scale_6[getb(c) >> 2] << 8 | 255;
    int x0 = gap + (row % 10) * (cell_w + gap), y0 = gap + (row / 10) * (cell_h + gap);
    ASSERT_EQ(png.at(x0 + cx, y0 + cy), want) << "row " << row;
    int label = 0;  /* some white pixel of the row's number below the frame */
    for (int y = y0 + 56; y < y0 + cell_h; y++)
      for (int x = x0; x < x0 + cell_w; x++) label += png.at(x, y) == 0xffffffffu;
    EXPECT_GT(label, 0) << "row " << row;
  }
  free_bam(bam);
  free(buf);
  destroy_bitmap(grad);
}

// Checks the report against known facts of the sample, then that the packed sample reports itself
// as compressed, and last that --info without --json still gives plain text.
TEST(Render, InfoAsJson) {
  RUN_RESULT_S r = render({SAMPLE, "--info", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  bool ok;
  JSON_S j = json_parse(r.out, &ok);
  ASSERT_TRUE(ok) << r.out;
  EXPECT_FALSE(j["compressed"].truth);
  ASSERT_EQ(j["frame_entries"].items.size(), 32u);
  EXPECT_EQ(j["frame_entries"][0]["width"].num(), 32);
  EXPECT_EQ(j["frame_entries"][0]["centre_y"].num(), 54);
  EXPECT_EQ(j["frame_entries"][0]["encoding"].text, "rle");
  ASSERT_EQ(j["directions"].items.size(), 4u);
  EXPECT_EQ(j["directions"][3]["frame_count"].num(), 8);
  // The last frame of the last direction shows the last of the 32 entries.
  EXPECT_EQ(j["directions"][3]["entries"][7].num(), 31);
  EXPECT_EQ(j["box"]["x_min"].num(), -16);
  EXPECT_EQ(j["box"]["height"].num(), 56);
  EXPECT_EQ(j["transparent_index"].num(), 0);
  // Layers are numbered from 1 but listed from index 0, and each spans 32 entries with both ends
  // given, so layer 1 is 2 to 33.
  const int firsts[] = {2, 34, 66, 98, 130};
  for (int t = 0; t < 5; t++) {
    const JSON_S &layer = j["palette_layers"][t];
    EXPECT_EQ(layer["layer"].num(), t + 1);
    EXPECT_EQ(layer["entries"][0][0].num(), firsts[t]);
    EXPECT_EQ(layer["entries"][0][1].num(), firsts[t] + 31);
    EXPECT_EQ(j["used_layers"][t].num(), t + 1);
  }
  EXPECT_EQ(j["palette_layers"][0]["name"].text, "Hair");

  RUN_RESULT_S packed = render({KAV_SOURCE "/samples/sample_bamc.bam", "--info", "--json"});
  JSON_S p = json_parse(packed.out, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(p["compressed"].truth);
  // The size reported is that of the unpacked data, equal to the length of the uncompressed
  // sample.
  EXPECT_EQ(p["data_size"].num(), (int)read_bytes(SAMPLE).size());

  RUN_RESULT_S text = render({SAMPLE, "--info"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("directions: 4"), std::string::npos) << text.out;
}

/* The user file gives the layers; --layer and --off come on top. */
TEST(Render, UserFileThenOptions) {
  std::string dir = scratch_dir();
  // The sample is copied so that its user file can lie beside it under the matching name,
  // walk_user.bin.
  std::string anim = dir + "/walk.bam";
  write_bytes(anim, read_bytes(SAMPLE));
  // Each of the five layers takes 6 bytes, a 32-bit switch (-1 on, 0 off) and a 16-bit gradient
  // row, so layer N starts at 6 x (N - 1). The loop below switches on layers 3 to 5 and leaves
  // their rows at 0.
  BYTES user(42, 0);
  bamw_put32(user, 0, -1);      /* hair on at row 5 */
  bamw_put16(user, 4, 5);
  bamw_put32(user, 6, 0);       /* skin off */
  for (int k = 2; k < 5; k++) bamw_put32(user, 6 * k, -1);
  bamw_put32(user, 38, -1);
  write_bytes(dir + "/walk_user.bin", user);
  ASSERT_EQ(render({anim, "--user", "--layer", "3=9", "--off", "5", "--format", "pcx",
                    "--dir", "0", "--frame", "0", "--out", dir}).status, 0);
  Pcx p;
  load_8bit(dir + "/walk_d000_f000.pcx", &p);
  BITMAP *grad = load_picture(KAV_SOURCE "/data/pal32.bmp", NULL);
  // The first entry of layers 1, 3 and 4 with the row each should end on: 5 from the file, 9 from
  // --layer in place of the file's 0, and 0 from the file untouched. Column 0 of the library is
  // the start of a ramp, hence the x of 0 below.
  struct Want { int entry, row; } wants[] = {{2, 5}, {66, 9}, {98, 0}};
  for (const Want &w : wants) {
    int c = getpixel(grad, 0, w.row);
    EXPECT_EQ(p.pal[w.entry].r, getr(c) >> 2) << w.entry;
    EXPECT_EQ(p.pal[w.entry].g, getg(c) >> 2) << w.entry;
    EXPECT_EQ(p.pal[w.entry].b, getb(c) >> 2) << w.entry;
  }
  /* skin and cloth 3 off: their own colours */
  int32_t size;
  unsigned char *buf = read_file_in_mem(anim.c_str(), &size);
  BAM_ANIMATION_S *bam = decode_bam(buf, size);
  // Entry 34 was switched off by the file and 130 by --off, against the file's own setting; both
  // must match the palette stored in the BAM.
  for (int entry : {34, 130}) EXPECT_EQ(memcmp(&p.pal[entry], &bam->pal[entry], 3), 0) << entry;
  free_bam(bam);
  free(buf);
  destroy_bitmap(grad);
}

}  // namespace
