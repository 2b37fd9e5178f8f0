/*
** kav_render --info --json: layer names as words, and the 256 palette
** entries with the file's own 8-bit colours and their layer; names that
** are not UTF-8.
*/
#ifndef _WIN32
#include <iconv.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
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
  size_t pal_at = test_le32(file, 16);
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

#ifndef _WIN32  /* file names that are no UTF-8 are Unix's alone */
namespace {

/* Valid UTF-8, as iconv reads it: the oracle beside the program's own check. */
bool iconv_valid(const std::string &text) {
  iconv_t cd = iconv_open("UTF-8", "UTF-8");
  std::string in = text;
  std::vector<char> out(text.size() * 4 + 16);
  char *ip = &in[0], *op = out.data();
  size_t il = in.size(), ol = out.size();
  bool ok = iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && il == 0;
  iconv_close(cd);
  return ok;
}

struct NAME_ROW_S {
  const char *name;  /* the file's name, bytes */
  const char *file;  /* "file" as read back */
  const char *hex;   /* "file_hex", or null when there is none */
};

/* Names of every kind of bad byte; the report and the array both parse,
   with U+FFFD for each bad byte and the exact bytes in "file_hex". */
TEST(RenderInfo, JsonNamesThatAreNotUtf8) {
  const NAME_ROW_S rows[] = {
    {"plain.bam", "plain.bam", nullptr},
    {"h\xc3\xa9ros\xe2\x82\xac.bam", "h\xc3\xa9ros\xe2\x82\xac.bam", nullptr},
    {"\xff\xfe.bam", "\xef\xbf\xbd\xef\xbf\xbd.bam", "fffe2e62616d"},
    {"a\xc0\xaf.bam", "a\xef\xbf\xbd\xef\xbf\xbd.bam", "61c0af2e62616d"},        /* overlong */
    {"\xed\xa0\x80.bam", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.bam", "eda0802e62616d"},  /* surrogate */
    {"\xe2\x82.bam", "\xef\xbf\xbd\xef\xbf\xbd.bam", "e2822e62616d"},           /* cut short */
    {"\xf4\x90\x80\x80.bam", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.bam",
     "f49080802e62616d"},                                                      /* past U+10FFFF */
  };
  std::string dir = "/tmp/kav_info_names_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  std::vector<std::string> all;
  for (const NAME_ROW_S &row : rows) {
    SCOPED_TRACE(row.hex ? row.hex : row.name);
    std::string path = dir + "/" + row.name;
    write_bytes(path, read_bytes(SAMPLE_PATH));
    all.push_back(row.name);
    RUN_RESULT_S r = render({row.name, "--info", "--json"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(iconv_valid(r.out));
    bool ok;
    JSON_S j = json_parse(r.out, &ok);
    ASSERT_TRUE(ok) << r.out;
    EXPECT_EQ(j["file"].text, row.file);
    EXPECT_EQ(j.fields.count("file_hex"), row.hex ? 1u : 0u);
    if (row.hex) {
      EXPECT_EQ(j["file_hex"].text, row.hex);
    }
  }
  all.push_back("--info");
  all.push_back("--json");
  RUN_RESULT_S r = render(all, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(iconv_valid(r.out));
  bool ok;
  JSON_S j = json_parse(r.out, &ok);
  ASSERT_TRUE(ok) << r.out;
  ASSERT_EQ(j.items.size(), all.size() - 2);
  for (size_t i = 0; i < j.items.size(); i++) EXPECT_EQ(j[(int)i]["file"].text, rows[i].file);
  test_remove_tree(dir);
}

}  // namespace
#endif
