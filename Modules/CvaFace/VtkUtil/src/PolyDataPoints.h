// The POINTS section of a VTK legacy polydata file held in memory (ASCII or
// binary body, float or double coordinates, big-endian in binary), read
// without VTK's parser. The count is bounded by the bytes present; every
// coordinate must be finite and fit a float. Failures throw kqxcp::Exception
// naming the source and what was wrong.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kqvut {

// x, y, z of each point in turn.
std::vector<float> readPolyDataPoints(std::string_view bytesA, const std::string& sourceA);

}  // namespace kqvut
