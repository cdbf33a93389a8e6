// "createEyeFinder": declares an eye finder under an id. The module has no
// eye finder of its own: the "fhg" kind registers the id without an object,
// the "eigenEyeFinder" kind is checked at parse time and fails when run.
#pragma once

#include "FaceCommands/AttributeTable.h"

#include <string>

namespace kqcmd {

class CreateEyeFinder : public TableCommand<CreateEyeFinder> {
public:
  static std::span<const Attribute<CreateEyeFinder>> attributes();
  explicit CreateEyeFinder(CommandData* dataA) : TableCommand(dataA, "CreateEyeFinder") {}
  float execute() override;

protected:
  // The lines of the required attributes the chosen kind leaves unset.
  void checkAttributes() override;

private:
  void readType(const char* valueA);
  // "capFrame": four comma-separated numbers.
  void readCapFrame(const char* valueA);

  std::string eyeFinderIdM;
  int typeM = 0;  // 1 "fhg", 2 "eigenEyeFinder"
  std::string cntlPathM;
  std::string eyeCntlFileM;
  std::string eyeDataPathM;
  int numEigenEyesM = -1;
  int widthM = -1;
  int heightM = -1;
  bool debugM = false;
  int capFrameM[4] = {0, 0, 0, 0};
  float maxEyeDiscrepancyDistanceM = 0.22f;
  float minEyeCorrelationScoreM = 0.43f;
};

}  // namespace kqcmd
