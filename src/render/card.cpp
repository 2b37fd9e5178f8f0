/*
** card.cpp -- a gallery card: the facts of an opened animation, and the
** card as text, the form in which a child process hands it to its parent
** after its last result. Strings go as their length and their bytes, so
** any name survives.
*/
#include <stdlib.h>
#include <algorithm>
#include "render/render.h"

/* Non-zero when direction d has frames and none draws more than a pixel. */
static int blank_dir(const BAM_ANIMATION_S *bam, int d) {
  const BAM_DIR_S *dir = &bam->anim->dirs[d];
  for (int f = 0; f < dir->frame_count; f++) {
    const BAM_FRAME_S *fr = &dir->frames[f];
    // The product is taken in 64 bits so that large sides can't overflow. A frame larger than a
    // pixel for which bam_frame_bitmap gives null doesn't stop the direction from being blank.
    if (fr->w * (int64_t)fr->h > 1 && bam_frame_bitmap(bam, fr)) return 0;
  }
  return dir->frame_count > 0;
}

// Only loaded, frames, blank and layers are filled anew; previews, sub, file, status and lines
// stay as the caller had them. frames and blank grow in step, so one index serves both.
void render_card_facts(const BAM_ANIMATION_S *bam, const LAYER_S *layers, const BITMAP *pal32,
                       const int *cmap_idx, RENDER_CARD_S *card) {
  card->loaded = 1;
  card->frames.clear();
  card->blank.clear();
  card->layers.clear();
  for (int d = 0; d < bam->anim->dir_count; d++) {
    card->frames.push_back(bam->anim->dirs[d].frame_count);
    card->blank.push_back(blank_dir(bam, d));
  }
  // Layer 0 is never listed, and with null layers the card gets none.
  for (int k = 1; layers && k < LAYER_COUNT; k++) {
    if (layers[k].used != -1) continue;
    RENDER_CARD_LAYER_S l;
    l.name = render_layer_name(&layers[k]);
    l.layer = k;
    l.active = layers[k].active;
    l.row = layers[k].row;
    // A row outside pal32 gets number 0, which keeps cmap_idx from being read at a negative row or
    // one past the bitmap's height.
    l.number = l.row >= 0 && l.row < pal32->h ? cmap_idx[l.row] : 0;
    for (int i = 0; i < 256; i++) {  /* each colour once, in palette order */
      if (bam->bam_pal[i].tag != k) continue;
      const RGB &c = bam->pal[i];
      // Packed as 0xRRGGBB: 255, 128, 0 becomes 0xff8000. Entries that bam_8bit brings to the same
      // values count as one colour below.
      uint32_t rgb = (uint32_t)bam_8bit(c.r) << 16 | (uint32_t)bam_8bit(c.g) << 8 | bam_8bit(c.b);
      if (std::find(l.colours.begin(), l.colours.end(), rgb) == l.colours.end())
        l.colours.push_back(rgb);
    }
    card->layers.push_back(l);
  }
}

static void put_string(std::string *to, const std::string &s) {
  *to += std::to_string(s.size()) + " " + s + "\n";
}

// render_card_parse reads the fields in exactly this order, so the two must change together. file,
// status and lines aren't written. A loaded card with two directions of 12 and 0 frames, neither
// blank, begins "card 1 2 12 0 0 0".
std::string render_card_text(const RENDER_CARD_S *c) {
  std::string t = "card " + std::to_string(c->loaded) + " " + std::to_string(c->frames.size());
  for (size_t d = 0; d < c->frames.size(); d++)
    t += " " + std::to_string(c->frames[d]) + " " + (d < c->blank.size() && c->blank[d] ? "1" : "0");
  t += "\n" + std::to_string(c->layers.size()) + "\n";
  for (const RENDER_CARD_LAYER_S &l : c->layers) {
    t += std::to_string(l.layer) + " " + std::to_string(l.active) + " " + std::to_string(l.row) +
         " " + std::to_string(l.number) + " " + std::to_string(l.colours.size());
    for (uint32_t rgb : l.colours) t += " " + std::to_string(rgb);
    t += "\n";
    put_string(&t, l.name);
  }
  t += std::to_string(c->previews.size()) + "\n";
  for (const RENDER_PREVIEW_S &p : c->previews) {
    t += std::to_string(p.dir) + " " + std::to_string(p.shown) + "\n";
    put_string(&t, p.name);
  }
  put_string(&t, c->sub);
  return t;
}

struct TEXT_S {         /* card text being read */
  const char *at, *end;
  int bad;
};

static long get_number(TEXT_S *t) {
  while (t->at < t->end && (*t->at == ' ' || *t->at == '\n')) t->at++;
  // strtol needs a terminated string and must not read past end, so at most 24 bytes are copied
  // out for it.
  std::string digits(t->at, (size_t)(t->end - t->at < 24 ? t->end - t->at : 24));
  char *stop;
  long v = strtol(digits.c_str(), &stop, 10);
  // Nothing here clears bad again, so a caller can read several fields and test it once.
  if (stop == digits.c_str()) t->bad = 1;
  t->at += stop - digits.c_str();
  return v;
}

static std::string get_string(TEXT_S *t) {
  long n = get_number(t);
  if (t->bad || n < 0 || t->end - t->at < n + 1) return t->bad = 1, "";
  std::string s(t->at + 1, (size_t)n);  /* after the one space */
  // The newline put_string adds stays unread; the next get_number skips it.
  t->at += n + 1;
  return s;
}

/* A count of things each at least `least` bytes long that the rest can hold. */
static long get_count(TEXT_S *t, long least) {
  long n = get_number(t);
  // Keeps a damaged count from driving a long loop: with 8 bytes left and least 4, counts up to 8
  // / 4 + 1 = 3 pass.
  if (n < 0 || n > (t->end - t->at) / least + 1) t->bad = 1;
  return t->bad ? 0 : n;
}

int render_card_parse(const std::string &text, RENDER_CARD_S *card) {
  TEXT_S t = {text.data(), text.data() + text.size(), 0};
  if (text.compare(0, 5, "card ") != 0) return -1;
  t.at += 5;
  // Filled aside, so text that fails halfway leaves *card untouched.
  RENDER_CARD_S c;
  c.loaded = (int)get_number(&t);
  for (long n = get_count(&t, 4); !t.bad && n > 0; n--) {
    c.frames.push_back((int)get_number(&t));
    c.blank.push_back((int)get_number(&t));
  }
  for (long n = get_count(&t, 12); !t.bad && n > 0; n--) {
    RENDER_CARD_LAYER_S l;
    l.layer = (int)get_number(&t);
    l.active = (int)get_number(&t);
    l.row = (int)get_number(&t);
    l.number = (int)get_number(&t);
    for (long k = get_count(&t, 2); !t.bad && k > 0; k--) l.colours.push_back((uint32_t)get_number(&t));
    l.name = get_string(&t);
    c.layers.push_back(l);
  }
  for (long n = get_count(&t, 6); !t.bad && n > 0; n--) {
    RENDER_PREVIEW_S p;
    p.dir = (int)get_number(&t);
    p.shown = (int)get_number(&t);
    p.name = get_string(&t);
    c.previews.push_back(p);
  }
  c.sub = get_string(&t);
  if (t.bad) return -1;
  // The text doesn't carry these three, so the caller's own values are kept.
  c.file = card->file;
  c.status = card->status;
  c.lines = card->lines;
  *card = c;
  return 0;
}
