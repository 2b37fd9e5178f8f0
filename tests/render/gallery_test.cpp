/*
** The gallery page from plain records: the run's counts and layers at the
** top, one card per file in their order named relative to its PATH, every
** name escaped in text and links, links relative and percent-encoded, a
** failed file's lines instead of its previews, directions that show
** nothing folded into a line, a section per subfolder, nothing fetched or
** run. Then kav_render's own page opened from disk by headless Chromium
** and read by html5lib: a card per file, every preview decoded, every name
** as --info --json gives it, a screenshot kept in the scratch folder.
*/
#include <unistd.h>
#include "render_support.h"
#include "support/json.h"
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
  ok.layers.push_back({"Hair", -1, 17, 42, {0x102030, 0xa0b0c0}, 1});
  ok.layers.push_back({"Cloth 1", 0, 0, 0, {0xffffff}, 3});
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
  EXPECT_LT(page.find("<h2>a &quot;b&quot; &lt;c&gt;&amp;&#39;d&#39;.bam</h2>"),
            page.find("<h2>broken.bam</h2>")) << "cards in the records' order, by their own names";
  EXPECT_NE(page.find("<title>mods/&lt;b&gt;&amp;co</title>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"summary\">2 files, 1 failed, 2 directions, 3 images written</p>"),
            std::string::npos);
  EXPECT_NE(page.find("<p class=\"failed-list\">failed: <a href=\"#card-1\">broken.bam</a></p>"),
            std::string::npos);
  EXPECT_NE(page.find("<section class=\"card failed\" id=\"card-1\">"), std::string::npos);
  EXPECT_NE(page.find("2 directions x 4 frames"), std::string::npos);
  EXPECT_NE(page.find("row 17, gradient 42"), std::string::npos);
  EXPECT_NE(page.find("width:12px;background:linear-gradient(to right,#102030 0px 6px,"
                      "#a0b0c0 6px 12px)"), std::string::npos);
  EXPECT_NE(page.find("width:6px;background:#ffffff\""), std::string::npos);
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
      {"&amp;", "&amp;amp;"}, {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      /* the bidi embeddings, overrides and isolates, and their neighbours kept */
      {"r\xe2\x80\xae" "evil", "r&#x202E;evil"}, {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
       "&#x202A;&#x202B;&#x202C;&#x202D;"}, {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
       "&#x2066;&#x2067;&#x2068;&#x2069;"}, {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      /* bytes that are no UTF-8: U+FFFD each, so the page stays valid */
      {"cut\xe2\x80", "cut\xef\xbf\xbd\xef\xbf\xbd"}, {"caf\xe9<", "caf\xef\xbf\xbd&lt;"}};
  for (const auto &c : cases) EXPECT_EQ(render_html_escape(c.in), c.out) << c.in;
}

/* A page of the given cards. */
std::string page_of(const std::vector<RENDER_CARD_S> &cards) {
  RENDER_GALLERY_S g;
  g.files = (int)cards.size();
  g.cards = cards;
  return render_gallery_page(&g);
}

RENDER_CARD_S card_of(const std::string &file, const std::string &sub, int status = RENDER_OK) {
  RENDER_CARD_S c;
  c.file = file;
  c.sub = sub;
  c.status = status;
  return c;
}

/* A card names its file by its subfolder under its PATH and its own name,
   as messages show it (control bytes as \xHH) in valid UTF-8, escaped;
   the failed list names it the same. */
TEST(RenderGallery, CardNames) {
  const struct { std::string file, sub, shown; } cases[] = {
      {"/home/me/mods/x/walk.bam", "", "walk.bam"},
      {"mods/x/a/b/walk.bam", "a/b/", "a/b/walk.bam"},
      {"walk.bam", "", "walk.bam"},
      {"mod/", "", "mod/"},  /* a folder that failed, as given */
      {"in/a\x1b[31m.bam", "", "a\\x1b[31m.bam"},
      {"in/two\nlines.bam", "", "two\\x0alines.bam"},
      {"in/caf\xe9.bam", "", "caf\xef\xbf\xbd.bam"},
      {"in/r\xe2\x80\xae" "gpj.bam", "", "r&#x202E;gpj.bam"},
      {"in/<script>alert(1)</script>.bam", "<script>alert(1)</",
       "&lt;script&gt;alert(1)&lt;/script&gt;.bam"},
      {"in/a&b \"c\".bam", "", "a&amp;b &quot;c&quot;.bam"},
  };
  for (const auto &c : cases) {
    std::string page = page_of({card_of(c.file, c.sub, RENDER_FAILED)});
    EXPECT_NE(page.find("<h2>" + c.shown + "</h2>"), std::string::npos) << c.file << "\n" << page;
    EXPECT_NE(page.find("<a href=\"#card-0\">" + c.shown + "</a>"), std::string::npos) << c.file;
  }
}

