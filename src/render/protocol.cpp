/*
** protocol.cpp -- what a child tells its parent through their pipe, both
** sides: a RENDER_RESULT_S record after each image and a last one when the
** file is done, which with --gallery is followed by card_size bytes of
** the file's card as render_card_text gives it, and then where the
** file's report and lines end in the files the child prints into; a child
** given more files sends theirs after that, file after file. Where the
** child shares memory with its parent, the images of a file are counted in
** a cell of it instead of a record each. Parent and child are one program,
** so a record goes as its bytes in memory.
*/
#include <string.h>
#include "os/os.h"
#include "render/render_steps.h"

void render_tell(int fd, RENDER_RESULT_S *result, const RENDER_CARD_S *card) {
  if (fd < 0) return;
  std::string text;
  if (card) text = render_card_text(card);
  result->card_size = (int)text.size();
  os_write_all(fd, result, sizeof *result);
  os_write_all(fd, text.data(), text.size());
}

void render_take_heard(RENDER_HEARD_S *heard, const char *got, size_t n) {
  heard->pending.append(got, n);
  size_t at = 0;
  while (!heard->last.finished && heard->pending.size() - at >= sizeof heard->last) {
    memcpy(&heard->last, heard->pending.data() + at, sizeof heard->last);
    at += sizeof heard->last;
  }
  heard->pending.erase(0, at);
}

void render_heard_card(const RENDER_HEARD_S *heard, RENDER_CARD_S *card) {
  const RENDER_RESULT_S *last = &heard->last;
  if (last->finished && last->card_size >= 0 && (size_t)last->card_size <= heard->pending.size())
    render_card_parse(heard->pending.substr(0, (size_t)last->card_size), card);
}

void render_tell_ends(int fd, FILE *out, FILE *err) {
  fflush(out);
  fflush(err);
  if (fd < 0) return;
  RENDER_ENDS_S ends = {ftell(out), ftell(err)};
  os_write_all(fd, &ends, sizeof ends);
}

/* Bytes of the card that follows the last result. */
static size_t card_bytes(const RENDER_HEARD_S *heard) {
  return heard->last.card_size > 0 ? (size_t)heard->last.card_size : 0;
}

int render_heard_whole(const RENDER_HEARD_S *heard, RENDER_ENDS_S *ends) {
  size_t card = card_bytes(heard);
  if (!heard->last.finished || heard->pending.size() < card + sizeof(RENDER_ENDS_S)) return 0;
  if (ends) memcpy(ends, heard->pending.data() + card, sizeof *ends);
  return 1;
}

void render_heard_next(RENDER_HEARD_S *heard) {
  size_t whole = card_bytes(heard) + sizeof(RENDER_ENDS_S);
  std::string rest = whole < heard->pending.size() ? heard->pending.substr(whole) : "";
  *heard = RENDER_HEARD_S();
  render_take_heard(heard, rest.data(), rest.size());
}

void render_put_count(int64_t *cell, int file, int images) {
  __atomic_store_n(cell, (int64_t)((uint64_t)(uint32_t)file << 32 | (uint32_t)images), __ATOMIC_RELEASE);
}

int render_get_count(const int64_t *cell, int file) {
  int64_t value = __atomic_load_n(cell, __ATOMIC_ACQUIRE);
  return (int)(value >> 32) == file ? (int)(uint32_t)value : -1;
}
