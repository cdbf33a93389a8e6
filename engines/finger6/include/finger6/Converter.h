// Template conversion: every source is read into a format-7 record, which the
// target's writer turns into the target. Sources are read only within the
// buffer size of their format. Stateless.
#pragma once

#include <cstdint>
#include <vector>

#include "finger6/MinutiaRecord.h"

namespace finger6 {

struct ConvertInputs {
  const std::int32_t* fingerPosition = nullptr;  // 0..10 when given
  const std::int32_t* impressionType = nullptr;  // 0..8 when given
  const std::uint32_t* width = nullptr;
  const std::uint32_t* height = nullptr;
};

struct ConvertOutputs {
  std::uint32_t* recordWidth = nullptr;  // the image size an INCITS or ISO source states
  std::uint32_t* recordHeight = nullptr;
};

// 0 and the target in out; -3 a reader or writer failed; -4 a bad finger
// position or impression type, an unusable format-0 envelope, payload or
// trailer, or an unopenable format-1 envelope; -5 a format this path does not
// handle. `source` holds the buffer size of its format.
std::int32_t ConvertTemplateCore(const std::uint8_t* source, std::int32_t sourceFormat, const ConvertInputs& in,
                                 std::int32_t targetFormat, const ConvertOutputs& outs, std::vector<std::uint8_t>& out);

// The format-7 record of any readable source, as matching and loading take it:
// format 7 read as it is, format 1 through the transport reader, the others
// through the converter. 0 or the reader's code.
std::int32_t ReadAsMinutiaRecord(const std::uint8_t* source, std::int32_t format, MinutiaRecord& out);

}  // namespace finger6