/* The top of the page: the counts, each layer the files use with each of
   its settings and how many files have it, in the layer table's order. */
TEST(RenderGallery, RunAtTheTop) {
  RENDER_CARD_S cloth = card_of("a.bam", ""), hair = card_of("b.bam", ""),
                off = card_of("c.bam", "", RENDER_FAILED), plain = card_of("d.bam", "");
  cloth.frames = {8, 8, 8};
  cloth.layers = {{"Cloth 1", -1, 56, 2031, {}, 3}};
  hair.frames = {5};
  hair.layers = {{"Hair", -1, 17, 42, {}, 1}, {"Cloth 1", -1, 56, 2031, {}, 3}};
  off.layers = {{"Hair", 0, 0, 0, {}, 1}};
  RENDER_GALLERY_S g;
  g.files = 4;
  g.failed = 1;
  g.images = 12;
  g.cards = {cloth, hair, off, plain};
  std::string page = render_gallery_page(&g);
  EXPECT_NE(page.find("<p class=\"summary\">4 files, 1 failed, 4 directions, 12 images written</p>\n"
                      "<ul class=\"layers run-layers\">\n"
                      "<li><b>Hair</b> <span>row 17, gradient 42 (1 file); off, its own colours "
                      "(1 file)</span></li>\n"
                      "<li><b>Cloth 1</b> <span>row 56, gradient 2031 (2 files)</span></li>\n</ul>\n"
                      "<p class=\"failed-list\">failed: <a href=\"#card-2\">c.bam</a></p>\n"),
            std::string::npos) << page;
  g.files = 1;
  g.failed = 0;
  g.images = 1;
  g.cards = {hair};
  g.cards[0].layers.clear();
  page = render_gallery_page(&g);
  EXPECT_NE(page.find("<p class=\"summary\">1 file, 0 failed, 1 direction, 1 image written</p>\n"
                      "<p class=\"summary\">no layer used</p>\n<main"), std::string::npos) << page;
}

/* Directions that have frames, each empty or 1 x 1, lose their previews
   to one line listing them in runs; the others keep theirs. */
TEST(RenderGallery, FoldedDirections) {
  std::vector<int> creature(99, 1);
  for (int d = 9; d < 18; d++) creature[(size_t)d] = 0;
  const struct { std::vector<int> blank, previews; const char *line; size_t figures; } rows[] = {
      {creature, {}, "directions 0-8 and 18-98: one-pixel frames", 9},
      {{0, 1, 0, 1, 1, 0, 0, 1}, {}, "directions 1, 3-4 and 7: one-pixel frames", 4},
      {{0, 0, 0, 0, 0, 1}, {}, "direction 5: one-pixel frames", 5},
      {{1, 1, 1}, {2}, "direction 2: one-pixel frames", 0},  /* --dir 2 */
      {{1, 1}, {-1}, nullptr, 1},                              /* a sheet shows them all */
      {{0, 0}, {}, nullptr, 2},
  };
  for (const auto &r : rows) {
    RENDER_CARD_S c = card_of("x.bam", "");
    c.loaded = 1;
    c.blank = r.blank;
    c.frames.assign(r.blank.size(), 2);
    std::vector<int> dirs = r.previews;
    for (size_t d = 0; dirs.empty() && d < r.blank.size(); d++) c.previews.push_back({(int)d, "p.webp", 1});
    for (int d : dirs) c.previews.push_back({d, "p.webp", 1});
    std::string page = page_of({c});
    std::string line = r.line ? std::string("<p class=\"folded\">") + r.line + "</p>" : "class=\"folded\"";
    EXPECT_EQ(page.find(line) != std::string::npos, r.line != nullptr) << line << "\n" << page;
    EXPECT_EQ(count_of(page, "<figure>"), r.figures) << line;
    EXPECT_EQ(count_of(page, "<div class=\"previews\">"), r.figures ? 1u : 0u) << line;
  }
}

/* With subfolders, each run of cards of one subfolder is a section headed
   by its path, the PATHs' own files before them unheaded; without, the
   cards stand in the page's main element. */
