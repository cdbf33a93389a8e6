#include "FaceCommands/MatchingCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "EGM/EGMatch.h"
#include "EGM/EGMatchRecords.h"
#include "Feature/FeatureSim.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace kqcmd {

namespace {

int intOf(const char* textA) { return detail::leadingInt(textA); }
float floatOf(const char* textA) { return float(detail::leadingDouble(textA)); }
int simFcnOf(const char* textA) { return kqfea::FeatureSim::getSimFcnId(textA); }

// The translation search's fields, named alike in the records of the four search moves.
template <class Record>
bool readTranslation(Record& recordA, const std::string& nameA, const char* valueA) {
  if (nameA == "deltaX") recordA.deltaXM = intOf(valueA);
  else if (nameA == "deltaY") recordA.deltaYM = intOf(valueA);
  else if (nameA == "distanceX") recordA.distanceXM = intOf(valueA);
  else if (nameA == "distanceY") recordA.distanceYM = intOf(valueA);
  else if (nameA == "similarityFunction") recordA.simFcnIdM = simFcnOf(valueA);
  else return false;
  return true;
}

template <class T>
std::string text(const T& valueA) {
  std::ostringstream out;
  out << valueA;
  return out.str();
}

}  // namespace

// ---- the frame

void MoveCommand::init(const char** attributesA) {
  stepErrorsM.clear();
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr && a[1] != nullptr; a += 2)
    readAttribute(a[0], a[1]);
  checkSteps();
  // A step of 0 or below would never end the search.
  if (!stepErrorsM.empty()) dataM->addErrorString(std::string(classNameM) + "::init(...)\n" + stepErrorsM);
}

void MoveCommand::flag(const char* nameA, const char* valueA, bool& fieldA) {
  const std::string value = valueA;
  if (value == "true")
    fieldA = true;
  else if (value == "false")
    fieldA = false;
  else {
    kqntc::error << classNameM << "::init() : \n" << kqntc::notify;
    kqntc::error << nameA << " must be true or false !!" << kqntc::notify;
  }
}

void MoveCommand::requirePositive(const char* nameA, double valueA) {
  if (!(valueA > 0.0)) stepErrorsM += std::string("\t") + nameA + " " + text(valueA) + " must be above 0.\n";
}

std::string MoveCommand::reportHead() const { return std::string(classNameM) + "::execute() : "; }

std::string MoveCommand::caughtText(bool kqxcpA) const {
  return kqxcpA ? "\nkqxcp::Exception caught!\n\n" : "\nunknown exception caught!\n";
}

float MoveCommand::execute() {
  try {
    move();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << reportHead() << caughtText(true) << detail::fullText(e) << kqntc::notify;
  } catch (...) {
    kqntc::error << reportHead() << caughtText(false) << kqntc::notify;
  }
  return 1.0f;
}

// ---- GlobalMove

GlobalMove::GlobalMove(CommandData* dataA)
    : MoveCommand(dataA, "GlobalMove"), paramsM(std::make_unique<kqegm::GlobalMoveParams>()) {}
GlobalMove::~GlobalMove() = default;

bool GlobalMove::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "wholeImage") {
    flag("wholeImage", valueA, paramsM->wholeImageM);
    return true;
  }
  return readTranslation(*paramsM, nameA, valueA);
}

void GlobalMove::checkSteps() {
  requirePositive("deltaX", paramsM->deltaXM);
  requirePositive("deltaY", paramsM->deltaYM);
}

void GlobalMove::move() { dataM->getMatch()->globalMove(paramsM.get()); }

std::string GlobalMove::reportHead() const {
  const kqegm::GlobalMoveParams& p = *paramsM;
  return "GlobalMove::execute() : \ndeltaXM     " + text(p.deltaXM) + "\ndeltaYM     " + text(p.deltaYM) +
         "\nwholeImageM " + text(int(p.wholeImageM)) + "\ndistanceXM  " + text(p.distanceXM) + "\ndistanceYM  " +
         text(p.distanceYM) + "\nsimFcnIdM   " + text(p.simFcnIdM);
}

// ---- LocalMove

LocalMove::LocalMove(CommandData* dataA)
    : MoveCommand(dataA, "LocalMove"), paramsM(std::make_unique<kqegm::LocalMoveParams>()) {}
LocalMove::~LocalMove() = default;

