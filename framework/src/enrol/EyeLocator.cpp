// The eye locator's set-up: configuration, command script, external
// parameters, face finder settings, the shared tevlib detectors, observers.
#include "framework/EyeLocator.h"

#include "../FrameworkError.h"
#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"
#include "framework/VoltraFaceFinder.h"
#include "EyeLocatorShared.h"
#include "tevlib/CRTDex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace wtcva {
namespace {

constexpr const char* revisionC = "$Revision: 1.0 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* initFunctionC = "wtcva::EyeLocator::init";

struct SettingRow {
  const char* name;
  EyeLocator::EyeLocationParameter id;
  int min;
  int max;
  int settingId;  // -1: stored, never sent
};

// Reading order of the finder settings.
const SettingRow settingRowsC[] = {
    {"voltraAllowFaceFindingAtRoll", EyeLocator::voltraAllowFaceFindingAtRollC, 0, 1, 6},
    {"voltraMinAllowedFaceFindingRoll", EyeLocator::voltraMinAllowedFaceFindingRollC, -90, 90, 7},
    {"voltraMaxAllowedFaceFindingRoll", EyeLocator::voltraMaxAllowedFaceFindingRollC, -90, 90, 8},
    {"voltraLandmarksFindingMode", EyeLocator::voltraLandmarksFindingModeC, 0, 3, 5},
    {"voltraMaxFacesToFind", EyeLocator::voltraMaxFacesToFindC, 1, 1000, 0},
    {"voltraMinEyeSpacingRatio", EyeLocator::voltraMinEyeSpacingRatioC, 1, 1024, 1},
    {"voltraMaxEyeSpacingRatio", EyeLocator::voltraMaxEyeSpacingRatioC, 1, 1024, 2},
    {"voltraFaceFindingConfidenceThreshold", EyeLocator::voltraFaceFindingConfidenceThresholdC, 0, 1024, 3},
    {"voltraAllowFaceFindingAtYaw", EyeLocator::voltraAllowFaceFindingAtYawC, 0, 1, 9},
    {"voltraMinAllowedFaceFindingYaw", EyeLocator::voltraMinAllowedFaceFindingYawC, -90, 90, 10},
    {"voltraMaxAllowedFaceFindingYaw", EyeLocator::voltraMaxAllowedFaceFindingYawC, -90, 90, 11},
    {"voltraYawEstimationConfidenceThreshold", EyeLocator::voltraYawEstimationConfidenceThresholdC, 0, 1024, 12},
    {"voltraAllowImageROI", EyeLocator::voltraAllowImageROIC, 0, 1, 13},
    {"voltraImageROILeftRatio", EyeLocator::voltraImageROILeftRatioC, 1, 1024, 14},
    {"voltraImageROITopRatio", EyeLocator::voltraImageROITopRatioC, 1, 1024, 15},
    {"voltraImageROIRightRatio", EyeLocator::voltraImageROIRightRatioC, 1, 1024, 16},
    {"voltraImageROIBottomRatio", EyeLocator::voltraImageROIBottomRatioC, 1, 1024, 17},
    {"voltraUseInterFrameRelationship", EyeLocator::voltraUseInterFrameRelationshipC, 0, 1, 4},
    {"voltraAllowMultipleSearchTrials", EyeLocator::voltraAllowMultipleSearchTrialsC, 0, 1, 18},
    {"voltraProgressiveModeLevels", EyeLocator::voltraProgressiveModeLevelsC, 1, 8, -1},
};

const char* const modeWordsC[] = {"MugShot", "SmallFace", "Video", "GeneralFace", "PoseTolerantGeneralFaceSmall",
                                  "Progressive", "Challenge"};

// The leading number of a text, 0 when it does not start with one.
// Numbers beyond the int range stop at its ends.
int leadingInt(const std::string& textA) {
  const long long value = std::strtoll(textA.c_str(), nullptr, 10);
  return int(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
float leadingFloat(const std::string& textA) { return static_cast<float>(std::atof(textA.c_str())); }

void debugNote(unsigned levelA, const std::string& textA) {
  if (kqutl::CorvanaInformation::debugLevelS > levelA) kqntc::debug << textA << kqntc::notify;
}

}  // namespace

EyeLocator::EyeLocator() = default;

EyeLocator::~EyeLocator() {
  // Finders before the parser: the parser may release the engine's data.
  faceFinderVecM.clear();
  try {
    commandParserPtrM.reset();
  } catch (...) {
  }
}

void EyeLocator::init(const char* /*nameA*/, const char* customInitKeyA, KQuint64 engineIdA, bool frontalA,
                      TemplateCreationMode modeA) {
  try {
    debugNote(2, "EyeLocator initializing ...");
    kqutl::CorvanaInformation::setCustomInitKey(customInitKeyA, nullptr);
    const std::string block = frontalA ? "FACE_FINDING_FRONTAL" : "FACE_FINDING_POSE";
    const int mode = static_cast<int>(modeA);
    if (mode < 1 || mode > 4) kqxcp::throwError("unknown EyeLocatorMode: " + std::to_string(mode), revisionC);
    const std::string script = readBlockSettings(block, mode);

    // The old finders go first: they belong to the old set-up.
    faceFinderVecM.clear();
    commandDataPtrM = nullptr;
    commandParserPtrM.reset();
    commandParserPtrM = std::make_unique<kqcmd::CommandParser>(engineIdA);
    commandParserPtrM->parseXmlFile(script);
    commandParserPtrM->startUpEngine();
    commandDataPtrM = commandParserPtrM->getData();

    const int finders = readScriptParameters();
    readGroupSearch();
    faceFinderVecM.resize(static_cast<std::size_t>(finders));
    for (std::size_t i = 0; i < faceFinderVecM.size(); ++i) {
      faceFinderVecM[i].finderIndexM = static_cast<unsigned>(i);
      readVoltraParameters(faceFinderVecM[i]);
    }
    initDetector();
    debugNote(2, "EyeLocator initializing done");
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "Failed to initialize Template Generation.", 12000);
  }
}

// The configuration block's settings; returns the script's file.
std::string EyeLocator::readBlockSettings(const std::string& blockA, int modeA) {
  using Info = kqutl::CorvanaInformation;
  const std::string script = Info::getStdStringFromConfigFile(blockA, modeA == 2 ? "XmlFile_fast" : "XmlFile");
  const std::string detector = Info::getStringFromConfigFile(blockA, "FaceDetector");
  useObjectGrabberM = Info::getBoolFromConfigFile(blockA, "useObjectGrabber");
  if (modeA == 2) useObjectGrabberM = false;
  useDetectionConfidenceM = Info::getBoolFromConfigFile(blockA, "useDetectionConfidence");
  tryOgDetectionConfidenceThresholdM = Info::getFloatFromConfigFile(blockA, "tryOgDetectionConfidenceThreshold");
  minDetectionConfidenceThresholdM = Info::getFloatFromConfigFile(blockA, "minDetectionConfidenceThreshold");

  if (detector == "tevlib")
    faceDetectorTypeM = 1;
  else if (detector == "voltra")
    faceDetectorTypeM = 2;
  else if (detector == "dorn")
    faceDetectorTypeM = 3;
  else
    kqxcp::throwError("Unknown face detector type: " + detector, revisionC, kqxcp::knownAs(initFunctionC));
  return script;
}

// The script's external parameters of the eye search; returns the number
// of face finders it asks for.
int EyeLocator::readScriptParameters() {
  const char* const names[] = {"minRelEyeDistance", "maxRelEyeDistance", "fhgFLeft",
                               "fhgFTop",           "fhgFHeight",        "fhgWorkingWidth",
                               "fhgWorkingHeight",  "fhgScoreThreshold", "fhgMaxEyeYFactor",
                               "tryOgFaceClassThreshold", "improveEyePos", "numberOfVoltra"};
  std::string values[12];
  for (int i = 0; i < 12; ++i) values[i] = getExternalParameter(names[i]);
  minRelEyeDistanceM = leadingFloat(values[0]);
  maxRelEyeDistanceM = leadingFloat(values[1]);
  fhgFLeftM = leadingFloat(values[2]);
  fhgFTopM = leadingFloat(values[3]);
  fhgFHeightM = leadingFloat(values[4]);
  fhgFWidthM = 2.0f * fhgFLeftM + 1.0f;
  fhgWorkingWidthM = leadingInt(values[5]);
  fhgWorkingHeightM = leadingInt(values[6]);
  fhgScoreThresholdM = leadingFloat(values[7]);
  fhgMaxEyeYFactorM = leadingFloat(values[8]);
  tryOgFaceClassThresholdM = leadingFloat(values[9]);
  if (values[10] == "true")
    improveEyePosM = true;
  else if (values[10] == "false")
    improveEyePosM = false;
  else
    kqxcp::throwError("Unknown value for 'improveEyePos': '" + values[10] + "'. true or false expected.", revisionC,
                      kqxcp::knownAs(initFunctionC));
  const int finders = leadingInt(values[11]);
  if (finders < 0 || finders > 64)
    kqxcp::throwError("numberOfVoltra out of range 0..64: " + values[11], revisionC, kqxcp::knownAs(initFunctionC));
  return finders;
}

void EyeLocator::readGroupSearch() {
  groupSearchM = false;
  std::string width;
  try {
    if (commandDataPtrM == nullptr) kqxcp::throwError("command data is null", revisionC, kqxcp::knownAs(initFunctionC));
    width = commandDataPtrM->getExternalParameter("groupWorkingWidth");
  } catch (const kqxcp::Exception&) {
    // No search for several faces in this script: the single-face settings serve.
    groupWorkingWidthM = fhgWorkingWidthM, groupWorkingHeightM = fhgWorkingHeightM;
    groupMinRelEyeDistanceM = minRelEyeDistanceM, groupMaxRelEyeDistanceM = maxRelEyeDistanceM;
    return;
  }
  // Present but unreadable (an environment reference that does not resolve) fails init.
  kqutl::StringUtils::checkEnvironment(width);
  groupWorkingWidthM = leadingInt(width);
  groupWorkingHeightM = leadingInt(getExternalParameter("groupWorkingHeight"));
  groupMinRelEyeDistanceM = leadingFloat(getExternalParameter("groupMinRelEyeDistance"));
  groupMaxRelEyeDistanceM = leadingFloat(getExternalParameter("groupMaxRelEyeDistance"));
  const std::string confirm = getExternalParameter("groupConfirmFaces");
  if (confirm != "true" && confirm != "false")
    kqxcp::throwError("Unknown value for 'groupConfirmFaces': '" + confirm + "'. true or false expected.", revisionC,
                      kqxcp::knownAs(initFunctionC));
  groupConfirmFacesM = confirm == "true";
  groupSearchM = true;
}

namespace {

// The process's detector of the settings, made on first use; bytesA grows to hold its records.
eyelocator::SharedDetector& startedDetector(const eyelocator::DetectorSettings& settingsA, std::size_t& bytesA) {
  // The settings key the process's detectors: a NaN would compare equal to every threshold.
  if (std::isnan(settingsA.threshold))
    kqxcp::throwError("tevlib detector could not be set up: fhgScoreThreshold is NaN", revisionC,
                      kqxcp::knownAs(initFunctionC));
  eyelocator::SharedDetector& shared = eyelocator::sharedDetector(settingsA);
  wtsys::RWLockGuard lock(shared.guard);
  if (shared.detector == nullptr) {
    // A detector that failed to start is not kept: the next init tries again.
    try {
      auto detector = eyelocator::newTevlibDetector(settingsA);
      shared.workingWidth = settingsA.workingWidth;
      shared.workingHeight = settingsA.workingHeight;
      shared.detector = std::move(detector);
    } catch (const std::exception& e) {
      kqxcp::throwError("tevlib detector could not be set up for a " + std::to_string(settingsA.workingWidth) + " x " +
                            std::to_string(settingsA.workingHeight) + " working image: " + e.what(),
                        revisionC, kqxcp::knownAs(initFunctionC));
    }
  }
  bytesA = std::max(bytesA, static_cast<std::size_t>(shared.detector->GetMaxFaces()) * sizeof(tevlib::Detection));
  return shared;
}

}  // namespace

void EyeLocator::initDetector() {
  detectorM = groupDetectorM = nullptr;
  if (faceDetectorTypeM == 1) {
    std::size_t bytes = 0;
    detectorM = &startedDetector({fhgWorkingWidthM, fhgWorkingHeightM, fhgScoreThresholdM, false}, bytes);
    groupDetectorM =
        groupSearchM
            ? &startedDetector({groupWorkingWidthM, groupWorkingHeightM, fhgScoreThresholdM, groupConfirmFacesM}, bytes)
            : detectorM;
    detectionBufferM.assign(bytes, 0);
  } else if (faceDetectorTypeM == 2) {
    for (FaceFinderStruct& finder : faceFinderVecM) {
      int code = 0;
      finder.faceFinderPtrM = newVoltraFaceFinder(code);
      if (code != 0 || finder.faceFinderPtrM == nullptr)
        kqxcp::throwError("VOLTRA error: Could not create FaceFinder: " + voltraCodeText(code == 0 ? 1 : code),
                          revisionC, kqxcp::knownAs(initFunctionC));
      setVoltraParameters(finder);
    }
  }
}

std::string EyeLocator::getExternalParameter(const std::string& nameA) const {
  try {
    if (commandDataPtrM == nullptr) kqxcp::throwError("command data is null", revisionC);
    std::string value = commandDataPtrM->getExternalParameter(nameA);
    kqutl::StringUtils::checkEnvironment(value);
    return value;
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC);
  }
}

