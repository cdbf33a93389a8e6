// The commands that run the face quality checker and the outside
// face-quality library on registered images.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace kqegm {
class FaceNuvxQA;
}

namespace kqcmd {

// Runs the image, face-region and graph-similarity checks of a registered
// checker, then at most one of face classifier, pose, sharpness and FMF
// quality. Every failure becomes a new exception naming the step.
class Qcheck : public TableCommand<Qcheck> {
public:
  static std::span<const Attribute<Qcheck>> attributes();
  explicit Qcheck(CommandData* dataA) : TableCommand(dataA, "Qcheck") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  float runSteps(std::string& stepA);

  std::string qCheckIdM, imageIdM, roiIdM, graphSimIdM, graphIdM, poseGraphIdM, sharpnessImageIdM, maskImageIdM;
  std::string residualFloatIdM, poseScoreFloatIdM, fmfImageIdM, fmfFloatIdM, fmfPointsIdM;
  bool throwExceptionM = true;
  bool logResultsM = true;
};

// Scores a registered image with the outside face-quality library and marks,
// for each metric with a threshold, whether the score reaches it.
class PerformNUVXQualityChecks : public TableCommand<PerformNUVXQualityChecks> {
public:
  static std::span<const Attribute<PerformNUVXQualityChecks>> attributes();
  explicit PerformNUVXQualityChecks(CommandData* dataA);
  ~PerformNUVXQualityChecks() override;
  float execute() override;

  static constexpr int metricCountC = 26;

protected:
  void checkAttributes() override;
  std::string initHeader() const override;
  void initialised() override;

private:
  // The threshold of metric metricA (an index of the metric names).
  template <int metricA>
  void readThreshold(const char* valueA);
  void readIsoImageType(const char* valueA);
  template <int... metricA>
  static constexpr auto rowsOf(std::integer_sequence<int, metricA...>);

  std::map<int, float> thresholdsM;
  std::string imageIdM;
  std::string pointsIdM;
  int imageTypeM = 2;  // 0 full frontal, 1 token, 2 not given
  std::unique_ptr<kqegm::FaceNuvxQA> adapterM;
};

}  // namespace kqcmd