bool LocalMove::readAttribute(const std::string& nameA, const char* valueA) {
  return readTranslation(*paramsM, nameA, valueA);
}

void LocalMove::checkSteps() {
  requirePositive("deltaX", paramsM->deltaXM);
  requirePositive("deltaY", paramsM->deltaYM);
}

void LocalMove::move() { dataM->getMatch()->localMove(paramsM.get()); }

std::string LocalMove::reportHead() const {
  const kqegm::LocalMoveParams& p = *paramsM;
  return "LocalMove::execute() : \ndeltaXM     " + text(p.deltaXM) + "\ndeltaYM     " + text(p.deltaYM) +
         "\ndistanceXM  " + text(p.distanceXM) + "\ndistanceYM  " + text(p.distanceYM) + "\nsimFcnIdM   " +
         text(p.simFcnIdM);
}

// ---- ScaleMove

ScaleMove::ScaleMove(CommandData* dataA)
    : MoveCommand(dataA, "ScaleMove"), paramsM(std::make_unique<kqegm::ScaleMoveParams>()) {}
ScaleMove::~ScaleMove() = default;

bool ScaleMove::readAttribute(const std::string& nameA, const char* valueA) {
  kqegm::ScaleMoveParams& p = *paramsM;
  if (nameA == "connect") flag("connect", valueA, p.connectM);
  else if (nameA == "minScaleX") p.minScaleXM = floatOf(valueA);
  else if (nameA == "maxScaleX") p.maxScaleXM = floatOf(valueA);
  else if (nameA == "minScaleY") p.minScaleYM = floatOf(valueA);
  else if (nameA == "maxScaleY") p.maxScaleYM = floatOf(valueA);
  else if (nameA == "minScaleZ") p.minScaleZM = floatOf(valueA);
  else if (nameA == "maxScaleZ") p.maxScaleZM = floatOf(valueA);
  else if (nameA == "stepWidthX") p.stepWidthXM = floatOf(valueA);
  else if (nameA == "stepWidthY") p.stepWidthYM = floatOf(valueA);
  else if (nameA == "stepWidthZ") p.stepWidthZM = floatOf(valueA);
  else return readTranslation(p, nameA, valueA);
  return true;
}

void ScaleMove::checkSteps() {
  requirePositive("stepWidthX", paramsM->stepWidthXM);
  requirePositive("stepWidthY", paramsM->stepWidthYM);
  requirePositive("stepWidthZ", paramsM->stepWidthZM);
  requirePositive("deltaX", paramsM->deltaXM);
  requirePositive("deltaY", paramsM->deltaYM);
}

void ScaleMove::move() { dataM->getMatch()->scaleMove(paramsM.get()); }

std::string ScaleMove::reportHead() const {
  const kqegm::ScaleMoveParams& p = *paramsM;
  return "ScaleMove::execute() : \n\nconnect    " + text(int(p.connectM)) + "\nmaxScaleX  " + text(p.maxScaleXM) +
         "\nminScaleX  " + text(p.minScaleXM) + "\nmaxScaleY  " + text(p.maxScaleYM) + "\nminScaleY  " +
         text(p.minScaleYM) + "\nsimFcnId   " + text(p.simFcnIdM) + "\nstepWidthX " + text(p.stepWidthXM) +
         "\nstepWidthY " + text(p.stepWidthYM);
}

std::string ScaleMove::caughtText(bool kqxcpA) const {
  return kqxcpA ? "\n\nkqxcp::Exception caught!\n\n" : "\n\nunknown exception caught!\n\n";
}

// ---- RotationMove

RotationMove::RotationMove(CommandData* dataA)
    : MoveCommand(dataA, "RotationMove"), paramsM(std::make_unique<kqegm::RotationMoveParams>()) {}
RotationMove::~RotationMove() = default;

bool RotationMove::readAttribute(const std::string& nameA, const char* valueA) {
  kqegm::RotationMoveParams& p = *paramsM;
  static const char* const axesC[] = {"X", "Y", "Z"};
  float* maxAngles[] = {&p.maxAngleXM, &p.maxAngleYM, &p.maxAngleZM};
  float* offsets[] = {&p.offsetAngleXM, &p.offsetAngleYM, &p.offsetAngleZM};
  float* deltas[] = {&p.deltaAngleXM, &p.deltaAngleYM, &p.deltaAngleZM};
  for (int axis = 0; axis < 3; ++axis) {
    const std::string suffix = axesC[axis];
    if (nameA == "maxAngle" + suffix) *maxAngles[axis] = floatOf(valueA);
    else if (nameA == "offsetAngle" + suffix) *offsets[axis] = floatOf(valueA);
    else if (nameA == "deltaAngle" + suffix) *deltas[axis] = floatOf(valueA);
    else if (nameA == "maxAngle" + suffix + "Id") maxAngleIdsM[axis] = valueA;
    else if (nameA == "offsetAngle" + suffix + "Id") offsetAngleIdsM[axis] = valueA;
    else continue;
    return true;
  }
  return readTranslation(p, nameA, valueA);
}

