// Mesh records of the 3D face model: model units, x right, y down, z towards
// the viewer.
#pragma once

#include <array>
#include <cstdint>

namespace Calder {

struct Vertex {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  bool operator==(const Vertex&) const = default;
};

// Three vertex indices.
struct Triangle {
  std::array<int32_t, 3> v{};
  bool operator==(const Triangle&) const = default;
};

}  // namespace Calder
