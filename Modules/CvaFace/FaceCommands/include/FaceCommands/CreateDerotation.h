// "createDerotation": registers a mirror-symmetry derotation (which finds the
// tilt of a face region) under derotationId. The search covers
// -maxDerotationAngle to +maxDerotationAngle degrees; the other settings
// (derotationMode, fftOrder, heightOffsetFactorLow/High, minDerotationAngle,
// useErosion) are read and kept but the symmetry search does not use them.
// Numbers are plain decimal texts; unknown attributes are ignored. A failed
// construction is written to the error channel and thrown; nothing is
// registered then.
#pragma once

#include "FaceCommands/ProcessingCommand.h"

#include <string>

namespace kqcmd {

class CreateDerotation : public ProcessingCommand {
public:
  explicit CreateDerotation(CommandData* dataA) : ProcessingCommand(dataA, "CreateDerotation") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;

private:
  std::string derotationIdM;
  int derotationModeM = 0;
  int fftOrderM = 7;
  float heightOffsetFactorLowM = 0.1f;
  float heightOffsetFactorHighM = 0.0f;
  float minDerotationAngleM = 0.0f;
  float maxDerotationAngleM = 25.0f;
  bool useErosionM = false;
};

}  // namespace kqcmd
