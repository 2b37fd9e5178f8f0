/*
** make_gradients.cpp -- writes the gradient library: data/pal32.bmp, one
** 32-shade ramp per pixel row, and data/pal32idx.txt, the rows' numbers.
** Each ramp runs from its dark colour through its middle one to its light
** one; the table below is the library.
** Usage: make_gradients [pal32.bmp pal32idx.txt]
*/
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <allegro.h>

// Builds a picture of colour ramps from a fixed table, plus a text list of its row numbers. Each
// table entry gives one pixel row: main walks the rows and columns, shade picks the half of the
// ramp a column falls in, and mix blends that half's two tones channel by channel. The picture is
// saved first and the list after it, and both take their row count from the table's size, so they
// agree on how many gradients there are. A failure at any step prints a message and ends the
// program with 1.
enum { SHADES = 32 };

// One colour, with channels in 0 to 255 as makecol24 expects. Blending between two tones in that
// range cannot leave it, so nothing later clamps.
struct TONE_S { int r, g, b; };

struct GRADIENT_S {
  const char *name;
  // The order matters, because the table fills these by position. The dark and light tones appear
  // unchanged at the two ends of the row, while the mid tone is only approached from both sides.
  TONE_S dark, mid, light;
};

// An entry's position is its row in the picture and its number in the list: "skin pale" is 0, and
// "hair black", after fourteen skins, is 14. Inserting, removing or reordering entries renumbers
// those that follow, whereas appending at the end leaves existing numbers alone.
static const GRADIENT_S library[] = {
  /* skin */
  {"skin pale",        {70, 40, 35},  {225, 180, 160}, {255, 240, 230}},
  {"skin fair",        {80, 45, 35},  {230, 170, 140}, {255, 235, 215}},
  {"skin light",       {75, 40, 28},  {215, 155, 120}, {255, 228, 200}},
  {"skin medium",      {65, 35, 22},  {195, 130, 90},  {250, 215, 180}},
  {"skin tan",         {60, 32, 18},  {180, 115, 70},  {245, 205, 160}},
  {"skin olive",       {50, 35, 18},  {170, 125, 80},  {235, 210, 165}},
  {"skin brown",       {40, 22, 12},  {140, 85, 50},   {225, 175, 135}},
  {"skin dark brown",  {30, 16, 10},  {105, 62, 38},   {200, 150, 115}},
  {"skin deep",        {20, 10, 8},   {75, 45, 30},    {170, 125, 100}},
  {"skin ebony",       {12, 6, 5},    {55, 33, 25},    {140, 100, 85}},
  {"skin orc",         {20, 35, 10},  {100, 140, 60},  {210, 235, 170}},
  {"skin undead",      {30, 35, 30},  {130, 140, 120}, {225, 230, 210}},
  {"skin demon",       {40, 5, 5},    {170, 50, 40},   {255, 180, 150}},
  {"skin frost",       {10, 20, 45},  {70, 110, 175},  {190, 215, 250}},
  /* hair */
  {"hair black",       {5, 5, 8},     {40, 38, 45},    {130, 130, 150}},
  {"hair dark brown",  {15, 8, 5},    {70, 42, 25},    {170, 125, 90}},
  {"hair brown",       {25, 12, 6},   {110, 65, 35},   {210, 160, 110}},
  {"hair chestnut",    {30, 10, 5},   {130, 60, 30},   {225, 150, 100}},
  {"hair auburn",      {35, 8, 5},    {150, 50, 25},   {235, 140, 95}},
  {"hair ginger",      {50, 15, 5},   {200, 90, 30},   {255, 200, 130}},
  {"hair strawberry",  {60, 25, 15},  {210, 130, 90},  {255, 220, 180}},
  {"hair blonde",      {60, 40, 15},  {210, 170, 90},  {255, 245, 190}},
  {"hair platinum",    {70, 65, 55},  {210, 205, 185}, {255, 255, 245}},
  {"hair grey",        {35, 35, 38},  {140, 140, 145}, {240, 240, 245}},
  {"hair white",       {80, 80, 90},  {200, 200, 210}, {255, 255, 255}},
  /* metals */
  {"gold",             {50, 30, 0},   {210, 160, 30},  {255, 250, 190}},
  {"old gold",         {40, 28, 5},   {160, 125, 40},  {240, 225, 150}},
  {"silver",           {30, 32, 38},  {170, 175, 185}, {255, 255, 255}},
  {"bronze",           {40, 22, 8},   {160, 100, 45},  {245, 210, 150}},
  {"copper",           {45, 15, 5},   {185, 90, 50},   {255, 200, 160}},
  {"brass",            {45, 35, 10},  {180, 150, 65},  {250, 240, 170}},
  {"iron",             {20, 20, 22},  {100, 100, 105}, {205, 205, 210}},
  {"steel",            {20, 24, 30},  {120, 130, 145}, {235, 240, 250}},
  {"dark iron",        {10, 10, 12},  {60, 58, 60},    {150, 145, 145}},
  {"mithril",          {20, 30, 45},  {140, 170, 200}, {240, 250, 255}},
  {"rust",             {35, 12, 5},   {140, 60, 25},   {225, 150, 90}},
  /* leathers */
  {"leather tan",      {45, 28, 12},  {170, 120, 70},  {240, 210, 160}},
  {"leather brown",    {30, 15, 6},   {120, 70, 35},   {215, 165, 115}},
  {"leather dark",     {15, 8, 4},    {70, 40, 22},    {160, 115, 80}},
  {"leather red",      {35, 8, 5},    {130, 45, 30},   {220, 135, 105}},
  {"leather black",    {8, 6, 6},     {45, 38, 35},    {130, 120, 115}},
  {"suede",            {40, 30, 20},  {150, 120, 90},  {225, 205, 175}},
  /* cloth dyes, round the hue circle */
  {"red",              {40, 0, 0},    {190, 25, 25},   {255, 190, 180}},
  {"crimson",          {35, 0, 10},   {165, 15, 50},   {255, 170, 190}},
  {"vermilion",        {45, 8, 0},    {215, 65, 25},   {255, 200, 170}},
  {"orange",           {50, 15, 0},   {230, 115, 20},  {255, 220, 170}},
  {"amber",            {50, 25, 0},   {225, 150, 20},  {255, 235, 170}},
  {"yellow",           {50, 40, 0},   {230, 205, 40},  {255, 255, 200}},
  {"chartreuse",       {30, 40, 0},   {165, 200, 30},  {235, 255, 190}},
  {"lime",             {10, 40, 0},   {90, 190, 30},   {210, 255, 180}},
  {"green",            {0, 30, 5},    {35, 150, 50},   {190, 245, 190}},
  {"forest green",     {0, 20, 5},    {30, 95, 40},    {160, 210, 150}},
  {"emerald",          {0, 35, 20},   {20, 160, 100},  {180, 250, 215}},
  {"teal",             {0, 30, 30},   {20, 130, 130},  {175, 235, 230}},
  {"turquoise",        {0, 35, 40},   {40, 185, 190},  {200, 255, 250}},
  {"sky blue",         {5, 25, 50},   {70, 150, 220},  {210, 235, 255}},
  {"azure",            {0, 15, 50},   {30, 110, 210},  {190, 220, 255}},
  {"blue",             {0, 0, 45},    {35, 55, 200},   {190, 200, 255}},
  {"navy",             {0, 0, 25},    {25, 35, 120},   {150, 165, 220}},
  {"indigo",           {10, 0, 40},   {70, 35, 160},   {200, 185, 250}},
  {"violet",           {25, 0, 45},   {130, 60, 200},  {225, 200, 255}},
  {"purple",           {25, 0, 30},   {120, 30, 140},  {225, 180, 235}},
  {"magenta",          {40, 0, 35},   {195, 35, 170},  {255, 190, 240}},
  {"rose",             {45, 5, 20},   {210, 80, 130},  {255, 210, 225}},
  {"pink",             {60, 25, 35},  {235, 140, 170}, {255, 230, 240}},
  {"maroon",           {20, 0, 5},    {100, 20, 35},   {210, 140, 150}},
  {"plum",             {25, 5, 20},   {105, 45, 85},   {215, 175, 205}},
  {"olive",            {25, 25, 5},   {120, 120, 40},  {225, 225, 160}},
  {"khaki",            {40, 35, 20},  {170, 155, 100}, {245, 235, 200}},
  {"mustard",          {45, 30, 0},   {190, 150, 35},  {250, 235, 160}},
  {"slate blue",       {15, 20, 35},  {85, 100, 140},  {205, 215, 240}},
  {"sea green",        {5, 25, 20},   {60, 130, 105},  {190, 235, 215}},
  /* greys and undyed cloth */
  {"grey",             {0, 0, 0},     {128, 128, 128}, {255, 255, 255}},
  {"warm grey",        {20, 15, 10},  {135, 125, 115}, {245, 240, 230}},
  {"cool grey",        {10, 15, 20},  {115, 125, 135}, {230, 240, 250}},
  {"charcoal",         {5, 5, 5},     {45, 45, 48},    {120, 120, 125}},
  {"stone",            {30, 28, 25},  {125, 120, 110}, {225, 220, 205}},
  {"linen",            {60, 55, 45},  {200, 190, 170}, {255, 252, 240}},
  {"bone",             {50, 42, 30},  {190, 175, 145}, {250, 245, 225}},
};

