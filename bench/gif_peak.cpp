/*
** gif_peak.cpp -- the most memory kav_render holds while it writes the GIF
** of three 8192 x 8192 frames, measured on the program itself, against the
** bytes of the pictures it must hold anyway.
*/
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include "bench.h"

/* Peak resident bytes of kav_render writing `file` as GIFs into `out`, its
   children included; -1 when it failed. */
static double gif_peak(const std::string &file, const std::string &out) {
  fflush(stdout);  /* else the child would print the table so far once more */
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(126);
    execl(KAV_RENDER, KAV_RENDER, file.c_str(), "--format", "gif", "--jobs", "1", "--out",
          out.c_str(), (char *)NULL);
    _exit(127);
  }
  int status = 0;
  struct rusage used;
  if (wait4(pid, &status, 0, &used) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return (double)used.ru_maxrss * 1024;  /* kilobytes */
}

void bench_print_gif_peak_row(void) {
  const char *figure = "peak memory, GIF of 3 x 8192 x 8192", *floor = "bytes its pictures need";
  const double pictures = 3.0 * 8192 * 8192, mib = 1024.0 * 1024.0;
  const std::string dir = bench_inputs()->dir, file = dir + "/peak_gif.bam";
  char floor_value[32], value[32];
  snprintf(floor_value, sizeof floor_value, "%.1f MiB", pictures / mib);
  double peak = -1;
  if (!dir.empty() && bench_write_file(file, bench_huge_animation()) == 0)
    peak = gif_peak(file, dir + "/peak_gif");
  unlink(file.c_str());
  if (peak < 0) {
    bench_print_line(figure, "not run", floor, floor_value, -1, "", "");
    return;
  }
  snprintf(value, sizeof value, "%.1f MiB", peak / mib);
  bench_print_line(figure, value, floor, floor_value, peak / pictures, "<= 1.3 x",
                   peak <= 1.3 * pictures ? "met" : "NOT MET");
  printf("    (the whole program: its pictures, the libraries and the GIF's rows and rectangles)\n");
}
