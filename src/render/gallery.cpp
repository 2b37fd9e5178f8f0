/*
** gallery.cpp -- the page of a run: one card per file with its facts, its
** layers and a preview of each direction, or its lines when it failed.
** HTML and CSS in one file, no script, links relative to the page.
*/
#include <stdio.h>
#include "render/render.h"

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
    ".notes{color:#fdd663}\n";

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

std::string render_html_escape(const std::string &text) {
  std::string out;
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
                         frames.size() == 1 ? "" : "s", hi, hi == 1 ? "" : "s");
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

static void put_layers(std::string *page, const RENDER_CARD_S *c) {
  if (c->layers.empty()) return;
  *page += "<ul class=\"layers\">\n";
  for (const RENDER_CARD_LAYER_S &l : c->layers) {
    char text[128];
    if (l.active) snprintf(text, sizeof text, "row %d, gradient %d", l.row, l.number);
    else snprintf(text, sizeof text, "off, its own colours");
    *page += "<li><b>" + render_html_escape(l.name) + "</b> <span>" + text + "</span> ";
    put_swatch(page, l.colours);
    *page += "</li>\n";
  }
  *page += "</ul>\n";
}

static void put_previews(std::string *page, const RENDER_CARD_S *c) {
  if (c->previews.empty()) return;
  *page += "<div class=\"previews\">\n";
  for (const RENDER_PREVIEW_S &p : c->previews) {
    std::string href = render_html_escape(link_to(p.name));
    char caption[32];
    if (p.dir >= 0) snprintf(caption, sizeof caption, "direction %d", p.dir);
    else snprintf(caption, sizeof caption, "all directions");
    if (p.shown)
      *page += "<figure><a href=\"" + href + "\"><img src=\"" + href + "\" alt=\"" + caption +
               "\"></a><figcaption>" + caption + "</figcaption></figure>\n";
    else  /* a format no browser shows: a link only */
      *page += "<figure><a href=\"" + href + "\">" + render_html_escape(p.name) +
               "</a><figcaption>" + caption + "</figcaption></figure>\n";
  }
  *page += "</div>\n";
}

static void put_card(std::string *page, const RENDER_CARD_S *c) {
  int failed = c->status != RENDER_OK;
  *page += std::string("<section class=\"card") + (failed ? " failed" : "") + "\">\n<h2>" +
           render_html_escape(c->file) + "</h2>\n";
  if (c->loaded) *page += "<p class=\"facts\">" + shape_of(c->frames) + "</p>\n";
  put_layers(page, c);
  if (!failed) put_previews(page, c);
  if (!c->lines.empty())
    *page += std::string("<pre class=\"") + (failed ? "lines" : "notes") + "\">" +
             render_html_escape(c->lines) + "</pre>\n";
  *page += "</section>\n";
}

std::string render_gallery_page(const RENDER_GALLERY_S *g) {
  char summary[128];
  snprintf(summary, sizeof summary, "%d files, %ld images written, %d failed", g->files,
           g->images, g->failed);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" + render_html_escape(g->title) + "</title>\n<style>\n" + PAGE_STYLE +
      "</style>\n</head>\n<body>\n<h1>" + render_html_escape(g->title) +
      "</h1>\n<p class=\"summary\">" + summary + "</p>\n<main class=\"cards\">\n";
  for (const RENDER_CARD_S &c : g->cards) put_card(&page, &c);
  page += "</main>\n</body>\n</html>\n";
  return page;
}
