/*
** gallery.cpp -- the page of a run: the run's counts and layers, then one
** card per file with its facts, its layers and a preview of each
** direction, or its lines when it failed; with subfolders, a section each.
** HTML and CSS in one file, no script, links relative to the page.
*/
#include <stdio.h>
#include <algorithm>
#include "msg/msg.h"
#include "os/os.h"
#include "render/render_steps.h"

static const char *const PAGE_STYLE =
    "body{margin:0;padding:16px;background:#202124;color:#e8eaed;"
    "font:14px/1.4 sans-serif}\n"
    "h1{font-size:20px;margin:0 0 4px}\n"
    ".summary{margin:0 0 16px;color:#bdc1c6}\n"
    ".cards{display:flex;flex-wrap:wrap;gap:12px;align-items:flex-start}\n"
    ".card{background:#303134;border-radius:6px;padding:10px 12px;max-width:100%;"
    "box-sizing:border-box}\n"
    ".card.failed{outline:2px solid #f28b82}\n"
    ".card h2{font-size:15px;margin:0;word-break:break-all}\n"
    ".facts{margin:2px 0 6px;color:#bdc1c6}\n"
    ".layers{list-style:none;margin:0 0 6px;padding:0}\n"
    ".layers li{display:flex;gap:8px;align-items:center}\n"
    ".swatch{display:inline-block;height:12px;border:1px solid #5f6368}\n"
    ".previews{display:flex;flex-wrap:wrap;gap:6px}\n"
    "figure{margin:0;text-align:center;font-size:11px;color:#9aa0a6}\n"
    "figure img{display:block;image-rendering:pixelated;max-width:320px;max-height:320px;"
    "background:repeating-conic-gradient(#3c4043 0 25%,#4a4d51 0 50%) 0 0/12px 12px}\n"
    ".lines,.notes{margin:6px 0 0;white-space:pre-wrap;font-size:12px}\n"
    ".lines{color:#f28b82}\n"
    ".notes{color:#fdd663}\n"
    ".run-layers{margin:0 0 8px}\n"
    ".failed-list{margin:0 0 16px;color:#f28b82}\n"
    ".failed-list a{color:#f28b82}\n"
    ".folder{margin:20px 0 0}\n"
    ".folder>h2{font-size:17px;margin:0 0 8px;word-break:break-all}\n"
    ".folded{margin:6px 0 0;font-size:12px;color:#9aa0a6}\n";

/* The code point of a bidi embedding, override or isolate (U+202A to
   U+202E, U+2066 to U+2069) in UTF-8 at `at`, or 0: shown as it stands,
   such a mark would turn the text after it round. */
static int bidi_mark_at(const std::string &text, size_t at) {
  if (at + 2 >= text.size() || (unsigned char)text[at] != 0xe2) return 0;
  unsigned char b = (unsigned char)text[at + 1], c = (unsigned char)text[at + 2];
  if (b == 0x80 && c >= 0xaa && c <= 0xae) return 0x2000 + (c - 0x80);
  if (b == 0x81 && c >= 0xa6 && c <= 0xa9) return 0x2040 + (c - 0x80);
  return 0;
}

