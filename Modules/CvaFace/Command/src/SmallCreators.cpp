#include "Command/SmallCreators.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"

#include "core/FilePath.h"
#include "core/Notification.h"

#include <cstdlib>

namespace kqcmd {
namespace {

int leadingDecimal(const char* textA) { return int(std::strtol(textA, nullptr, 10)); }

}  // namespace

void CreateResultPath::init(const char** attributesA) {
  std::string path;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] != nullptr && std::string(a[0]) == "path") path = a[1];
  }
  if (path.empty()) throwError("CreateResultPath::init() : No resultPath spezified.", nullptr);
  kqutl::FilePath* result = dataM->getResultPath();
  result->setBasePath(path);
  result->setRelativePath("");
  std::ignore = result->mkdir();  // a missing folder makes the saving commands fail, which they report
}

void CreateRoi::init(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "roiId") roiIdM = a[1];
    if (name == "top") topM = leadingDecimal(a[1]);
    if (name == "left") leftM = leadingDecimal(a[1]);
    if (name == "width") widthM = leadingDecimal(a[1]);
    if (name == "height") heightM = leadingDecimal(a[1]);
  }
}

float CreateRoi::execute() {
  dataM->addRoi(roiIdM, Owned<wtimg::Roi>(new wtimg::Roi(leftM, topM, unsigned(widthM), unsigned(heightM))));
  return 1.0f;
}

void CreateValue::init(const char** attributesA) {
  std::string error;
  std::string value;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "valueId") {
      valueIdM = a[1];
    } else if (name == "value") {
      value = a[1];
    } else if (name == "valueType") {
      const std::string type = a[1];
      if (type == "float") valueTypeM = 1;
      if (type == "bool") valueTypeM = 2;
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (valueTypeM == 0) error = "\n CreateValue::init() : data type of value undefined";
  if (valueTypeM == 1) floatValueM = dataM->stringToFloat(value.c_str(), error);
  if (valueTypeM == 2) boolValueM = dataM->stringToBool(value.c_str(), error);
  if (!error.empty()) dataM->addErrorString("CreateValue::init(...)\n\terror message    :\n" + error);
}

float CreateValue::execute() {
  try {
    if (valueTypeM == 1) dataM->addFloat(valueIdM, floatValueM);
    if (valueTypeM == 2) dataM->addBool(valueIdM, boolValueM);
  } catch (const kqxcp::Exception& e) {
    throwError(std::string("\n CreateValue::execute() : ") + (e.getMessage() == nullptr ? "" : e.getMessage()),
               nullptr);
  } catch (...) {
    throwError("\n CreateValue::execute() : \n\nunknown exception caught!\n", nullptr);
  }
  return 1.0f;
}

void CreateValue::destroy(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] != nullptr && std::string(a[0]) == "valueId") valueIdM = a[1];
  }
  kqntc::debug << "CreateValue::destroy() : " << "\nimageId : " << valueIdM << kqntc::notify;
}

void SetFaceDataToRoiFactor::init(const char** attributesA) {
  std::string error;
  faceDataToRoiFactor factors;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "fLeft") factors.fLeft = dataM->stringToFloat(a[1], error);
    if (name == "fTop") factors.fTop = dataM->stringToFloat(a[1], error);
    if (name == "fHeight") factors.fHeight = dataM->stringToFloat(a[1], error);
  }
  if (factors.fLeft == 0.0f || factors.fTop == 0.0f || factors.fHeight == 0.0f) error += "one parameters is equal 0.0\n";
  if (!error.empty()) dataM->addErrorString("SetFaceDataToRoiFactor::init(...) \n\t error message    :\n" + error);
  dataM->setFaceDataToRoiFactor(factors);
}

}  // namespace kqcmd
