/*
 * Turns textual command attributes into the parameters of graph matching moves and runs each move
 * on the match object that dataM supplies. Attribute tables send each value to a field or a
 * reader, and the checkAttributes methods gather range errors in errorM. MoveCommand::execute is
 * the common frame: it calls the class's own move, which passes the command object itself to the
 * match as its parameter record. A failure there is reported through kqntc::error, with reportHead
 * and caughtText supplying the class-specific wording, and is not passed on.
 */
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

int simFcnOf(const char* textA) { return kqfea::FeatureSim::getSimFcnId(textA); }

template <class T>
std::string text(const T& valueA) {
  std::ostringstream out;
  out << valueA;
  return out.str();
}

}  // namespace

// ---- the frame

int MoveCommand::toInt(const char* valueA) { return detail::leadingInt(valueA); }
double MoveCommand::toDouble(const char* valueA) { return detail::leadingDouble(valueA); }

// A step of 0 or below would never end the search.
std::string MoveCommand::initHeader() const { return std::string(classNameM) + "::init(...)\n"; }

// Accepts exactly "true" or "false"; "True" or "1" is reported and leaves fieldA at the value it
// had. The report goes straight to the error channel and adds nothing to errorM, unlike
// requirePositive.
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

// Appends to errorM rather than throwing, so one pass can list several bad attributes. The
// comparison is negated so that NaN, for which every ordering test is false, is refused together
// with 0 and negative values.
void MoveCommand::requirePositive(const char* nameA, double valueA) {
  if (!(valueA > 0.0)) errorM += std::string("\t") + nameA + " " + text(valueA) + " must be above 0.\n";
}

std::string MoveCommand::reportHead() const { return std::string(classNameM) + "::execute() : "; }

// Follows directly after reportHead, whose text may end without a line break, hence the leading
// newline. ScaleMove and RotationMove replace it for different spacing only.
std::string MoveCommand::caughtText(bool kqxcpA) const {
  return kqxcpA ? "\nkqxcp::Exception caught!\n\n" : "\nunknown exception caught!\n";
}

// The result is 1.0 whether or not the move succeeded, so a caller learns of a failure only from
// the notification. reportHead is evaluated inside the handlers and therefore shows the fields as
// the failed move left them.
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

// Puts the class's own rows first and then the five translation rows shared by the non-disparity
// moves. The distance default is a parameter because RotationMove uses "1" where the other callers
// use "0".
template <class C, class Record>
std::vector<Attribute<C>> RecordMove<C, Record>::withTranslation(std::initializer_list<Attribute<C>> ownA,
                                                                 const char* distanceDefaultA) {
  std::vector<Attribute<C>> rows(ownA);
  rows.insert(rows.end(), {{"deltaX", &C::deltaXM, optionalC, "1"},
                           {"deltaY", &C::deltaYM, optionalC, "1"},
                           {"distanceX", &C::distanceXM, optionalC, distanceDefaultA},
                           {"distanceY", &C::distanceYM, optionalC, distanceDefaultA},
                           {"similarityFunction", &C::readSimilarity}});
  return rows;
}

// Meant to be called from a class's checkAttributes. The explicit this-> is needed in these
// templates: the members come from a base that depends on the template arguments, and plain names
// would not be looked up there.
template <class C, class Record>
void RecordMove<C, Record>::requireTranslationSteps() {
  this->requirePositive("deltaX", this->deltaXM);
  this->requirePositive("deltaY", this->deltaYM);
}

// The function's name is resolved to an id when its row is read, so the move and the failure
// report work with the number alone.
template <class C, class Record>
void RecordMove<C, Record>::readSimilarity(const char* valueA) {
  this->simFcnIdM = simFcnOf(valueA);
}
template <class C, class Record>
void RecordMove<C, Record>::readDispSimilarity(const char* valueA) {
  this->dispSimFcnIdM = simFcnOf(valueA);
}
// A reader stands between the table and the field because flag needs the attribute's name for its
// message. The name given here must match the one in the table row; connect and check work the
// same way.
template <class C, class Record>
void RecordMove<C, Record>::readWholeImage(const char* valueA) {
  this->flag("wholeImage", valueA, this->wholeImageM);
}
template <class C, class Record>
void RecordMove<C, Record>::readConnect(const char* valueA) {
  this->flag("connect", valueA, this->connectM);
}
template <class C, class Record>
void RecordMove<C, Record>::readCheck(const char* valueA) {
  this->flag("check", valueA, this->checkM);
}

// The moves' rows are made at their first use: the readers their records'
// base has are not converted in constant expressions by every compiler.

// ---- GlobalMove

