/*
** layer_table.cpp -- the layer table's and the user's choice's start values.
*/
#include <string.h>
#include "layers/layers.h"
#include "layers/panel_layout.h"

// Sets the state a choice has before frames, user file or gradient library adjust it; record 0
// sits at 0,0, and layer 3 stands three pitches below PANEL_LABEL_TOP.
void init_layer_table(LAYER_S *layers) {
  static const char *const names[LAYER_COUNT] = {
    "xx : None   ", "F1 : Hair   ", "F2 : Skin   ",
    "F3 : Cloth 1", "F4 : Cloth 2", "F5 : Cloth 3"};
  static const int keys[LAYER_COUNT] = {0, KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5};
  memset(layers, 0, sizeof(LAYER_S) * LAYER_COUNT);
  for (int k = 0; k < LAYER_COUNT; k++) {
    layers[k].name = names[k];
    layers[k].key = keys[k];
    layers[k].x = k ? PANEL_LABEL_X : 0;
    layers[k].y = k ? PANEL_LAYER_PITCH * k + PANEL_LABEL_TOP : 0;
  }
}

// The clearing leaves dir and frame 0, and would also wipe a scan's marks if run later.
void init_choice(CHOICE_S *c) {
  memset(c, 0, sizeof(*c));
  init_layer_table(c->layers);
  c->show_pivot = -1;
}

// With 10 rows, row 9 stays, while 10 and -1 both become 0.
void layers_fit_rows(LAYER_S *layers, int rows) {
  for (int k = 1; k < LAYER_COUNT; k++)
    if (layers[k].row < 0 || layers[k].row >= rows) layers[k].row = 0;
}
