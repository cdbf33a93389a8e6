// "createEyeFinder": declares an eye finder under an id. The module has no
// eye finder of its own: the "fhg" kind registers the id without an object,
// the "eigenEyeFinder" kind is checked at parse time and fails when run.
#pragma once

#include "Command/CreateObject.h"

#include <string>

namespace kqcmd {

class CreateEyeFinder : public CreateObject {
public:
  explicit CreateEyeFinder(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  // One attribute's value; an unknown or unreadable one adds its text to errorA.
  void readAttribute(const std::string& nameA, const char* valueA, std::string& errorA);
  // "capFrame": four comma-separated numbers.
  void readCapFrame(const char* valueA, std::string& errorA);
  // The texts of the required attributes the chosen kind leaves unset.
  void addMissingAttributes(std::string& errorA) const;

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