TEST(RenderGallery, SectionsPerSubfolder) {
  std::string page = page_of({card_of("m/x.bam", ""), card_of("m/y.bam", ""), card_of("m/a/x.bam", "a/"),
                              card_of("m/a/b/x.bam", "a/b/"), card_of("m/c d<e/x.bam", "c d<e/")});
  EXPECT_EQ(count_of(page, "<section class=\"folder\">"), 3u);
  size_t a = page.find("<section class=\"folder\">\n<h2>a</h2>\n<div class=\"cards\">\n"
                       "<section class=\"card\" id=\"card-2\">\n<h2>a/x.bam</h2>"),
         b = page.find("<h2>a/b</h2>\n<div class=\"cards\">\n<section class=\"card\" id=\"card-3\">"),
         c = page.find("<h2>c d&lt;e</h2>\n<div class=\"cards\">\n<section class=\"card\" id=\"card-4\">");
  EXPECT_NE(page.find("<main>\n<div class=\"cards\">\n<section class=\"card\" id=\"card-0\">\n"
                      "<h2>x.bam</h2>"), std::string::npos) << page;
  EXPECT_NE(a, std::string::npos) << page;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(c, std::string::npos);
  page = page_of({card_of("m/x.bam", ""), card_of("n/y.bam", "")});
  EXPECT_EQ(page.find("<section class=\"folder\">"), std::string::npos);
  EXPECT_NE(page.find("<main class=\"cards\">\n<section class=\"card\" id=\"card-0\">"), std::string::npos);
}

/* A card through its text and back: every field, names of any bytes; a
   text cut anywhere is refused and leaves the card alone. */
TEST(RenderGallery, CardTextRoundTrip) {
  RENDER_CARD_S c;
  c.loaded = 1;
  c.frames = {3, 0, 12};
  c.blank = {1, 0, 0};
  c.sub = "a b/\n7 \"c\"/";
  c.layers.push_back({"Cloth 3", 0, 78, 2031, {0xffffff, 0, 0x123456}, 5});
  c.layers.push_back({"Hair", -1, 0, 0, {}, 1});
  c.previews = {{-1, "odd\nname 12 \"x\"\t.webp", 1}, {2, "", 0}, {7, std::string("a\0b", 3), 1}};
  std::string text = render_card_text(&c);
  RENDER_CARD_S back;
  back.file = "kept.bam";
  back.status = RENDER_FAILED;
  ASSERT_EQ(render_card_parse(text, &back), 0);
  EXPECT_EQ(back.file, "kept.bam");
  EXPECT_EQ(back.status, RENDER_FAILED);
  EXPECT_EQ(back.loaded, 1);
  EXPECT_EQ(back.frames, c.frames);
  EXPECT_EQ(back.blank, c.blank);
  EXPECT_EQ(back.sub, c.sub);
  ASSERT_EQ(back.layers.size(), 2u);
  EXPECT_EQ(back.layers[0].layer, 5);
  EXPECT_EQ(back.layers[1].layer, 1);
  EXPECT_EQ(back.layers[0].name, "Cloth 3");
  EXPECT_EQ(back.layers[0].active, 0);
  EXPECT_EQ(back.layers[0].row, 78);
  EXPECT_EQ(back.layers[0].number, 2031);
  EXPECT_EQ(back.layers[0].colours, c.layers[0].colours);
  EXPECT_EQ(back.layers[1].active, -1);
  ASSERT_EQ(back.previews.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(back.previews[i].dir, c.previews[i].dir);
    EXPECT_EQ(back.previews[i].name, c.previews[i].name);
    EXPECT_EQ(back.previews[i].shown, c.previews[i].shown);
  }
  for (size_t cut = 0; cut + 1 < text.size(); cut++) {
    RENDER_CARD_S left;
    left.file = "alone";
    EXPECT_EQ(render_card_parse(text.substr(0, cut), &left), -1) << cut;
    EXPECT_EQ(left.file, "alone");
    EXPECT_TRUE(left.previews.empty());
  }
}

const char *const CHROMIUM = "/usr/bin/chromium";

/* Chromium without a window, a profile of its own, nothing from the network. */
RUN_RESULT_S chromium(const std::string &profile, const std::vector<std::string> &args) {
  std::vector<std::string> all = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update",
                                  "--disable-sync", "--user-data-dir=" + profile};
  if (geteuid() == 0) all.push_back("--no-sandbox");  /* its sandbox refuses root */
  all.insert(all.end(), args.begin(), args.end());
  return run_program(CHROMIUM, all);
}

