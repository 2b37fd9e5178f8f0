/*
** bare_window.cpp -- the floor of the viewer's figures on the X server:
** Allegro brought up as the viewer brings it up, the same 800 x 600 window,
** one screen drawn into a buffer and copied to it, then asleep until Esc.
*/
#include <unistd.h>
#include <allegro.h>

int main(void) {
  allegro_init();
  install_keyboard();
  install_timer();
  set_color_depth(32);
  if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 800, 600, 0, 0) < 0) {
    set_color_depth(24);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 800, 600, 0, 0) < 0) return 1;
  }
  BITMAP *buffer = create_bitmap(800, 600);
  if (!buffer) return 1;
  clear_bitmap(buffer);
  textout_ex(buffer, font, "one screen", 8, 8, makecol(255, 255, 255), 0);
  blit(buffer, screen, 0, 0, 0, 0, 800, 600);
  while (!key[KEY_ESC]) usleep(100000);
  destroy_bitmap(buffer);
  return 0;
}
END_OF_MAIN()
