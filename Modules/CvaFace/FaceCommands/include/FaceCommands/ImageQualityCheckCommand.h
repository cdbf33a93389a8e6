// The base of the portrait check commands and the check records that the
// portrait facade lends to the registry for one run. A null record is
// skipped: nothing is recorded there.
#pragma once

#include "FaceCommands/ProcessingCommand.h"

#include <cstdint>

namespace kqegm {
class ImageQualityCheckBitString;
class ImageQualityCheckLogData;
}  // namespace kqegm

namespace kqcmd {

// The applied and passed bit strings and the log data of one image type.
struct LentRecords {
  kqegm::ImageQualityCheckBitString* applied = nullptr;
  kqegm::ImageQualityCheckBitString* passed = nullptr;
  kqegm::ImageQualityCheckLogData* log = nullptr;

  static LentRecords fullFrontal(const CommandData& dataA);
  static LentRecords token(const CommandData& dataA);

  // Sets the bit as applied and, when failedA, as not passed.
  void mark(unsigned bitA, bool failedA) const;
  // The low byte of valueA at posA.
  void logByte(unsigned posA, int valueA) const;
  // valueA as 16 bits, high byte first, at posA and posA + 1.
  void log16(unsigned posA, int valueA) const;
};

class ImageQualityCheckCommand : public ProcessingCommand {
public:
  using ProcessingCommand::ProcessingCommand;
};

// The smallest positive normal float: a float attribute not given.
constexpr float unsetFloatC = 1.17549435e-38f;

// Rounded half away from zero; values beyond +-1e9 are bounded, NaN gives 0.
int roundedInt(double valueA);
// The rounded value's low byte, as log bytes are kept.
int roundedLog(double valueA);
// Truncated toward zero, bounded like roundedInt.
int truncatedInt(double valueA);

}  // namespace kqcmd