void EyeLocator::readVoltraParameters(FaceFinderStruct& finderA) {
  const std::string modes = getExternalParameter("voltraMode");
  const std::vector<std::string> entries = kqutl::separateString(modes, ",");
  if (finderA.finderIndexM >= entries.size()) kqxcp::throwError("Too less voltra configured. " + modes, revisionC);
  const std::string& word = entries[finderA.finderIndexM];
  int mode = -1;
  for (int i = 0; i < 7; ++i)
    if (word == modeWordsC[i]) mode = i;
  if (mode < 0) kqxcp::throwError("Unknown voltraMode: " + word, revisionC);
  finderA.parameterMapM[voltraModeC] = FaceFinderParameter{0, 6, mode, 0};
  for (const SettingRow& row : settingRowsC) readSingleVoltraParameter(row.name, row.id, row.min, row.max, finderA);
}

void EyeLocator::readSingleVoltraParameter(const std::string& nameA, EyeLocationParameter idA, int minA, int maxA,
                                           FaceFinderStruct& finderA) {
  const std::string list = getExternalParameter(nameA);
  const std::vector<std::string> entries = kqutl::separateString(list, ",");
  if (finderA.finderIndexM >= entries.size())
    kqxcp::throwError("Too less voltra parameter configured: " + nameA + " (" + list + ")", revisionC);
  const std::string& entry = entries[finderA.finderIndexM];
  int value = 0;
  if (entry == "default")
    value = defaultValueC;
  else if (entry == "true")
    value = 1;
  else if (entry == "false")
    value = 0;
  else
    value = leadingInt(entry);
  if (value != defaultValueC && (value < minA || value > maxA))
    kqxcp::throwError("Invalid value for " + nameA + ": " + entry + ". Value between " + std::to_string(minA) +
                          " and " + std::to_string(maxA) + " expected.",
                      revisionC);
  int settingId = 0;
  for (const SettingRow& row : settingRowsC)
    if (row.id == idA) settingId = row.settingId;
  finderA.parameterMapM[idA] = FaceFinderParameter{minA, maxA, value, settingId};
}

