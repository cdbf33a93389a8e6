// Model fitting in scripts over the registry's lists of 3D fitters: giving
// them the image and start shape, setting up the multi-view rendering of the
// first fitter (named poses, warped image size, accuracies, inpainting) and
// publishing its results (an image in a named pose, graphs, point matrices).
// Failures of execute are thrown wrapped, nothing goes to the error channel.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/IlmCommands.h"
#include "FaceCommands/ProcessingCommand.h"

#include <map>
#include <string>

namespace kqcmd {

// Gives every fitter of a 3D list the input image and the start shape (from
// a graph, a positions matrix or a shape-parameter matrix) and prepares the iteration.
class Ilm3dSetInputData : public TableCommand<Ilm3dSetInputData, IlmSetInputData> {
public:
  static std::span<const Attribute<Ilm3dSetInputData>> attributes();
  explicit Ilm3dSetInputData(CommandData* dataA) : TableCommand(dataA, "Ilm3dSetInputData") {}
  float execute() override;

protected:
  std::string initHeader() const override;

private:
  std::string debugPathM;
};

// Sets up the multi-view warp of the first fitter of a 3D list. Values are
// kept as text and converted at each execution; the pose table only grows.
class Ilm3dSetMultiView : public TableCommand<Ilm3dSetMultiView> {
public:
  static std::span<const Attribute<Ilm3dSetMultiView>> attributes();
  explicit Ilm3dSetMultiView(CommandData* dataA) : TableCommand(dataA, "Ilm3dSetMultiView") {}
  float execute() override;

  // Pose name -> angle in radians, as handed to the fitter.
  const std::map<std::string, float>& poseTable() const { return poseTableM; }

protected:
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  void run();
  int intOf(const std::string& textA);
  float floatOf(const std::string& textA);

  std::string ilmIdM, poseAnglesM, poseNamesM, dstImageWidthTextM, dstImageHeightTextM, distanceAccuracyTextM,
      zAccuracyTextM, inpaintingMethodTextM, inpaintingRadiusTextM, dilationWidthTextM, faceRoiIdM,
      shapeScaleFactorTextM, shapeXShiftTextM, shapeYShiftTextM;
  int dstImageWidthM = 0, dstImageHeightM = 0, dilationWidthM = 0;
  float shapeScaleFactorM = 0, shapeXShiftM = 0, shapeYShiftM = 0, distanceAccuracyM = 0, zAccuracyM = 0,
        inpaintingRadiusM = 0;
  std::string inpaintingMethodM;
  std::map<std::string, float> poseTableM;
};

// Finishes the multi-view fit of the first fitter of a 3D list and publishes
// what its ids ask for.
class Ilm3dFinalizeMultiView : public TableCommand<Ilm3dFinalizeMultiView, Ilm3dFinalize> {
public:
  static std::span<const Attribute<Ilm3dFinalizeMultiView>> attributes();
  explicit Ilm3dFinalizeMultiView(CommandData* dataA) : TableCommand(dataA, "Ilm3dFinalizeMultiView") {}

protected:
  std::string initHeader() const override;
  void run() override;

private:
  std::string poseNameM;
};

}  // namespace kqcmd
