// Directions in 4.5-degree units (80 to the circle): the piecewise-linear
// point directions of engine 7 and the signed wraps. Stateless.
#pragma once

#include <cstdint>

namespace finger6 {

// d brought into -39..40 (full modulo; -80 gives 0, -40 gives 40, 41 gives -39).
inline int Wrap80(int d) {
  int r = d % 80;
  if (r > 40) r -= 80;
  if (r < -39) r += 80;
  return r;
}
inline int CircDiff80(int d) {
  const int w = Wrap80(d);
  return w < 0 ? -w : w;
}
// v brought into 0..79.
inline int Mod80(int v) { return ((v % 80) + 80) % 80; }

// 0..80 from (x0, y0) to (x1, y1); 81 for the same point.
int Direction80(int x0, int y0, int x1, int y1);
// Points packed x low, y high; -39..40, 81 for the same point.
int SignedDirection80(int x0, int y0, int x1, int y1);

}  // namespace finger6
