// Model fitting in scripts over the registry's lists of 2D fitters: setting
// their parameters, giving them the image and start shape, pose raster runs,
// and taking the results out (images, graphs, point matrices, appearance
// coefficients as a graph or lines of a text file).
#pragma once

#include "Command/ProcessingCommand.h"

#include <memory>
#include <string>
#include <vector>

namespace wtilm {
class ShapeConstraint;
}

namespace kqcmd {

// Sets the fitting parameters of every fitter of a 2D list.
class IlmChangeParameters : public ProcessingCommand {
public:
  // Constraint entries a list may hold.
  static constexpr int maxConstraintsC = 1000;

  explicit IlmChangeParameters(CommandData* dataA);
  ~IlmChangeParameters() override;
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  void readConstraints(const char* valueA);

  std::string ilmIdM;
  int numberOfShapesM = -1, numberOfAppearancesM = -1, breakCounterM = -1;
  float sigmaM = -1.0f;
  std::string diffErrFunctionNameM;
  bool bilinearResultWarpM = true, bilinearAdaptionWarpM = false;
  std::vector<wtilm::ShapeConstraint> shapeConstraintsM;
  bool clearPreviousShapeConstraintsM = false, resetAppearanceParamsM = true, resetGlobalMinimumM = true;
  float fixedInplaneEyeDistanceM = -1.0f;
  bool eyeDistanceGivenM = false;
  bool explicitAppearanceCalculationM = false;
  bool parameterGivenM = false;
  bool constraintsRefusedM = false;
};

// Gives every fitter of a 2D list the input image and the start shape (from
// a graph, a positions matrix or a shape-parameter matrix) and prepares the iteration.
class IlmSetInputData : public ProcessingCommand {
public:
  explicit IlmSetInputData(CommandData* dataA) : ProcessingCommand(dataA, "IlmSetInputData") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  std::string ilmIdM, ilmInputImageIdM, srcGraphIdM, srcPositionsIdM, srcShapeIdM;
};

// One fitting run of the first fitter of a 2D list from its global best
// moved by the given offsets; returns 1e11.
class PerformIlmPoseRaster : public ProcessingCommand {
public:
  explicit PerformIlmPoseRaster(CommandData* dataA) : ProcessingCommand(dataA, "PerformIlmPoseRaster") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  void run();

  std::string ilmIdM, currentTotalErrorIdM, currentDestShapeIdM, globalTotalErrorIdM, globalDestShapeIdM;
  float param1M = 0.0f, param2M = 0.0f;
  bool param1GivenM = false, param2GivenM = false;
  std::string param1IdM, param2IdM;
  float scaleM = 0.0f;
  bool writeResultsToGlobalMinimumM = false;
  int maxIterM = 10, breakCountM = 10;
  double errorSmoothRangeM = 0.0, stepWidthM = 1.0;
  bool debugM = false;
  std::string debugPathM;
};

// The best fit of the first fitter of a 2D list as a warped image, graphs
// following the fitted face and a point matrix.
class IlmFinalize : public ProcessingCommand {
public:
  explicit IlmFinalize(CommandData* dataA) : ProcessingCommand(dataA, "IlmFinalize") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  void run();

  std::string ilmIdM, outputImageIdM, warpInputImageIdM, srcGraphIdM, destGraphMatchToInputImageIdM,
      destGraphMatchToOutputImageIdM, destPositionsMatchToInputImageIdM;
};

// The appearance coefficients of every fitter of a 2D list as a float graph
// and/or as lines appended to a text file in the result directory.
class IlmSaveCoefficients : public ProcessingCommand {
public:
  explicit IlmSaveCoefficients(CommandData* dataA) : ProcessingCommand(dataA, "IlmSaveCoefficients") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;
  std::string initHeader() const override;
  void initialised() override;

private:
  void run();
  std::string filePath() const;
  std::string imageLabel() const;

  bool debugM = false;
  std::string ilmIdM, byImageIdM, filenameM;
  int numberOfAppearancesM = -1;
  std::string destGraphIdM;
  int nAppsToSkipM = -1, nNodesM = -1, nFrequenciesM = -1, nOrientationsM = -1;
};

// Checks that a 2D fitter list is registered.
class PerformIlm : public ProcessingCommand {
public:
  explicit PerformIlm(CommandData* dataA) : ProcessingCommand(dataA, "PerformIlm") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  std::string ilmIdM;
};

}  // namespace kqcmd