std::string render_html_escape(const std::string &raw) {
  std::string text = msg_utf8(raw), out;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (int mark = bidi_mark_at(text, i)) {
      char ref[16];
      snprintf(ref, sizeof ref, "&#x%X;", (unsigned)mark);
      out += ref;
      i += 2;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

/* A name in the page as a message line shows it, valid UTF-8, escaped. */
static std::string page_name(const std::string &name) {
  return render_html_escape(msg_name(name));
}

/* The card's file relative to the PATH it came from: its subfolder there
   and its own name (a PATH ending in a separator as given). */
static std::string card_name(const RENDER_CARD_S *c) {
  std::string leaf = os_path_leaf(c->file.c_str());
  return leaf.empty() ? c->file : c->sub + leaf;
}

/* A file name as a relative link: every byte beyond the unreserved ones
   and '/' percent-encoded, so '#', '?', ':' and spaces stay in the name. */
static std::string link_to(const std::string &name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += (char)c;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

/* "8 directions x 12 frames", "3 directions x 0 to 9 frames". */
static std::string shape_of(const std::vector<int> &frames) {
  if (frames.empty()) return "no directions";
  int lo = frames[0], hi = frames[0];
  for (int n : frames) {
    lo = n < lo ? n : lo;
    hi = n > hi ? n : hi;
  }
  char text[96];
  if (lo == hi) snprintf(text, sizeof text, "%zu direction%s x %d frame%s", frames.size(),
                         render_plural((long)frames.size()), hi, render_plural(hi));
  else snprintf(text, sizeof text, "%zu directions x %d to %d frames", frames.size(), lo, hi);
  return text;
}

/* One element for all the colours: a band of SWATCH_W pixels each. */
static void put_swatch(std::string *page, const std::vector<uint32_t> &colours) {
  enum { SWATCH_W = 6 };
  if (colours.empty()) return;
  char text[128];
  snprintf(text, sizeof text, "<span class=\"swatch\" style=\"width:%zupx;background:",
           colours.size() * SWATCH_W);
  *page += text;
  if (colours.size() == 1) {
    snprintf(text, sizeof text, "#%06x", (unsigned)(colours[0] & 0xffffff));
    *page += text;
  } else {
    *page += "linear-gradient(to right";
    for (size_t i = 0; i < colours.size(); i++) {
      snprintf(text, sizeof text, ",#%06x %zupx %zupx", (unsigned)(colours[i] & 0xffffff),
               i * SWATCH_W, (i + 1) * SWATCH_W);
      *page += text;
    }
    *page += ")";
  }
  *page += "\"></span>";
}

/* "row 17, gradient 42", or "off, its own colours". */
static std::string layer_setting(const RENDER_CARD_LAYER_S &l) {
  char text[64];
  if (l.active) snprintf(text, sizeof text, "row %d, gradient %d", l.row, l.number);
  else snprintf(text, sizeof text, "off, its own colours");
  return text;
}

static void put_layers(std::string *page, const RENDER_CARD_S *c) {
  if (c->layers.empty()) return;
  *page += "<ul class=\"layers\">\n";
  for (const RENDER_CARD_LAYER_S &l : c->layers) {
    *page += "<li><b>" + render_html_escape(l.name) + "</b> <span>" + layer_setting(l) + "</span> ";
    put_swatch(page, l.colours);
    *page += "</li>\n";
  }
  *page += "</ul>\n";
}

/* The directions whose previews show nothing, as one line lists them
   ("directions 0-8 and 18-98"): the blank ones that have a preview. */
static std::vector<int> folded_dirs(const RENDER_CARD_S *c) {
  std::vector<int> dirs;
  for (const RENDER_PREVIEW_S &p : c->previews)
    if (p.dir >= 0 && (size_t)p.dir < c->blank.size() && c->blank[(size_t)p.dir])
      dirs.push_back(p.dir);
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  return dirs;
}

static std::string folded_line(const std::vector<int> &dirs) {
  std::vector<std::string> runs;
  for (size_t i = 0, j; i < dirs.size(); i = j + 1) {
    for (j = i; j + 1 < dirs.size() && dirs[j + 1] == dirs[j] + 1; j++) {}
    runs.push_back(std::to_string(dirs[i]) + (j > i ? "-" + std::to_string(dirs[j]) : ""));
  }
  return "direction" + std::string(render_plural((long)dirs.size())) + " " + render_spoken_words(runs) +
         ": one-pixel frames";
}

static void put_previews(std::string *page, const RENDER_CARD_S *c) {
  std::vector<int> folded = folded_dirs(c);
  std::vector<const RENDER_PREVIEW_S *> shown;
  for (const RENDER_PREVIEW_S &p : c->previews)
    if (!std::binary_search(folded.begin(), folded.end(), p.dir)) shown.push_back(&p);
  if (!shown.empty()) *page += "<div class=\"previews\">\n";
  for (const RENDER_PREVIEW_S *preview : shown) {
    const RENDER_PREVIEW_S &p = *preview;
    std::string href = render_html_escape(link_to(p.name));
    char caption[32];
    if (p.dir >= 0) snprintf(caption, sizeof caption, "direction %d", p.dir);
    else snprintf(caption, sizeof caption, "all directions");
    if (p.shown)
      *page += "<figure><a href=\"" + href + "\"><img src=\"" + href + "\" alt=\"" + caption +
               "\"></a><figcaption>" + caption + "</figcaption></figure>\n";
    else  /* a format no browser shows: a link only */
      *page += "<figure><a href=\"" + href + "\">" + page_name(p.name) +
               "</a><figcaption>" + caption + "</figcaption></figure>\n";
  }
  if (!shown.empty()) *page += "</div>\n";
  if (!folded.empty()) *page += "<p class=\"folded\">" + folded_line(folded) + "</p>\n";
}

static void put_card(std::string *page, const RENDER_CARD_S *c, size_t index) {
  int failed = c->status != RENDER_OK;
  *page += std::string("<section class=\"card") + (failed ? " failed" : "") + "\" id=\"card-" +
           std::to_string(index) + "\">\n<h2>" + page_name(card_name(c)) + "</h2>\n";
  if (c->loaded) *page += "<p class=\"facts\">" + shape_of(c->frames) + "</p>\n";
  put_layers(page, c);
  if (!failed) put_previews(page, c);
  if (!c->lines.empty())
    *page += std::string("<pre class=\"") + (failed ? "lines" : "notes") + "\">" +
             render_html_escape(c->lines) + "</pre>\n";
  *page += "</section>\n";
}

/* "1 file", "3 files". */
static std::string counted(long n, const char *word) {
  return std::to_string(n) + " " + word + render_plural(n);
}

struct SETTING_S {             /* a layer as some files of the run have it */
  int layer;
  std::string name, setting;
  int files;
};

/* Each layer the files draw with, in the table's order, with each of its
   settings and the files that have it. */
static void put_run_layers(std::string *page, const RENDER_GALLERY_S *g) {
  std::vector<SETTING_S> seen;
  for (const RENDER_CARD_S &c : g->cards)
    for (const RENDER_CARD_LAYER_S &l : c.layers) {
      std::string setting = layer_setting(l);
      auto same = std::find_if(seen.begin(), seen.end(), [&](const SETTING_S &s) {
        return s.layer == l.layer && s.name == l.name && s.setting == setting;
      });
      if (same != seen.end()) same->files++;
      else seen.push_back({l.layer, l.name, setting, 1});
    }
  if (seen.empty()) {
    *page += "<p class=\"summary\">no layer used</p>\n";
    return;
  }
  std::stable_sort(seen.begin(), seen.end(),
                   [](const SETTING_S &a, const SETTING_S &b) { return a.layer < b.layer; });
  *page += "<ul class=\"layers run-layers\">\n";
  for (size_t i = 0, j; i < seen.size(); i = j) {  /* a line a layer and gradient library */
    *page += "<li><b>" + render_html_escape(seen[i].name) + "</b> <span>";
    for (j = i; j < seen.size() && seen[j].layer == seen[i].layer && seen[j].name == seen[i].name; j++)
      *page += (j > i ? "; " : "") + seen[j].setting + " (" + counted(seen[j].files, "file") + ")";
    *page += "</span></li>\n";
  }
  *page += "</ul>\n";
}

/* The counts, the layers, and a link to each failed file's card. */
static void put_run(std::string *page, const RENDER_GALLERY_S *g) {
  long dirs = 0;
  for (const RENDER_CARD_S &c : g->cards) dirs += (long)c.frames.size();
  *page += "<p class=\"summary\">" + counted(g->files, "file") + ", " +
           std::to_string(g->failed) + " failed, " + counted(dirs, "direction") + ", " +
           counted(g->images, "image") + " written</p>\n";
  put_run_layers(page, g);
  std::string failed;
  for (size_t i = 0; i < g->cards.size(); i++) {
    const RENDER_CARD_S &c = g->cards[i];
    if (c.status == RENDER_OK) continue;
    failed += std::string(failed.empty() ? "" : ", ") + "<a href=\"#card-" + std::to_string(i) +
              "\">" + page_name(card_name(&c)) + "</a>";
  }
  if (!failed.empty()) *page += "<p class=\"failed-list\">failed: " + failed + "</p>\n";
}

/* The cards; when some lie in subfolders, each run of one subfolder in a
   section headed by its path, those of the PATHs themselves without. */
static void put_cards(std::string *page, const RENDER_GALLERY_S *g) {
  int sections = 0;
  for (const RENDER_CARD_S &c : g->cards) sections |= !c.sub.empty();
  *page += sections ? "<main>\n" : "<main class=\"cards\">\n";
  for (size_t i = 0; i < g->cards.size(); i++) {
    const std::string &sub = g->cards[i].sub;
    int opens = sections && (i == 0 || g->cards[i - 1].sub != sub);
    if (opens && !sub.empty())  /* "a/b/" headed "a/b" */
      *page += "<section class=\"folder\">\n<h2>" +
               page_name(sub.back() == '/' ? sub.substr(0, sub.size() - 1) : sub) + "</h2>\n";
    if (opens) *page += "<div class=\"cards\">\n";
    put_card(page, &g->cards[i], i);
    int closes = sections && (i + 1 == g->cards.size() || g->cards[i + 1].sub != sub);
    if (closes) *page += sub.empty() ? "</div>\n" : "</div>\n</section>\n";
  }
  *page += "</main>\n";
}

std::string render_gallery_page(const RENDER_GALLERY_S *g) {
  std::string title = page_name(g->title);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" + title + "</title>\n<style>\n" + PAGE_STYLE +
      "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
  put_run(&page, g);
  put_cards(&page, g);
  page += "</body>\n</html>\n";
  return page;
}
