/*
** procs.cpp -- processes as /proc shows them.
*/
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include "support/headless.h"
#include "support/procs.h"

// Reads a /proc file whole as text and picks the answer out by its position, keeping nothing
// between calls.
static std::string text_of(const std::string &path) {
  std::vector<uint8_t> b = read_bytes(path);
  return std::string(b.begin(), b.end());
}

std::vector<pid_t> procs_children(pid_t parent) {
  std::vector<pid_t> pids;
  std::string text = text_of("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                             "/children");
  // A pid counts only when a space follows it; the kernel writes one after the last too.
  for (size_t at = 0, end; (end = text.find(' ', at)) != std::string::npos; at = end + 1)
    pids.push_back((pid_t)atoi(text.substr(at, end - at).c_str()));
  return pids;
}

int procs_alive(pid_t pid) {
  std::string stat = text_of("/proc/" + std::to_string(pid) + "/stat");
  // The name may itself hold ')', so the last one ends it: "7 (a) b) S" gives S.
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' &&
         stat[paren + 2] != 'X';
}

long long procs_resident(pid_t pid) {
  std::string statm = text_of("/proc/" + std::to_string(pid) + "/statm");
  // The second field counts resident pages: 300 pages of 4096 bytes give 1228800.
  size_t space = statm.find(' ');
  return space == std::string::npos ? 0 : atoll(statm.c_str() + space + 1) * sysconf(_SC_PAGESIZE);
}
