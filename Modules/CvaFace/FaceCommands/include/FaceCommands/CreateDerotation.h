// "createDerotation": registers a spectrum-symmetry derotation (which finds
// the tilt of a face region) under derotationId, built from all its settings
// (fftOrder, heightOffsetFactorLow/High, derotationMode, min/maxDerotationAngle,
// useErosion) and initialised. Numbers are plain decimal texts; unknown
// attributes are ignored. A setting the derotation refuses is written to the
// error channel and thrown; nothing is registered then.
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
