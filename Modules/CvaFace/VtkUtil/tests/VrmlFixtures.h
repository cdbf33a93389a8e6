// A textured sphere written in the VRML layout the face-model reader takes:
// rings of vertices from pole to pole (none on the equator), two triangles
// per ring segment, texture coordinates from a planar projection, one
// texture coordinate per vertex.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vtktest {

struct Sphere {
  double radius = 150;
  unsigned rings = 40, segments = 50;
  std::vector<float> xyz;          // 3 per vertex
  std::vector<unsigned> triangles;  // 3 per triangle

  Sphere() {
    for (unsigned i = 0; i < rings; ++i) {
      const double theta = (i + 0.5) * M_PI / rings;  // from the +y pole
      for (unsigned j = 0; j < segments; ++j) {
        const double phi = 2 * M_PI * j / segments;
        xyz.push_back(float(radius * std::sin(theta) * std::cos(phi)));
        xyz.push_back(float(radius * std::cos(theta)));
        xyz.push_back(float(radius * std::sin(theta) * std::sin(phi)));
      }
    }
    for (unsigned i = 0; i + 1 < rings; ++i)
      for (unsigned j = 0; j < segments; ++j) {
        const unsigned a = i * segments + j, b = i * segments + (j + 1) % segments;
        const unsigned c = a + segments, d = b + segments;
        triangles.insert(triangles.end(), {a, c, b, b, c, d});
      }
  }
  unsigned vertices() const { return unsigned(xyz.size() / 3); }

  std::string vrml() const {
    std::ostringstream text;
    text.precision(9);  // floats read back exactly
    text << "#VRML V2.0 utf8\n\nShape {\n  geometry IndexedFaceSet {\n    coord Coordinate {\n      point [\n";
    for (unsigned v = 0; v < vertices(); ++v)
      text << "        " << xyz[3 * v] << " " << xyz[3 * v + 1] << " " << xyz[3 * v + 2]
           << (v + 1 < vertices() ? ",\n" : "\n");
    text << "      ]\n    }\n";
    auto indices = [&](const char* headerA) {
      text << "    " << headerA << "\n";
      const std::size_t count = triangles.size() / 3;
      for (std::size_t t = 0; t < count; ++t)
        text << "      " << triangles[3 * t] << " " << triangles[3 * t + 1] << " " << triangles[3 * t + 2] << " -1"
             << (t + 1 < count ? ",\n" : " ]\n");
    };
    indices("coordIndex [");
    text << "    texCoord TextureCoordinate { point [\n";
    for (unsigned v = 0; v < vertices(); ++v)
      text << "      " << (xyz[3 * v] / radius + 1) / 2 << " " << (xyz[3 * v + 1] / radius + 1) / 2
           << (v + 1 < vertices() ? ",\n" : " ]\n");
    indices("texCoordIndex [");
    text << "  }\n}\n";
    return text.str();
  }
};

}  // namespace vtktest
