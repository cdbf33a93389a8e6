// The depth-model and landmark files of the rotation warp: VTK legacy
// polydata, plain or enciphered with Blowfish-ECB under the face module's
// script key (zero padding of the last block cut off). Files are bounded in
// size before being read whole. Failures throw kqxcp::Exception, a file that
// cannot be opened kqxcp::IOException "cannot open file : " + name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqvut {

class ModelFile {
public:
  static constexpr std::uint64_t maxBytesC = 64ull << 20;

  // Whether the file begins with "# vtk DataFile" (a plain file).
  static bool isAscii(const std::string& nameA);
  // The whole file deciphered, cut at the first zero byte of its last 8.
  static std::string decrypt(const std::string& nameA, const std::string& keyA);
  // The POINTS of the file (x, y, z per point), deciphered first unless plain.
  static std::vector<float> readPoints(const std::string& nameA, const std::string& keyA);

private:
  static std::string readWhole(const std::string& nameA);
};

}  // namespace kqvut