void EyeLocator::setVoltraParameters(FaceFinderStruct& finderA) {
  // A copy: setParameter writes entries back.
  const auto entries = finderA.parameterMapM;
  for (const auto& [id, entry] : entries) setParameter(id, entry.valueM, finderA);
}

void EyeLocator::setParameter(EyeLocationParameter idA, int valueA, FaceFinderStruct& finderA) {
  if (valueA == defaultValueC) return;
  auto failed = [&](int codeA) {
    kqxcp::throwError("VOLTRA error: Could not set parameter " + std::to_string(int(idA)) + " to " +
                          std::to_string(valueA) + ". (" + voltraCodeText(codeA) + ").",
                      revisionC);
  };
  if (finderA.faceFinderPtrM == nullptr)
    kqxcp::throwError("face finder " + std::to_string(finderA.finderIndexM) + " not created", revisionC);
  FaceFinderParameter& entry = finderA.parameterMapM[idA];
  if (idA == voltraModeC) {
    const int code = finderA.faceFinderPtrM->SetMode(valueA);
    if (code != 0) failed(code);
  } else if (idA != voltraProgressiveModeLevelsC) {
    if (valueA > entry.maxValueM)
      kqxcp::throwError("Value (" + std::to_string(valueA) + ") is too great. Maximum value for parameter " +
                            std::to_string(int(idA)) + " is: " + std::to_string(entry.maxValueM),
                        revisionC);
    if (valueA < entry.minValueM)
      kqxcp::throwError("Value (" + std::to_string(valueA) + ") is too small. Minimum value for parameter " +
                            std::to_string(int(idA)) + " is: " + std::to_string(entry.minValueM),
                        revisionC);
    const int code = finderA.faceFinderPtrM->SetSetting(entry.settingIdM, valueA);
    if (code != 0) failed(code);
  }
  entry.valueM = valueA;
}

int EyeLocator::getParameter(EyeLocationParameter idA) const {
  kqxcp::throwError("Not Supported: " + std::to_string(int(idA)) + ".", revisionC);
}

void EyeLocator::addObserver(kqutl::Observer* observerA) {
  if (commandDataPtrM == nullptr) kqxcp::throwError("failed to add Observer, command data is null", revisionC);
  commandDataPtrM->addObserver(observerA);
}

void EyeLocator::deleteObserver(kqutl::Observer* observerA) {
  if (commandDataPtrM == nullptr) kqxcp::throwError("failed to delete Observer, command data is null", revisionC);
  commandDataPtrM->deleteObserver(observerA);
}

void EyeLocator::notifyObservers() {
  commandDataPtrM->setChanged();
  commandDataPtrM->notifyObserver();
}

}  // namespace wtcva

namespace wtcva {

void EyeLocator::destroyXmlEngine() {
  // The engine's registry owns the command data and frees it with the last
  // parser of the engine; releasing ours frees it exactly once.
  commandDataPtrM = nullptr;
  commandParserPtrM.reset();
}

}  // namespace wtcva
