#include "Fylgor6_RqF66.h"

#include "rqf/Fg6Raw.h"

extern "C" {

int RqF66ConvertFG6ToFG5Raw(const std::uint8_t* src, std::uint8_t* dst, int* outLen) {
  return rqf::ConvertFG6ToFG5Raw(src, dst, outLen);
}

int RqF66GetMaxFingerFG5RawSize() { return rqf::kFg5RawMaxSize; }
}
