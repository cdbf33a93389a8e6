// "createDerotation": registers a spectrum-symmetry derotation (which finds
// the tilt of a face region) under derotationId, built from all its settings
// (fftOrder, heightOffsetFactorLow/High, derotationMode, min/maxDerotationAngle,
// useErosion) and initialised. Numbers are plain decimal texts; unknown
// attributes are ignored. A setting the derotation refuses is written to the
// error channel and thrown; nothing is registered then.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <string>

namespace kqcmd {

class CreateDerotation : public TableCommand<CreateDerotation> {
public:
  static std::span<const Attribute<CreateDerotation>> attributes();
  static constexpr bool unknownNamesIgnoredC = true;
  explicit CreateDerotation(CommandData* dataA) : TableCommand(dataA, "CreateDerotation") {}
  float execute() override;

private:
  void readDerotationMode(const char* valueA);
  void readFftOrder(const char* valueA);
  void readHeightOffsetFactorLow(const char* valueA);
  void readHeightOffsetFactorHigh(const char* valueA);
  void readMinDerotationAngle(const char* valueA);
  void readMaxDerotationAngle(const char* valueA);
  void readUseErosion(const char* valueA);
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
