/*
** The pipe from a child to its parent, read as the parent reads it: a
** child's files one after another (a result after each image, the last
** with the card's text, then where its printing ended), in pieces of any
** size, each file taken whole only once all of it came, and nothing of the
** next file's mixed into it.
*/
#include <string.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "render/render_steps.h"

namespace {

std::string bytes_of(const void *at, size_t n) { return std::string((const char *)at, n); }

struct FILE_S {            /* one file as a child tells it */
  int images, status;
  int with_card;
  RENDER_ENDS_S ends;
};

RENDER_CARD_S card_of(int frames) {
  RENDER_CARD_S c;
  c.loaded = 1;
  c.frames = {frames, 0, 2};
  c.layers.push_back({"Skin", -1, 7, 412, {0x102030, 0xffffff}});
  return c;
}

/* The bytes of file f, the card made of `frames` when it has one. */
std::string told(const FILE_S &f, int frames) {
  std::string s;
  RENDER_RESULT_S r = {};
  for (int i = 1; i <= f.images; i++) {
    r.images = i;
    s += bytes_of(&r, sizeof r);
  }
  RENDER_CARD_S card = card_of(frames);
  std::string text = f.with_card ? render_card_text(&card) : "";
  r.status = f.status;
  r.finished = 1;
  r.card_size = (int)text.size();
  return s + bytes_of(&r, sizeof r) + text + bytes_of(&f.ends, sizeof f.ends);
}

TEST(RenderProtocol, FilesOneAfterAnotherInPiecesOfAnySize) {
  const std::vector<FILE_S> files = {
      {3, RENDER_OK, 1, {120, 0}},
      {0, RENDER_FAILED, 1, {120, 77}},     /* no image, lines only */
      {2, RENDER_OK, 0, {4000, 77}},        /* no card: no --gallery */
      {1, RENDER_USAGE, 0, {4000, 9000}},
  };
  std::string stream;
  for (size_t i = 0; i < files.size(); i++) stream += told(files[i], (int)i + 5);
  for (size_t piece : {1, 3, 7, 16, 40, 1000, 100000}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    RENDER_HEARD_S heard = RENDER_HEARD_S();
    size_t file = 0;
    int most_images = 0;
    for (size_t at = 0; at < stream.size(); at += piece) {
      std::string got = stream.substr(at, piece);
      render_take_heard(&heard, got.data(), got.size());
      RENDER_ENDS_S ends;
      while (file < files.size() && render_heard_whole(&heard, &ends)) {
        const FILE_S &f = files[file];
        EXPECT_EQ(heard.last.status, f.status) << file;
        EXPECT_EQ(heard.last.images, f.images) << file;
        EXPECT_EQ(ends.out, f.ends.out) << file;
        EXPECT_EQ(ends.err, f.ends.err) << file;
        RENDER_CARD_S card;
        render_heard_card(&heard, &card);
        EXPECT_EQ(card.frames, f.with_card ? card_of((int)file + 5).frames : std::vector<int>{}) << file;
        render_heard_next(&heard);
        file++;
        most_images = 0;
      }
      /* before its last result, the count of images written so far */
      if (file < files.size() && !heard.last.finished) {
        EXPECT_GE(heard.last.images, most_images);
        EXPECT_LE(heard.last.images, files[file].images);
        most_images = heard.last.images;
      }
    }
    EXPECT_EQ(file, files.size());
    EXPECT_TRUE(heard.pending.empty());
  }
}

TEST(RenderProtocol, NotWholeUntilTheEndsCame) {
  FILE_S f = {2, RENDER_OK, 1, {10, 20}};
  std::string all = told(f, 3);
  RENDER_HEARD_S heard = RENDER_HEARD_S();
  render_take_heard(&heard, all.data(), all.size() - 1);
  EXPECT_TRUE(heard.last.finished);
  EXPECT_FALSE(render_heard_whole(&heard, NULL));
  render_take_heard(&heard, all.data() + all.size() - 1, 1);
  EXPECT_TRUE(render_heard_whole(&heard, NULL));
}

}  // namespace