// Counted at compile time, so a new table entry lengthens both outputs with no other change.
enum { ROWS = sizeof(library) / sizeof(library[0]) };

static int mix(int a, int b, int num, int den) {
  // The cast keeps the fraction until lround: mix(0, 128, 30, 31) is 123.87 and gives 124, where
  // integer division would give 123. A falling channel works too, as b - a may be negative. num 0
  // returns a exactly, and num equal to den returns b.
  return (int)lround(a + (double)(b - a) * num / den);
}

/* Shade k of 0 .. 31: dark to mid over the first half, mid to light after. */
static TONE_S shade(const GRADIENT_S *g, int k) {
  const int half = SHADES - 1;  /* positions 0 .. 62 in steps of 2 */
  // Doubling k puts the midpoint, 31, on a whole number. Being odd, it is never hit by a shade: k
  // = 15 lands on 30 and k = 16 on 32, one step either side of the mid tone.
  int pos = 2 * k;
  const TONE_S *a = pos <= half ? &g->dark : &g->mid;
  const TONE_S *b = pos <= half ? &g->mid : &g->light;
  // Distance into the chosen half, out of 31. For "grey", k = 15 gives 30/31 of the way from 0 to
  // 128, which is 124; k = 16 gives 1/31 of the way from 128 to 255, which is 132. At k = 31 it is
  // 31, the light tone itself.
  int num = pos <= half ? pos : pos - half;
  TONE_S t = {mix(a->r, b->r, num, half), mix(a->g, b->g, num, half),
              mix(a->b, b->b, num, half)};
  return t;
}