std::span<const Attribute<GlobalMove>> GlobalMove::attributes() {
  using C = GlobalMove;
  // Built once, on the first call, and not changed afterwards. The returned span points into this
  // vector, so it has to stay static; a local one would leave the span dangling.
  static const std::vector<Attribute<C>> rowsC = withTranslation({
      {"wholeImage", &C::readWholeImage},
  }, "0");
  return rowsC;
}

// The distances are not checked, as their default of 0 would fail a test for values above 0.
void GlobalMove::checkAttributes() {
  requireTranslationSteps();
}

void GlobalMove::move() { dataM->getMatch()->globalMove(this); }

std::string GlobalMove::reportHead() const {
  return "GlobalMove::execute() : \ndeltaXM     " + text(deltaXM) + "\ndeltaYM     " + text(deltaYM) +
         "\nwholeImageM " + text(int(wholeImageM)) + "\ndistanceXM  " + text(distanceXM) + "\ndistanceYM  " +
         text(distanceYM) + "\nsimFcnIdM   " + text(simFcnIdM);
}

// ---- LocalMove

std::span<const Attribute<LocalMove>> LocalMove::attributes() {
  using C = LocalMove;
  static const std::vector<Attribute<C>> rowsC = withTranslation({}, "0");
  return rowsC;
}

void LocalMove::checkAttributes() {
  requireTranslationSteps();
}

void LocalMove::move() { dataM->getMatch()->localMove(this); }

std::string LocalMove::reportHead() const {
  return "LocalMove::execute() : \ndeltaXM     " + text(deltaXM) + "\ndeltaYM     " + text(deltaYM) +
         "\ndistanceXM  " + text(distanceXM) + "\ndistanceYM  " + text(distanceYM) + "\nsimFcnIdM   " +
         text(simFcnIdM);
}

// ---- ScaleMove

std::span<const Attribute<ScaleMove>> ScaleMove::attributes() {
  using C = ScaleMove;
  // Minimum and maximum have equal defaults on each axis, so a command that names no scales gets a
  // range of one value: 1.1 for x and y, 1 for z. The step widths default to 0.1 and so pass the
  // check below when omitted.
  static const std::vector<Attribute<C>> rowsC = withTranslation({
      {"connect", &C::readConnect},
      {"minScaleX", &C::minScaleXM, optionalC, "1.1"},
      {"maxScaleX", &C::maxScaleXM, optionalC, "1.1"},
      {"minScaleY", &C::minScaleYM, optionalC, "1.1"},
      {"maxScaleY", &C::maxScaleYM, optionalC, "1.1"},
      {"minScaleZ", &C::minScaleZM, optionalC, "1"},
      {"maxScaleZ", &C::maxScaleZM, optionalC, "1"},
      {"stepWidthX", &C::stepWidthXM, optionalC, "0.1"},
      {"stepWidthY", &C::stepWidthYM, optionalC, "0.1"},
      {"stepWidthZ", &C::stepWidthZM, optionalC, "0.1"},
  }, "0");
  return rowsC;
}

// The order of the calls is the order of the lines in errorM: scale steps first, then translation
// steps.
void ScaleMove::checkAttributes() {
  requirePositive("stepWidthX", stepWidthXM);
  requirePositive("stepWidthY", stepWidthYM);
  requirePositive("stepWidthZ", stepWidthZM);
  requireTranslationSteps();
}

void ScaleMove::move() { dataM->getMatch()->scaleMove(this); }

std::string ScaleMove::reportHead() const {
  return "ScaleMove::execute() : \n\nconnect    " + text(int(connectM)) + "\nmaxScaleX  " + text(maxScaleXM) +
         "\nminScaleX  " + text(minScaleXM) + "\nmaxScaleY  " + text(maxScaleYM) + "\nminScaleY  " +
         text(minScaleYM) + "\nsimFcnId   " + text(simFcnIdM) + "\nstepWidthX " + text(stepWidthXM) +
         "\nstepWidthY " + text(stepWidthYM);
}

std::string ScaleMove::caughtText(bool kqxcpA) const {
  return kqxcpA ? "\n\nkqxcp::Exception caught!\n\n" : "\n\nunknown exception caught!\n\n";
}

// ---- RotationMove

