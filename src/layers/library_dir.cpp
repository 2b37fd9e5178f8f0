/*
** library_dir.cpp -- where the gradient library is: the folder asked for,
** else the first of the usual places that holds a pal32.bmp.
*/
#include <stdlib.h>
#include "layers/layers.h"
#include "os/os.h"

#ifndef KAV_DATA_DIR
#define KAV_DATA_DIR "/usr/local/share/kav_colors"
#endif
#ifndef KAV_SOURCE_DATA_DIR
#define KAV_SOURCE_DATA_DIR "data"
#endif

/* <folder of the running program>/../share/kav_colors, or "". */
static std::string installed_dir(void) {
  std::string dir = os_program_path();
  if (dir.empty()) return "";
  dir = dir.substr(0, dir.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/share/kav_colors";
}

std::string layers_gradient_dir(const char *given, std::string *tried) {
  if (tried) tried->clear();
  if (given && *given) return given;
  const char *env = getenv("KAV_GRADIENTS");
  if (env && *env) {
    if (tried) *tried = env;
    return env;
  }
  const std::string places[] = {"data", installed_dir(), KAV_SOURCE_DATA_DIR, KAV_DATA_DIR};
  for (const std::string &dir : places) {
    if (dir.empty()) continue;
    if (tried) *tried += (tried->empty() ? "" : ", ") + dir;
    OS_FILE_ID_S id;
    if (os_file_id((dir + "/pal32.bmp").c_str(), 1, &id) == 0) return dir;
  }
  return "data";  /* none has one: loading fails there, naming data/ */
}
