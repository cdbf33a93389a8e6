// Model fitting in scripts over the registry's lists of 2D fitters (and, for
// pose raster runs and finalisation, of 3D fitters): setting their
// parameters, giving them the image and start shape, pose raster runs, and
// taking the results out (images, graphs, point matrices, appearance
// coefficients as a graph or lines of a text file).
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <memory>
#include <string>
#include <vector>

namespace kqegm {
class Graph;
}
namespace wtilm {
class ShapeConstraint;
}

namespace kqcmd {

// Sets the fitting parameters of every fitter of a 2D list.
class IlmChangeParameters : public TableCommand<IlmChangeParameters> {
public:
  // Constraint entries a list may hold.
  static constexpr int maxConstraintsC = 1000;

  static std::span<const Attribute<IlmChangeParameters>> attributes();

  explicit IlmChangeParameters(CommandData* dataA);
  ~IlmChangeParameters() override;
  float execute() override;

protected:
  IlmChangeParameters(CommandData* dataA, const char* classNameA);
  void checkAttributes() override;
  std::string initHeader() const override;
  // The settings both fitter kinds take, in their order, up to the constraint check.
  template <class Fitter>
  void applyShared(Fitter& fitterA) const;
  // Rethrows the failure being handled with the command's values.
  [[noreturn]] void rethrowFailure() const;
  void parameterGiven() { parameterGivenM = true; }

  std::string ilmIdM;
  bool resetAppearanceParamsM = true, resetGlobalMinimumM = true;

private:
  void readConstraints(const char* valueA);
  void readDiffErrFunctionName(const char* valueA);
  void readEyeDistance(const char* valueA);

  int numberOfShapesM = -1, numberOfAppearancesM = -1, breakCounterM = -1;
  float sigmaM = -1.0f;
  std::string diffErrFunctionNameM;
  bool bilinearResultWarpM = true, bilinearAdaptionWarpM = false;
  std::vector<wtilm::ShapeConstraint> shapeConstraintsM;
  bool clearPreviousShapeConstraintsM = false;
  float fixedInplaneEyeDistanceM = -1.0f;
  bool eyeDistanceGivenM = false;
  bool explicitAppearanceCalculationM = false;
  bool parameterGivenM = false;
  bool constraintsRefusedM = false;
};

// The same for every fitter of a 3D list, with four more settings: the
// invert limit, the shape calculation method, the 3D constraint weight and
// a fixed rotation about y (given in degrees).
class Ilm3dChangeParameters : public TableCommand<Ilm3dChangeParameters, IlmChangeParameters> {
public:
  static std::span<const Attribute<Ilm3dChangeParameters>> attributes();
  explicit Ilm3dChangeParameters(CommandData* dataA) : TableCommand(dataA, "Ilm3dChangeParameters") {}
  float execute() override;

protected:
  std::string initHeader() const override;

private:
  void readYAngle(const char* valueA);

  float invertLimitM = 0.0f;
  std::string shapeCalculationMethodM;
  float constraint3dWeightM = 0.0f;
  float yAngleM = -10000.0f;  // radians once given; not set while not above -1000
};

// Gives every fitter of a 2D list the input image and the start shape (from
// a graph, a positions matrix or a shape-parameter matrix) and prepares the iteration.
class IlmSetInputData : public TableCommand<IlmSetInputData> {
public:
  static std::span<const Attribute<IlmSetInputData>> attributes();
  explicit IlmSetInputData(CommandData* dataA) : TableCommand(dataA, "IlmSetInputData") {}
  float execute() override;

protected:
  IlmSetInputData(CommandData* dataA, const char* classNameA) : TableCommand(dataA, classNameA) {}
  void checkAttributes() override;
  std::string initHeader() const override;
  // Sets the fitter's start shape from the one source given; the caller
  // then gives it the input image and starts the iteration.
  template <class Fitter>
  void setStartShape(Fitter& fitterA);
  // Wraps the exception being handled with the command's values.
  [[noreturn]] void rethrowFailure() const;

