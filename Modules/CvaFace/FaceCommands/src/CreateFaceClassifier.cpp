#include "FaceCommands/CreateFaceClassifier.h"

#include "Command/CommandData.h"
#include "EGM/FaceClassifier.h"

#include "core/Exception.h"
#include "core/Notification.h"

#include <memory>

namespace kqcmd {

void CreateFaceClassifier::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "faceClassifierId") {
      faceClassifierIdM = a[1];
    } else if (name == "faceClassifierConfigFile") {
      faceClassifierConfigFileM = dataM->stringToPath(a[1], error);
    } else if (name == "debug") {
      debugM = dataM->stringToBool(a[1], error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (faceClassifierIdM.empty()) error += "\tfaceClassifierId unspecified.\n";
  if (!faceClassifierConfigFileM.empty()) {
    dataM->addToRequiredFiles(faceClassifierConfigFileM);
  } else {
    error += "\tfaceClassifierConfigFile unspecified.\n";
  }
  if (!error.empty()) dataM->addErrorString("CreateFaceClassifier::init(...)\n\terror message    :\n" + error);
}

float CreateFaceClassifier::execute() {
  try {
    auto classifier = std::make_unique<kqegm::FaceClassifier>(faceClassifierConfigFileM);
    dataM->addFaceClassifier(faceClassifierIdM, Owned<kqegm::FaceClassifier>(std::move(classifier)));
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "CreateFaceClassifier::execute() : \nkqxcp::Exception caught!\n\n"
                 << (e.getMessage() != nullptr ? e.getMessage() : "") << kqntc::notify;
    throw;
  } catch (...) {
    kqntc::error << "CreateFaceClassifier::execute() : \nunknown exception caught!\n" << kqntc::notify;
    throw;
  }
  return 1.0f;
}

}  // namespace kqcmd
