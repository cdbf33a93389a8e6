// Reads the segments of a WSQ stream: tables, frame header, comments and the
// quantised coefficients of each block.
#pragma once

#include "Huffman.h"
#include "Markers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wsq::detail {

struct ParsedStream {
  FrameHeader frame;
  Filters filters;
  Quantization quantization;
  std::vector<std::string> comments;
  std::vector<std::int32_t> coefficients;  // blocks in order, subbands in order
  std::array<std::size_t, kBlocks> blockSizes{};
  std::array<HuffmanTable, kBlocks> blockTables;  // the table each block used
};

// blockSizesA: given the frame header and quantization, the coefficient count
// of each block.
using BlockSizes =
    std::function<std::array<std::size_t, kBlocks>(const FrameHeader&, const Quantization&)>;

ParsedStream parseStream(std::span<const std::uint8_t> dataA, const BlockSizes& blockSizesA);

}  // namespace wsq::detail