int main(int argc, char **argv) {
  // Both names must be given to replace the defaults; a single argument is ignored. The defaults
  // are relative, so the program then has to run from the directory that holds data.
  const char *bmp_name = argc > 2 ? argv[1] : "data/pal32.bmp";
  const char *idx_name = argc > 2 ? argv[2] : "data/pal32idx.txt";
  // Allegro must be set up before any bitmap is created. SYSTEM_NONE needs no window or display,
  // and passing atexit lets Allegro shut itself down on every return below.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    printf("can't initialise the graphics library\n");
    return 1;
  }
  // The depth is stated here, so the picture is 24-bit whatever Allegro's current colour depth is.
  // makecol24 below has to match it.
  BITMAP *bmp = create_bitmap_ex(24, SHADES, ROWS);
  if (!bmp) {
    printf("can't create a %i x %i bitmap\n", SHADES, ROWS);
    return 1;
  }
  for (int y = 0; y < ROWS; y++)
    for (int k = 0; k < SHADES; k++) {
      TONE_S t = shade(&library[y], k);
      putpixel(bmp, k, y, makecol24(t.r, t.g, t.b));
    }
  PALETTE pal;
  // save_bitmap takes a palette, but a 24-bit picture carries its colours in the pixels, so the
  // current one will do.
  get_palette(pal);
  // Allegro picks the format from the file name's extension, so a name given on the command line
  // needs one it can write. The result is kept so that the bitmap is freed on success and failure
  // alike.
  int status = save_bitmap(bmp_name, bmp, pal);
  destroy_bitmap(bmp);
  if (status != 0) {
    printf("can't write %s\n", bmp_name);
    return 1;
  }
  FILE *f = fopen(idx_name, "w");
  // The picture has already been written by now, so stopping here leaves it in place without a
  // matching new list.
  if (!f) {
    printf("can't write %s\n", idx_name);
    return 1;
  }
  // One number a line, from 0 to ROWS - 1, in the same order as the pixel rows.
  for (int y = 0; y < ROWS; y++) fprintf(f, "%i\n", y);
  fclose(f);
  return 0;
}
// Allegro needs this after main on platforms where it supplies the real entry point itself.
END_OF_MAIN()
