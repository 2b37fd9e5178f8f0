/*
** json.h -- test support: a small JSON reader, enough to read back what
** the programs print.
*/
#ifndef KAV_TEST_JSON_H
#define KAV_TEST_JSON_H

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JSON_S {
  enum { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
  double number = 0;
  bool truth = false;
  std::string text;
  std::vector<JSON_S> items;
  std::map<std::string, JSON_S> fields;

  const JSON_S &operator[](const char *name) const;
  const JSON_S &operator[](int i) const;
  int num() const { return (int)number; }
};

/* Parse a whole text; ok is set to false on any syntax error. */
JSON_S json_parse(const std::string &text, bool *ok);

#endif