/* A page beside the gallery's folder that opens it in a frame and, once
   everything is loaded, writes what it found into its own text. */
const char *const CHECK_PAGE =
    "<!DOCTYPE html><html><body><pre id=\"found\">not loaded</pre>\n"
    "<iframe id=\"page\" src=\"out/index.html\" style=\"width:1280px;height:900px\"></iframe>\n"
    "<script>\nwindow.onload = function () {\n"
    "  var doc = document.getElementById('page').contentDocument, text = 'no access';\n"
    "  if (doc) {\n"
    "    var imgs = doc.querySelectorAll('img'), decoded = 0, names = [], scripts = doc.scripts.length;\n"
    "    for (var i = 0; i < imgs.length; i++) if (imgs[i].complete && imgs[i].naturalWidth > 0) decoded++;\n"
    "    var cards = doc.querySelectorAll('section.card'), all = doc.querySelectorAll('*');\n"
    "    for (var i = 0; i < cards.length; i++)\n"
    "      names.push(encodeURIComponent(cards[i].querySelector('h2').textContent));\n"
    "    for (var i = 0; i < all.length; i++)\n"
    "      for (var k = 0; k < all[i].attributes.length; k++)\n"
    "        if (/^on/i.test(all[i].attributes[k].name)) scripts++;\n"
    "    text = 'cards ' + cards.length + ' previews ' + imgs.length + ' decoded ' + decoded +\n"
    "           ' failed ' + doc.querySelectorAll('section.failed').length + ' scripts ' + scripts +\n"
    "           ' names ' + names.join('|');\n"
    "  }\n"
    "  document.getElementById('found').textContent = text;\n"
    "};\n</script></body></html>\n";

/* What CHECK_PAGE found, from Chromium's dump of it, its names decoded. */
std::string found_in(const std::string &dom) {
  size_t at = dom.find("<pre id=\"found\">"), end = dom.find("</pre>", at);
  if (at == std::string::npos || end == std::string::npos) return dom;
  at += strlen("<pre id=\"found\">");
  std::string found;
  for (size_t i = at; i < end; i++)
    if (dom[i] == '%' && i + 2 < end) {
      found += (char)strtol(dom.substr(i + 1, 2).c_str(), nullptr, 16);
      i += 2;
    } else {
      found += dom[i];
    }
  return found;
}

TEST(RenderGallery, ChromiumShowsEveryCardAndPreview) {
  UNIX_ONLY("Chromium is a program of the Linux side");
  if (access(CHROMIUM, X_OK) != 0) GTEST_SKIP() << "no " << CHROMIUM;
  std::string dir = scratch_dir();
  write_bytes(dir + "/walk.bam", bamw_build(layered_fixture(1)));
  write_bytes(dir + "/a b&c#1.bam", read_bytes(SAMPLE_PATH));
  write_bytes(dir + "/broken.bam", BYTES(23, 7));
  write_bytes(dir + "/check.html", std::vector<uint8_t>(CHECK_PAGE, CHECK_PAGE + strlen(CHECK_PAGE)));
  std::vector<std::string> files = {SAMPLE_PATH, dir + "/walk.bam", dir + "/a b&c#1.bam",
                                    dir + "/broken.bam"};
  std::string names = "sample.bam|walk.bam|a b&c#1.bam|broken.bam";
  /* sample 4 directions, walk 2 of 3, the copy 4; frames: the first of each */
  const struct { const char *format; int previews; } cases[] = {{"webp", 10}, {"gif", 10}, {"png", 10}};
  for (const auto &c : cases) {
    std::vector<std::string> args = {"--format", c.format, "--gallery", "--out", dir + "/out"};
    args.insert(args.end(), files.begin(), files.end());
    RUN_RESULT_S r = render(args);
    EXPECT_EQ(r.status, 1) << c.format << r.err;
    EXPECT_NE(r.err.find("kav_render: 4 files, "), std::string::npos) << r.err;
    std::string page(reinterpret_cast<const char *>(read_bytes(dir + "/out/index.html").data()),
                     read_bytes(dir + "/out/index.html").size());
    EXPECT_NE(page.find("a b&amp;c#1.bam"), std::string::npos);
    EXPECT_NE(page.find("src=\"a%20b%26c%231_d000"), std::string::npos);
    EXPECT_NE(page.find("<pre class=\"lines\">bam_decode_frames() : BAM data of 23 bytes"),
              std::string::npos) << "the card names the file; its lines do not again";
    RUN_RESULT_S dom = chromium(dir + "/profile", {"--allow-file-access-from-files", "--dump-dom",
                                                   "file://" + dir + "/check.html"});
    char want[64];
    snprintf(want, sizeof want, "cards 4 previews %d decoded %d failed 1 scripts 0 names ", c.previews,
             c.previews);
    EXPECT_EQ(found_in(dom.out), want + names) << c.format << "\n" << dom.err;
    std::string shot = dir + "/gallery_" + c.format + ".png";
    RUN_RESULT_S s = chromium(dir + "/profile", {"--window-size=1280,900", "--screenshot=" + shot,
                                                 "file://" + dir + "/out/index.html"});
    PNG_S png = read_png_rgba(shot);
    EXPECT_TRUE(png.ok && png.w == 1280 && png.h == 900) << shot << "\n" << s.err;
    test_remove_tree(dir + "/out");
  }
}

