/*
** json.cpp -- recursive descent over the text, no escapes beyond the basic ones.
*/
#include <stdlib.h>
#include "support/json.h"

// Turns JSON text into a tree of JSON_S values and looks things up in it. json_parse sets a reader
// at the start of the text and calls value, which picks a branch by the next character and calls
// itself for members and items. They share the reader's position and its ok flag, which once false
// stays false. Lookups that find nothing return the one empty value below, so chained indexing
// needs no checks between steps.
static const JSON_S none;

const JSON_S &JSON_S::operator[](const char *name) const {
  auto it = fields.find(name);
  return it == fields.end() ? none : it->second;
}

const JSON_S &JSON_S::operator[](int i) const {
  return i >= 0 && (size_t)i < items.size() ? items[i] : none;
}

struct READER_S {
  const std::string &s;
  size_t at;
  bool ok;
};

static void space(READER_S *r) {
  while (r->at < r->s.size() && (r->s[r->at] == ' ' || r->s[r->at] == '\n' ||
                                 r->s[r->at] == '\t' || r->s[r->at] == '\r'))
    r->at++;
}

static bool eat(READER_S *r, char c) {
  space(r);
  if (r->at < r->s.size() && r->s[r->at] == c) { r->at++; return true; }
  return false;
}

static std::string string_of(READER_S *r) {
  std::string out;
  if (!eat(r, '"')) { r->ok = false; return out; }
  while (r->at < r->s.size() && r->s[r->at] != '"') {
    char c = r->s[r->at++];
    if (c == '\\' && r->at < r->s.size()) {
      char e = r->s[r->at++];
      if (e == 'u') { out += (char)strtol(r->s.substr(r->at, 4).c_str(), nullptr, 16); r->at += 4; }
      else out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    } else {
      out += c;
    }
  }
  if (!eat(r, '"')) r->ok = false;
  return out;
}

static JSON_S value(READER_S *r) {
  JSON_S v;
  space(r);
  if (r->at >= r->s.size()) { r->ok = false; return v; }
  char c = r->s[r->at];
  if (c == '{') {
    r->at++;
    v.kind = JSON_S::OBJECT;
    if (eat(r, '}')) return v;
    do {
      std::string name = string_of(r);
      if (!eat(r, ':')) { r->ok = false; return v; }
      // A name given twice keeps its last value.
      v.fields[name] = value(r);
    } while (r->ok && eat(r, ','));
    if (!eat(r, '}')) r->ok = false;
  } else if (c == '[') {
    r->at++;
    v.kind = JSON_S::ARRAY;
    if (eat(r, ']')) return v;
    // In [1,] the comma leads to one more call of value, which meets the bracket, reads no number
    // and clears ok; the test of ok then ends the loop.
    do v.items.push_back(value(r)); while (r->ok && eat(r, ','));
    if (!eat(r, ']')) r->ok = false;
  } else if (c == '"') {
    v.kind = JSON_S::STRING;
    v.text = string_of(r);
  } else if (r->s.compare(r->at, 4, "true") == 0 || r->s.compare(r->at, 5, "false") == 0) {
    v.kind = JSON_S::BOOL;
    v.truth = c == 't';
    r->at += v.truth ? 4 : 5;
  } else if (r->s.compare(r->at, 4, "null") == 0) {
    // kind stays NUL, its default, so a null reads the same as a missing field.
    r->at += 4;
  } else {
    char *end;
    v.kind = JSON_S::NUMBER;
    v.number = strtod(r->s.c_str() + r->at, &end);
    if (end == r->s.c_str() + r->at) r->ok = false;
    r->at = end - r->s.c_str();
  }
  return v;
}

JSON_S json_parse(const std::string &text, bool *ok) {
  READER_S r{text, 0, true};
  JSON_S v = value(&r);
  // Spaces after the value are allowed; anything else left over makes ok false.
  space(&r);
  *ok = r.ok && r.at == text.size();
  return v;
}
