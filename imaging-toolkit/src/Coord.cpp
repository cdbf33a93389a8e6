#include "imaging-toolkit/Coord.h"

#include <iostream>

namespace Nuvx {

template <class T>
void Coord2D<T>::print() const {
  std::cout << "(x,y)=(" << x << ", " << y << ")\n";
}

void Coord3D<float>::print() const {
  std::cout << "(x,y,z)=(" << x << ", " << y << ", " << z << ")\n";
}

template class Coord2D<int>;
template class Coord2D<float>;

}  // namespace Nuvx