/* With -r the previews lie in subfolders of --out; the page links into them. */
TEST(RenderGallery, ChromiumFollowsLinksIntoSubfolders) {
  UNIX_ONLY("Chromium is a program of the Linux side");
  if (access(CHROMIUM, X_OK) != 0) GTEST_SKIP() << "no " << CHROMIUM;
  std::string dir = scratch_dir();
  ASSERT_EQ(test_make_folders(dir + "/mod/a"), 0);
  ASSERT_EQ(test_make_folders(dir + "/mod/b c#"), 0);
  write_bytes(dir + "/mod/a/walk.bam", read_bytes(SAMPLE_PATH));
  write_bytes(dir + "/mod/b c#/walk.bam", read_bytes(BAMC_PATH));
  write_bytes(dir + "/check.html", std::vector<uint8_t>(CHECK_PAGE, CHECK_PAGE + strlen(CHECK_PAGE)));
  RUN_RESULT_S r = render({"-r", dir + "/mod", "--format", "webp", "--gallery", "--out", dir + "/out"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> bytes = read_bytes(dir + "/out/index.html");
  std::string page(bytes.begin(), bytes.end());
  EXPECT_NE(page.find("<img src=\"a/walk_d000.webp\""), std::string::npos);
  EXPECT_NE(page.find("<img src=\"b%20c%23/walk_d003.webp\""), std::string::npos);
  RUN_RESULT_S dom = chromium(dir + "/profile", {"--allow-file-access-from-files", "--dump-dom",
                                                 "file://" + dir + "/check.html"});
  EXPECT_EQ(found_in(dom.out).rfind("cards 2 previews 8 decoded 8 failed 0 ", 0), 0u)
      << found_in(dom.out) << "\n" << dom.err;
}

/* The corpus folder's gallery: a card per file, every preview decoded. */
TEST(RenderGallery, ChromiumShowsTheCorpus) {
  UNIX_ONLY("Chromium is a program of the Linux side");
  if (access(CHROMIUM, X_OK) != 0) GTEST_SKIP() << "no " << CHROMIUM;
  std::vector<std::string> args = {"--format", "webp", "--shadow", "translucent", "--gallery"};
  size_t files = 0;
  for (const std::string &name : bams_in(KAV_CORPUS)) {
    args.push_back(std::string(KAV_CORPUS) + "/" + name);
    files++;
  }
  if (files == 0) GTEST_SKIP() << "no corpus beside the project";
  std::string dir = scratch_dir();
  write_bytes(dir + "/check.html", std::vector<uint8_t>(CHECK_PAGE, CHECK_PAGE + strlen(CHECK_PAGE)));
  args.push_back("--out");
  args.push_back(dir + "/out");
  RUN_RESULT_S r = render(args);
  EXPECT_LE(r.status, 1) << r.err;
  std::vector<uint8_t> bytes = read_bytes(dir + "/out/index.html");
  size_t previews = count_of(std::string(bytes.begin(), bytes.end()), "<img ");
  EXPECT_GT(previews, files);
  RUN_RESULT_S dom = chromium(dir + "/profile", {"--allow-file-access-from-files", "--dump-dom",
                                                 "file://" + dir + "/check.html"});
  char want[96];
  snprintf(want, sizeof want, "cards %zu previews %zu decoded %zu ", files, previews, previews);
  EXPECT_EQ(found_in(dom.out).rfind(want, 0), 0u) << found_in(dom.out) << "\n" << dom.err;
  chromium(dir + "/profile", {"--window-size=1280,2000", "--screenshot=" + dir + "/gallery.png",
                              "file://" + dir + "/out/index.html"});
  EXPECT_TRUE(read_png_rgba(dir + "/gallery.png").ok);
}

/* A creature of 99 cycles: 0-8 of one-pixel frames, 9-17 each with a
   2 x 2 frame among them, 18-98 of 0 x 0 and 1 x 1 frames. */
BYTES mostly_empty_creature() {
  BAMW_S b = bamw_new();
  int dot = bamw_add_entry(&b, 1, 1, 0, 0, BYTES{1}, 1);
  int none = bamw_add_entry(&b, 0, 0, 0, 0, BYTES{}, 1);
  int body = bamw_add_entry(&b, 2, 2, 1, 1, BYTES{1, 2, 3, 4}, 1);
  for (int d = 0; d < 99; d++)
    bamw_add_cycle(&b, d < 9 ? std::vector<int>{dot, dot} : d < 18 ? std::vector<int>{dot, body}
                                                                   : std::vector<int>{none, dot});
  return bamw_build(b);
}

/* The page read by html5lib (gallery_check.py): its cards, failed links
   and anything that could run a script, or why it could not be read. */
JSON_S checked_page(const std::string &page_path, std::string *why) {
  RUN_RESULT_S r = run_program("/usr/bin/python3", {KAV_SOURCE "/tests/render/gallery_check.py",
                                                    page_path});
  bool ok = false;
  JSON_S v = json_parse(r.out, &ok);
  if (r.status != 0 || !ok) *why = "status " + std::to_string(r.status) + ": " + r.out + r.err;
  return v;
}

/* A mod folder of corpus files (when there is a corpus), a failed file, a
   name that is not UTF-8, names that would be markup, a subfolder, and a
   creature of mostly empty cycles, with -r: the page strict UTF-8 and
   strict HTML to html5lib, each name as --info --json gives it relative to
   the folder, one section per subfolder, the empty cycles in one line, a
   link to the failed card, and in Chromium the same cards and no script. */
TEST(RenderGallery, HostileNamesCorpusAndSubfolders) {
  UNIX_ONLY("names of bytes that are not UTF-8, and Chromium, are of the Linux side");
  std::string dir = scratch_dir(), mod = dir + "/mod";
  ASSERT_EQ(test_make_folders(mod + "/<script>alert(1)<"), 0);
  std::vector<std::string> corpus = bams_in(KAV_CORPUS);
  if (!corpus.empty()) {
    ASSERT_EQ(test_make_folders(mod + "/corpus"), 0);
  }
  for (const std::string &name : corpus)  /* linked, not copied */
    ASSERT_EQ(symlink((std::string(KAV_CORPUS) + "/" + name).c_str(), (mod + "/corpus/" + name).c_str()), 0);
  for (const char *name : {"caf\xe9.bam", "a&b \"c\".bam", "<script>alert(1)</script>.bam"})
    write_bytes(mod + "/" + name, read_bytes(SAMPLE_PATH));
  write_bytes(mod + "/broken.bam", BYTES(23, 7));
  write_bytes(mod + "/creature.bam", mostly_empty_creature());
  const size_t files = corpus.size() + 5;
  RUN_RESULT_S r = render({"-r", mod, "--format", "webp", "--gallery", "--out", dir + "/out"});
  EXPECT_EQ(r.status, 1) << r.err;
  std::string why;
  JSON_S seen = checked_page(dir + "/out/index.html", &why);
  ASSERT_TRUE(why.empty()) << why;
  EXPECT_TRUE(seen["scripts"].items.empty()) << seen["scripts"][0].text;
  ASSERT_EQ(seen["cards"].items.size(), files);
  std::map<std::string, const JSON_S *> cards;
  std::map<std::string, int> headings;
  for (const JSON_S &c : seen["cards"].items) {
    cards[c["name"].text] = &c;
    size_t slash = c["name"].text.rfind('/');
    std::string folder = slash == std::string::npos ? "" : c["name"].text.substr(0, slash);
    EXPECT_EQ(c["heading"].text, folder) << c["name"].text;  /* null reads as "" */
    headings[folder]++;
  }
  EXPECT_EQ(headings.size(), corpus.empty() ? 2u : 3u);
  std::vector<uint8_t> bytes = read_bytes(dir + "/out/index.html");
  EXPECT_EQ(count_of(std::string(bytes.begin(), bytes.end()), "<section class=\"folder\">"),
            headings.size() - 1) << "one section per subfolder";
  /* every file that loads, named as its report names it */
  RUN_RESULT_S info = render({"--info", "--json", "-r", mod});
  bool ok = false;
  JSON_S reports = json_parse(info.out, &ok);
  ASSERT_TRUE(ok) << info.out;
  std::map<std::string, int> reported;
  for (const JSON_S &report : reports.items) {
    std::string name = report["file"].text.substr(mod.size() + 1);
    reported[name] = 1;
    EXPECT_EQ(cards.count(name), 1u) << name;
  }
  EXPECT_EQ(cards.count("caf\xef\xbf\xbd.bam") + reported.count("caf\xef\xbf\xbd.bam"), 2u);
  EXPECT_EQ(reported.count("<script>alert(1)</script>.bam"), 1u);
  EXPECT_EQ(reported.count("a&b \"c\".bam"), 1u);
  /* the files that do not load (the broken one, and the corpus' V2 files)
     listed at the top, each linked to its card */
  size_t failed = files - reported.size();
  EXPECT_EQ(reported.count("broken.bam"), 0u);
  EXPECT_EQ(seen["failed_links"].items.size(), failed);
  for (const JSON_S &link : seen["failed_links"].items) {
    const std::string &name = link["name"].text;
    EXPECT_EQ(reported.count(name), 0u) << name;
    ASSERT_EQ(cards.count(name), 1u) << name;
    EXPECT_EQ(link["to"].text, "#" + (*cards[name])["id"].text);
  }
  ASSERT_EQ(cards.count("creature.bam"), 1u);
  EXPECT_EQ((*cards["creature.bam"])["folded"].text, "directions 0-8 and 18-98: one-pixel frames");
  EXPECT_EQ((*cards["creature.bam"])["previews"].num(), 9);
  if (access(CHROMIUM, X_OK) != 0) GTEST_SKIP() << "no " << CHROMIUM;
  write_bytes(dir + "/check.html", std::vector<uint8_t>(CHECK_PAGE, CHECK_PAGE + strlen(CHECK_PAGE)));
  RUN_RESULT_S dom = chromium(dir + "/profile", {"--allow-file-access-from-files", "--dump-dom",
                                                 "file://" + dir + "/check.html"});
  std::string names;
  for (const JSON_S &c : seen["cards"].items) names += (names.empty() ? "" : "|") + c["name"].text;
  std::string found = found_in(dom.out);
  EXPECT_EQ(found.rfind("cards " + std::to_string(files) + " ", 0), 0u) << found << "\n" << dom.err;
  EXPECT_NE(found.find(" failed " + std::to_string(failed) + " scripts 0 names " + names),
            std::string::npos) << found;
}

/* The colours of the swatch of `layer` on the first card, 0xRRGGBB each. */
std::vector<uint32_t> swatch_of(const std::string &page, const std::string &layer) {
  std::vector<uint32_t> colours;
  size_t at = page.find("<b>" + layer + "</b>", page.find("<section class=\"card")),
         end = page.find("</li>", at);
  for (at = page.find('#', at); at < end; at = page.find('#', at + 1))
    colours.push_back((uint32_t)strtoul(page.substr(at + 1, 6).c_str(), nullptr, 16));
  return colours;
}

/* A card's facts: the shape, each used layer's row, its number in the
   library's index file, and as its swatch only shades of that row. */
TEST(RenderGallery, FactsOfACard) {
  std::string dir = scratch_dir();
  RUN_RESULT_S r = render({SAMPLE_PATH, "--gallery", "--out", dir, "--dir", "0", "--frame", "0",
                           "--layer", "1=17", "--layer", "3=56", "--off", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> bytes = read_bytes(dir + "/index.html");
  std::string page(bytes.begin(), bytes.end());
  EXPECT_NE(page.find("<p class=\"facts\">4 directions x 8 frames</p>"), std::string::npos);
  std::vector<uint8_t> idx = read_bytes(KAV_SOURCE "/data/pal32idx.txt");
  std::vector<int> numbers;
  for (const char *p = (const char *)idx.data(), *end = p + idx.size(); p < end;) {
    char *stop;
    long n = strtol(p, &stop, 10);
    if (stop == p) break;
    numbers.push_back((int)n);
    p = stop;
  }
  ASSERT_GT(numbers.size(), 56u);
  headless_allegro();
  BITMAP *lib = load_bitmap(KAV_SOURCE "/data/pal32.bmp", NULL);
  ASSERT_NE(lib, nullptr);
  for (int layer : {1, 3}) {
    int row = layer == 1 ? 17 : 56;
    std::string name = layer == 1 ? "Hair" : "Cloth 1";
    char text[96];
    snprintf(text, sizeof text, "<b>%s</b> <span>row %d, gradient %d</span>", name.c_str(), row,
             numbers[(size_t)row]);
    EXPECT_NE(page.find(text), std::string::npos) << text;
    std::vector<uint32_t> shades;
    for (int k = 0; k < 32; k++) {
      int c = getpixel(lib, k * lib->w / 32, row);
      shades.push_back((uint32_t)bam_8bit(getr(c) >> 2) << 16 | (uint32_t)bam_8bit(getg(c) >> 2) << 8 |
                       (uint32_t)bam_8bit(getb(c) >> 2));
    }
    std::vector<uint32_t> swatch = swatch_of(page, name);
    EXPECT_FALSE(swatch.empty()) << name;
    for (uint32_t c : swatch)
      EXPECT_NE(std::find(shades.begin(), shades.end(), c), shades.end()) << name << " " << std::hex << c;
  }
  destroy_bitmap(lib);
  EXPECT_NE(page.find("<b>Cloth 2</b> <span>off, its own colours</span>"), std::string::npos);
}

/* A card larger than a pipe holds (255 previews of long names) reaches
   the parent whole, beside a small one. A pipe of Linux's holds 64 KiB;
   one of Windows' 4 KiB, whose paths stay under 260 characters. */
TEST(RenderGallery, CardLargerThanThePipe) {
  std::string dir = scratch_dir(), sub;
  const size_t pipe_room = TEST_UNIX ? 65536 : 4096;
  for (char c : {'a', 'b', 'c'}) sub += std::string(TEST_UNIX ? 200 : 30, c) + "/";
  ASSERT_EQ(test_make_folders(dir + "/mod/" + sub), 0);
  BAMW_S b = bamw_new();
  bamw_add_entry(&b, 2, 1, 0, 0, BYTES{1, 1}, 1);  /* more than a pixel: not folded */
  for (int d = 0; d < 255; d++) bamw_add_cycle(&b, {0});
  write_bytes(dir + "/mod/" + sub + "many.bam", bamw_build(b));
  write_bytes(dir + "/mod/walk.bam", read_bytes(SAMPLE_PATH));
  RUN_RESULT_S r = render({"-r", dir + "/mod", "--gallery", "--out", dir + "/out"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> bytes = read_bytes(dir + "/out/index.html");
  std::string page(bytes.begin(), bytes.end());
  EXPECT_GT(sub.size() * 255, pipe_room);
  EXPECT_EQ(count_of(page, "<figure>"), 255u + 4u);
  EXPECT_NE(page.find("<img src=\"" + sub + "many_d254_f000.png\" alt=\"direction 254\">"),
            std::string::npos);
}

/* What stands for each direction: the first frame written of it, the one
   sheet or grid, or with PCX (no browser shows it) a link. */
TEST(RenderGallery, PreviewsOfEachKind) {
  const struct { std::vector<std::string> args; size_t figures; const char *shows; } rows[] = {
      {{"--format", "pcx", "--dir", "1"}, 1,
       "<figure><a href=\"sample_d001_f000.pcx\">sample_d001_f000.pcx</a><figcaption>direction 1"},
      {{"--frame", "3"}, 4, "<img src=\"sample_d002_f003.png\" alt=\"direction 2\">"},
      {{"--sheet"}, 1, "<img src=\"sample_sheet.png\" alt=\"all directions\">"},
      {{"--sheet", "--dir", "3"}, 1, "<img src=\"sample_d003_sheet.png\" alt=\"direction 3\">"},
      {{"--swatches", "3"}, 1, "<img src=\"sample_swatches_layer3.png\" alt=\"all directions\">"},
  };
  for (const auto &r : rows) {
    std::string dir = scratch_dir();
    std::vector<std::string> args = {"--gallery", "--out", dir, SAMPLE_PATH};
    args.insert(args.end(), r.args.begin(), r.args.end());
    RUN_RESULT_S got = render(args);
    ASSERT_EQ(got.status, 0) << got.err;
    std::vector<uint8_t> bytes = read_bytes(dir + "/index.html");
    std::string page(bytes.begin(), bytes.end());
    EXPECT_EQ(count_of(page, "<figure>"), r.figures) << r.shows;
    EXPECT_NE(page.find(r.shows), std::string::npos) << r.shows;
    EXPECT_EQ(page.find("_pivot"), std::string::npos);
  }
}

}  // namespace
