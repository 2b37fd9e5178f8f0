/*
** pcx_to_png.cpp -- turns a picture the viewer wrote (PCX, any depth) into
** an RGB PNG, for the README.  pcx_to_png IN.pcx OUT.png
*/
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>
#include "layers/layers.h"
#include "render/render.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: pcx_to_png IN.pcx OUT.png\n");
    return 2;
  }
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(32);
  /* read through its bytes: Allegro's names depend on the locale */
  std::vector<unsigned char> bytes;
  FILE *f = fopen(argv[1], "rb");
  if (f) {
    int c;
    while ((c = getc(f)) != EOF) bytes.push_back((unsigned char)c);
    fclose(f);
  }
  /* converted to 32 bits */
  BITMAP *bmp = layers_decode_picture(bytes.data(), (long)bytes.size(), LAYERS_PICTURE_PCX, NULL);
  if (!bmp) {
    fprintf(stderr, "pcx_to_png: can't read %s\n", argv[1]);
    return 1;
  }
  int r = render_write_image(argv[2], NULL, bmp, NULL, NULL, RENDER_PNG, NULL);
  destroy_bitmap(bmp);
  return r == 0 ? 0 : 1;
}
END_OF_MAIN()