std::span<const Attribute<RotationMove>> RotationMove::attributes() {
  using C = RotationMove;
  // Each maximum and offset angle can be given as a number or through an Id attribute naming a
  // stored float; the step angles can only be given as numbers. The Id rows merely keep the text,
  // which move resolves.
  static const std::vector<Attribute<C>> rowsC = withTranslation({
      {"maxAngleX", &C::maxAngleXM, optionalC, "0"},
      {"offsetAngleX", &C::offsetAngleXM, optionalC, "0"},
      {"deltaAngleX", &C::deltaAngleXM, optionalC, "1"},
      {"maxAngleXId", &C::maxAngleXIdM},
      {"offsetAngleXId", &C::offsetAngleXIdM},
      {"maxAngleY", &C::maxAngleYM, optionalC, "0"},
      {"offsetAngleY", &C::offsetAngleYM, optionalC, "0"},
      {"deltaAngleY", &C::deltaAngleYM, optionalC, "1"},
      {"maxAngleYId", &C::maxAngleYIdM},
      {"offsetAngleYId", &C::offsetAngleYIdM},
      {"maxAngleZ", &C::maxAngleZM, optionalC, "0"},
      {"offsetAngleZ", &C::offsetAngleZM, optionalC, "0"},
      {"deltaAngleZ", &C::deltaAngleZM, optionalC, "1"},
      {"maxAngleZId", &C::maxAngleZIdM},
      {"offsetAngleZId", &C::offsetAngleZIdM},
  }, "1");
  return rowsC;
}

// Only the steps must be above 0. Maximum and offset angles may be 0, which is their default.
void RotationMove::checkAttributes() {
  requirePositive("deltaAngleX", deltaAngleXM);
  requirePositive("deltaAngleY", deltaAngleYM);
  requirePositive("deltaAngleZ", deltaAngleZM);
  requireTranslationSteps();
}

// Ids are resolved here and not while attributes are read, so the move uses the floats stored at
// the time it runs, and a repeated execute looks them up again.
void RotationMove::move() {
  // Pairs each id with the field it overrides; an id paired with the wrong field would silently
  // turn the graph about another axis.
  const std::pair<const std::string*, float*> byId[] = {
      {&maxAngleXIdM, &maxAngleXM},       {&maxAngleYIdM, &maxAngleYM},       {&maxAngleZIdM, &maxAngleZM},
      {&offsetAngleXIdM, &offsetAngleXM}, {&offsetAngleYIdM, &offsetAngleYM}, {&offsetAngleZIdM, &offsetAngleZM}};
  // An id wins over a number given for the same angle: with maxAngleX 10 and an id whose stored
  // float is 15, the match receives 15. The field itself is overwritten and does not return to 10.
  // An empty id leaves the number in place. If a lookup throws, execute reports it and the match
  // is not called.
  for (const auto& [id, angle] : byId)
    if (!id->empty()) *angle = dataM->getFloatById(*id);
  dataM->getMatch()->RotationMove(this);
}

std::string RotationMove::reportHead() const { return "RotationMove::execute() : \n"; }

std::string RotationMove::caughtText(bool kqxcpA) const {
  return kqxcpA ? "\n\nkqxcp::Exception caught!\n\n" : "\n\nunknown exception caught!\n\n";
}

// ---- DispLocalMove

std::span<const Attribute<DispLocalMove>> DispLocalMove::attributes() {
  using C = DispLocalMove;
  // Has none of the translation rows, so it does not go through withTranslation, and a fixed array
  // is enough. It is static because the returned span refers to it.
  static const Attribute<C> rowsC[] = {
      {"relevanceRadius", &C::relevanceRadiusM, optionalC, "0"},
      {"focus", &C::focusM, optionalC, "0"},
      {"topographicalInfluence", &C::topographicalInfluenceM, optionalC, "0.005"},
      {"similarityFunction", &C::readSimilarity},
      {"dispSimFcn", &C::readDispSimilarity},
      {"check", &C::readCheck},
  };
  return rowsC;
}

void DispLocalMove::move() { dataM->getMatch()->disparityLocalMove(this); }

// ---- DispScaleMove

std::span<const Attribute<DispScaleMove>> DispScaleMove::attributes() {
  using C = DispScaleMove;
  // The focus goes through readFocus here, while DispLocalMove binds its row straight to the
  // field, so the two commands can read the same text differently.
  static const Attribute<C> rowsC[] = {
      {"connect", &C::readConnect},
      {"relevanceRadius", &C::relevanceRadiusM, optionalC, "0"},
      {"focus", &C::readFocus},
      {"similarityFunction", &C::readSimilarity},
      {"dispSimFcn", &C::readDispSimilarity},
      {"check", &C::readCheck},
  };
  return rowsC;
}

// Unlike the local move's, this focus is truncated from a real value.
void DispScaleMove::readFocus(const char* valueA) {
  // Clamping comes before the conversion because turning a double outside the range of int into an
  // int is undefined. Truncation is toward zero: 2.9 gives 2, -2.9 gives -2, and 3e9 is held at
  // 2147483647.
  focusM = int(std::trunc(std::clamp(detail::leadingDouble(valueA), -2147483647.0, 2147483647.0)));
}

void DispScaleMove::move() { dataM->getMatch()->disparityScaleMove(this); }

}  // namespace kqcmd
