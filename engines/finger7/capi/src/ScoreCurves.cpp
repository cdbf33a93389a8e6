/*
 * Writes the parameters of a score curve as text and runs the mapping and fusing steps used by the
 * score functions. Load has to fill the mappers before Map is useful, since Map looks its curve up
 * by the same number from 1 that Load uses.
 */
#include "finger7/ScoreCurves.h"

#include <iomanip>
#include <ostream>
#include <string_view>
#include <vector>

#include "framework/ScoreCurves.h"

namespace finger7 {

bool DumpCurve(std::ostream& out, const CurveBase& curve, int format, const char* name) {
  std::vector<double> values(std::size_t(curve.parameterCount()));
  const int written = values.empty() ? 0 : curve.getParameters(values.data(), int(values.size()));
  const int perRow = std::string_view(curve.name()) == "Identity" ? 0 : 3;  // values per knot row
  if (format == 2) {
    out << "const static double " << (name ? name : "") << "[] = {\n/*\n";
    for (int i = 1; i <= perRow; ++i) out << "         c" << std::setw(2) << i << "           ";
    out << "\n*/\n";
  }
  const auto flags = out.flags();
  const auto precision = out.precision();
  out << std::scientific << std::setprecision(12);
  for (int i = 0; i < written; ++i) {
    out << std::setw(14) << values[std::size_t(i)] << (format == 2 ? ",   " : "   ");
    if ((i + 1) % perRow == 0) out << '\n';
  }
  out.flags(flags);
  out.precision(precision);
  if (format == 2) out << "};\n\n";
  return written != 0;
}

// Returns 0 on success, otherwise the number of the first curve refused; curves before it are
// already replaced.
int EngineScoring::Load() {
  for (int k = 1; k <= kScoreCurves; ++k) {
    auto mapper = std::make_unique<ScoreMapper>(ScoreMapper::splineKind, true);
    const auto table = kScoreCurveTables[std::size_t(k - 1)];
    if (!mapper->setFromValues(table.data(), int(table.size()))) return k;
    mappers_[std::size_t(k - 1)] = std::move(mapper);
  }
  return 0;
}

float EngineScoring::Map(int curve, float x) const { return Mapper(curve).map(x); }

// The factor is state of the shared fusion_ object, so it is swapped in for one call and restored
// afterwards. Calls on one object must therefore not overlap.
float EngineScoring::Fuse(float a, float b, float factor) {
  const float saved = fusion_.factor();
  fusion_.setFactor(factor);
  const float fused = fusion_.fuse(std::vector<float>{a, b});
  fusion_.setFactor(saved);
  return fused;
}

}  // namespace finger7