  std::string ilmIdM, ilmInputImageIdM, srcGraphIdM, srcPositionsIdM, srcShapeIdM;
};

// One fitting run of the first fitter of a 2D list from its global best
// moved by the given offsets; returns 1e11.
class PerformIlmPoseRaster : public TableCommand<PerformIlmPoseRaster> {
public:
  static std::span<const Attribute<PerformIlmPoseRaster>> attributes();
  explicit PerformIlmPoseRaster(CommandData* dataA) : TableCommand(dataA, "PerformIlmPoseRaster") {}
  float execute() override;

protected:
  PerformIlmPoseRaster(CommandData* dataA, const char* classNameA) : TableCommand(dataA, classNameA) {}
  void checkAttributes() override;
  std::string initHeader() const override;
  // The first fitter's run on a 2D list; the 3D command runs a 3D list.
  virtual void run();
  template <class Fitter, class Settings>
  void runOn(Fitter& fitterA, Settings& settingsA);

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
private:
  void readParam1(const char* valueA);
  void readParam2(const char* valueA);
};

// The same run on the first fitter of a 3D list (no debug path).
class PerformIlm3dPoseRaster : public TableCommand<PerformIlm3dPoseRaster, PerformIlmPoseRaster> {
public:
  static std::span<const Attribute<PerformIlm3dPoseRaster>> attributes();
  explicit PerformIlm3dPoseRaster(CommandData* dataA) : TableCommand(dataA, "PerformIlm3dPoseRaster") {}

protected:
  std::string initHeader() const override;
  void run() override;
};

// The best fit of the first fitter of a 2D list as a warped image, graphs
// following the fitted face and a point matrix.
class IlmFinalize : public TableCommand<IlmFinalize> {
public:
  static std::span<const Attribute<IlmFinalize>> attributes();
  explicit IlmFinalize(CommandData* dataA) : TableCommand(dataA, "IlmFinalize") {}
  float execute() override;

protected:
  IlmFinalize(CommandData* dataA, const char* classNameA) : TableCommand(dataA, classNameA) {}
  // Replaces the graph under idA by graphA (made before the old one goes, so
  // the source may be the destination).
  void replaceGraph(const std::string& idA, kqegm::Graph* graphA);
  void checkAttributes() override;
  std::string initHeader() const override;
  virtual void run();
  // The steps both fitter kinds share; the result image is made by the caller.
  template <class Fitter>
  void publish(Fitter& fitterA);

  std::string ilmIdM, outputImageIdM, warpInputImageIdM, srcGraphIdM, destGraphMatchToInputImageIdM,
      destGraphMatchToOutputImageIdM, destPositionsMatchToInputImageIdM;
};

// The best fit of the first fitter of a 3D list: as IlmFinalize, the result
// image filled with the background colour's low 8 bits first, and the shape
// points as a 2 x n matrix.
class Ilm3dFinalize : public TableCommand<Ilm3dFinalize, IlmFinalize> {
public:
  static std::span<const Attribute<Ilm3dFinalize>> attributes();
  explicit Ilm3dFinalize(CommandData* dataA) : TableCommand(dataA, "Ilm3dFinalize") {}

protected:
  Ilm3dFinalize(CommandData* dataA, const char* classNameA) : TableCommand(dataA, classNameA) {}
  std::string initHeader() const override;
  void run() override;

  std::string destShapeMatchToInputImageIdM;
  int backgroundColorM = 128;
};

// The appearance coefficients of every fitter of a 2D list as a float graph
// and/or as lines appended to a text file in the result directory.
class IlmSaveCoefficients : public TableCommand<IlmSaveCoefficients> {
public:
  static std::span<const Attribute<IlmSaveCoefficients>> attributes();
  explicit IlmSaveCoefficients(CommandData* dataA) : TableCommand(dataA, "IlmSaveCoefficients") {}
  float execute() override;

protected:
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
class PerformIlm : public TableCommand<PerformIlm> {
public:
  static std::span<const Attribute<PerformIlm>> attributes();
  explicit PerformIlm(CommandData* dataA) : TableCommand(dataA, "PerformIlm") {}
  float execute() override;

protected:
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  std::string ilmIdM;
};

}  // namespace kqcmd
