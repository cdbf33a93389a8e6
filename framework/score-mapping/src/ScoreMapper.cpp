#include "framework/ScoreMapper.h"

#include "framework/ScoreCurves.h"

#include <charconv>
#include <istream>
#include <locale>
#include <sstream>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// The "%g" text of a value (six significant digits, whatever the locale)
// followed by a blank.
void appendShort(std::string& textA, double valueA) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, valueA, std::chars_format::general, 6).ptr;
  textA.append(buffer, end);
  textA += ' ';
}
}  // namespace

ScoreMapper::ScoreMapper(int kindA, bool clampA) : kindM(kindA), clampM(clampA) {
  switch (kindA) {
    case identityKind:
      curveM = std::make_unique<CurveIdentity>();
      break;
    case splineKind:
      curveM = std::make_unique<CurveMCSpline>();
      inverseM = std::make_unique<CurveMCSpline>();
      break;
    case logErfcKind:
      curveM = std::make_unique<CurveLogErfc>();
      break;
    default:
      break;
  }
}

ScoreMapper::~ScoreMapper() { clear(); }

void ScoreMapper::clear() {
  curveM.reset();
  inverseM.reset();
}

double ScoreMapper::map(double scoreA) const {
  double value = curveM ? curveM->evaluate(scoreA) * factorM : 0.0;
  if (clampM && value < 0.0) value = 0.0;
  return value;
}

float ScoreMapper::map(float scoreA) const { return static_cast<float>(map(static_cast<double>(scoreA))); }

double ScoreMapper::mapInverse(double logFarA) const {
  double value = logFarA / factorM;
  if (clampM && value < 0.0) value = 0.0;
  if (!inverseM) return value;
  double result = inverseM->evaluate(value);
  if (hasFloorM && result < floorM) result = floorM;
  return result;
}

float ScoreMapper::mapInverse(float logFarA) const {
  return static_cast<float>(mapInverse(static_cast<double>(logFarA)));
}

bool ScoreMapper::setFactor(float valueA) {
  const bool inRange = valueA >= 0.5f && valueA <= 1.5f;
  factorM = inRange ? valueA : 1.0f;
  return !inRange;
}

bool ScoreMapper::read(std::istream& inA) {
  if (!curveM) return false;
  const bool forward = curveM->read(inA, 1);
  if (!forward || !inverseM) return forward;
  return buildInverse(inA);
}

bool ScoreMapper::buildInverse(std::istream& inA) {
  inA.clear();
  inA.seekg(0);
  hasFloorM = false;
  floorM = 0.0;
  double knot[3] = {0.0, 0.0, 0.0};
  double firstLogFar = 0.0;
  long count = 0;
  std::string text;
  double value = 0.0;
  while (inA >> value) {
    knot[count % 3] = value;
    if (count == 1) firstLogFar = value;
    if (count == 2 && value == 0.0) hasFloorM = true;
    ++count;
    if (count % 3 != 0) continue;
    const double score = knot[0];
    const double logFar = knot[1];
    const double slope = knot[2];
    if (hasFloorM && logFar == firstLogFar) floorM = score;
    if (slope != 0.0) {
      appendShort(text, logFar);
      appendShort(text, score);
      appendShort(text, 1.0 / slope);
    }
  }
  std::istringstream inverseText(text);
  inverseText.imbue(std::locale::classic());
  return inverseM->read(inverseText, 1);
}

bool ScoreMapper::readText(const std::string& textA) {
  std::istringstream in(textA);
  in.imbue(std::locale::classic());
  return read(in);
}

bool ScoreMapper::setFromValues(const double* valuesA, int countA) {
  std::string text;
  for (int index = 0; valuesA != nullptr && index < countA; ++index) appendShort(text, valuesA[index]);
  return readText(text);
}

bool ScoreMapper::setFromValues(const float* valuesA, int countA) {
  std::string text;
  for (int index = 0; valuesA != nullptr && index < countA; ++index) appendShort(text, valuesA[index]);
  return readText(text);
}
