/*
** kav_render --info --json: layer names as words, and the 256 palette
** entries with the file's own 8-bit colours and their layer.
*/
#include "support/json.h"
#include "render_support.h"

namespace {

TEST(RenderInfo, JsonNamesAndPalette) {
  RUN_RESULT_S r = render({SAMPLE_PATH, "--info", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  bool ok;
  JSON_S j = json_parse(r.out, &ok);
  ASSERT_TRUE(ok) << r.out;
  EXPECT_EQ(j["file"].text, SAMPLE_PATH);
  const char *names[] = {"Hair", "Skin", "Cloth 1", "Cloth 2", "Cloth 3"};
  for (int t = 0; t < 5; t++) EXPECT_EQ(j["palette_layers"][t]["name"].text, names[t]);
  BYTES file = read_bytes(SAMPLE_PATH);
  size_t pal_at = file[16] | file[17] << 8 | file[18] << 16 | (size_t)file[19] << 24;
  const JSON_S &pal = j["palette"];
  ASSERT_EQ(pal.items.size(), 256u);
  for (int i = 0; i < 256; i++) {
    const uint8_t *e = &file[pal_at + 4 * i];
    int layer = i >= 2 && i < 162 ? (i - 2) / 32 + 1 : 0;  /* the sample's five ramps from 2 */
    EXPECT_EQ(pal[i]["index"].num(), i);
    EXPECT_EQ(pal[i]["r"].num(), e[2]) << i;
    EXPECT_EQ(pal[i]["g"].num(), e[1]) << i;
    EXPECT_EQ(pal[i]["b"].num(), e[0]) << i;
    EXPECT_EQ(pal[i]["layer"].num(), layer) << i;
  }
}

}  // namespace
