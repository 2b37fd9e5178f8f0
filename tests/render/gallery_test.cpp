/*
** The gallery page from plain records: one card per file in their order,
** every name escaped in text and links, links relative and percent-encoded,
** a failed file's lines instead of its previews, nothing fetched or run.
*/
#include <gtest/gtest.h>
#include "render/render.h"

namespace {

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

RENDER_GALLERY_S two_cards() {
  RENDER_GALLERY_S g;
  g.title = "mods/<b>&co";
  g.files = 2;
  g.failed = 1;
  g.images = 3;
  RENDER_CARD_S ok;
  ok.file = "mods/a \"b\" <c>&'d'.bam";
  ok.status = RENDER_OK;
  ok.loaded = 1;
  ok.frames = {4, 4};
  ok.layers.push_back({"Hair", -1, 17, 42, {0x102030, 0xa0b0c0}});
  ok.layers.push_back({"Cloth 1", 0, 0, 0, {0xffffff}});
  ok.previews = {{0, "a \"b\" <c>&'d'_d000.webp", 1}, {1, "x#1?y%z_d001.webp", 1}};
  RENDER_CARD_S bad;
  bad.file = "broken.bam";
  bad.status = RENDER_FAILED;
  bad.lines = "kav_render: broken.bam: can't decode <broken.bam>\n";
  bad.previews = {{0, "never_d000.webp", 1}};
  g.cards = {ok, bad};
  return g;
}

TEST(RenderGallery, CardsNamesAndLinks) {
  RENDER_GALLERY_S g = two_cards();
  std::string page = render_gallery_page(&g);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(count_of(page, "<section class=\"card"), 2u);
  EXPECT_LT(page.find("a &quot;b&quot; &lt;c&gt;&amp;&#39;d&#39;.bam"), page.find("broken.bam"))
      << "cards in the records' order";
  EXPECT_NE(page.find("<title>mods/&lt;b&gt;&amp;co</title>"), std::string::npos);
  EXPECT_NE(page.find("2 files, 3 images written, 1 failed"), std::string::npos);
  EXPECT_NE(page.find("2 directions x 4 frames"), std::string::npos);
  EXPECT_NE(page.find("row 17, gradient 42"), std::string::npos);
  EXPECT_NE(page.find("background:#102030"), std::string::npos);
  EXPECT_NE(page.find("background:#a0b0c0"), std::string::npos);
  EXPECT_NE(page.find("<img src=\"a%20%22b%22%20%3Cc%3E%26%27d%27_d000.webp\""), std::string::npos);
  EXPECT_NE(page.find("<img src=\"x%231%3Fy%25z_d001.webp\""), std::string::npos);
  EXPECT_EQ(page.find("never_d000.webp"), std::string::npos) << "a failed file shows its lines";
  EXPECT_NE(page.find("can&#39;t decode &lt;broken.bam&gt;"), std::string::npos);
  for (const char *none : {"<script", "http:", "https:", "//", "@import", "url("})
    EXPECT_EQ(page.find(none), std::string::npos) << none;
  /* every raw name character that could end a tag or an attribute is gone */
  EXPECT_EQ(page.find("<c>"), std::string::npos);
  EXPECT_EQ(page.find("\"b\""), std::string::npos);
}

TEST(RenderGallery, Shapes) {
  const struct { std::vector<int> frames; const char *text; } cases[] = {
      {{}, "no directions"},
      {{1}, "1 direction x 1 frame"},
      {{9, 9, 9}, "3 directions x 9 frames"},
      {{0, 9, 3}, "3 directions x 0 to 9 frames"},
  };
  for (const auto &c : cases) {
    RENDER_GALLERY_S g;
    RENDER_CARD_S card;
    card.loaded = 1;
    card.status = RENDER_OK;
    card.frames = c.frames;
    g.cards = {card};
    EXPECT_NE(render_gallery_page(&g).find(std::string(">") + c.text + "<"), std::string::npos)
        << c.text;
  }
}

TEST(RenderGallery, EscapeTable) {
  const struct { const char *in, *out; } cases[] = {
      {"plain", "plain"}, {"a&b", "a&amp;b"}, {"<>", "&lt;&gt;"}, {"\"'", "&quot;&#39;"},
      {"&amp;", "&amp;amp;"}, {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}};
  for (const auto &c : cases) EXPECT_EQ(render_html_escape(c.in), c.out) << c.in;
}

}  // namespace