void RotationMove::checkSteps() {
  requirePositive("deltaAngleX", paramsM->deltaAngleXM);
  requirePositive("deltaAngleY", paramsM->deltaAngleYM);
  requirePositive("deltaAngleZ", paramsM->deltaAngleZM);
  requirePositive("deltaX", paramsM->deltaXM);
  requirePositive("deltaY", paramsM->deltaYM);
}

void RotationMove::move() {
  kqegm::RotationMoveParams& p = *paramsM;
  float* maxAngles[] = {&p.maxAngleXM, &p.maxAngleYM, &p.maxAngleZM};
  float* offsets[] = {&p.offsetAngleXM, &p.offsetAngleYM, &p.offsetAngleZM};
  for (int axis = 0; axis < 3; ++axis) {
    if (!maxAngleIdsM[axis].empty()) *maxAngles[axis] = dataM->getFloatById(maxAngleIdsM[axis]);
    if (!offsetAngleIdsM[axis].empty()) *offsets[axis] = dataM->getFloatById(offsetAngleIdsM[axis]);
  }
  dataM->getMatch()->RotationMove(paramsM.get());
}

std::string RotationMove::reportHead() const { return "RotationMove::execute() : \n"; }

std::string RotationMove::caughtText(bool kqxcpA) const {
  return kqxcpA ? "\n\nkqxcp::Exception caught!\n\n" : "\n\nunknown exception caught!\n\n";
}

// ---- DispLocalMove

DispLocalMove::DispLocalMove(CommandData* dataA)
    : MoveCommand(dataA, "DispLocalMove"), paramsM(std::make_unique<kqegm::DispLocalMoveParams>()) {}
DispLocalMove::~DispLocalMove() = default;

bool DispLocalMove::readAttribute(const std::string& nameA, const char* valueA) {
  kqegm::DispLocalMoveParams& p = *paramsM;
  if (nameA == "relevanceRadius") p.relevanceRadiusM = floatOf(valueA);
  else if (nameA == "focus") p.focusM = intOf(valueA);
  else if (nameA == "topographicalInfluence") p.topographicalInfluenceM = floatOf(valueA);
  else if (nameA == "similarityFunction") p.simFcnIdM = simFcnOf(valueA);
  else if (nameA == "dispSimFcn") p.dispSimFcnIdM = simFcnOf(valueA);
  else if (nameA == "check") flag("check", valueA, p.checkM);
  else return false;
  return true;
}

void DispLocalMove::move() { dataM->getMatch()->disparityLocalMove(paramsM.get()); }

// ---- DispScaleMove

DispScaleMove::DispScaleMove(CommandData* dataA)
    : MoveCommand(dataA, "DispScaleMove"), paramsM(std::make_unique<kqegm::DispScaleMoveParams>()) {}
DispScaleMove::~DispScaleMove() = default;

bool DispScaleMove::readAttribute(const std::string& nameA, const char* valueA) {
  kqegm::DispScaleMoveParams& p = *paramsM;
  if (nameA == "connect") flag("connect", valueA, p.connectM);
  else if (nameA == "relevanceRadius") p.relevanceRadiusM = floatOf(valueA);
  else if (nameA == "focus") p.focusM = int(std::trunc(std::clamp(detail::leadingDouble(valueA), -2147483647.0, 2147483647.0)));
  else if (nameA == "similarityFunction") p.simFcnIdM = simFcnOf(valueA);
  else if (nameA == "dispSimFcn") p.dispSimFcnIdM = simFcnOf(valueA);
  else if (nameA == "check") flag("check", valueA, p.checkM);
  else return false;
  return true;
}

void DispScaleMove::move() { dataM->getMatch()->disparityScaleMove(paramsM.get()); }

}  // namespace kqcmd
