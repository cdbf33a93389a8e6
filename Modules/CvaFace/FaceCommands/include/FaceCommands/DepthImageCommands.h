// Depth images in scripts: viewable images of the X, Y and Z planes,
// removal of measurement errors, thinning and an elliptic crop around the
// face, an existence check of the rendering objects, and the nose region
// with depth clean-up of a face's depth image.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wtimg {
class Image;
}

namespace kqcmd {

class ExtractDisplayDepthImage : public TableCommand<ExtractDisplayDepthImage> {
public:
  static std::span<const Attribute<ExtractDisplayDepthImage>> attributes();
  explicit ExtractDisplayDepthImage(CommandData* dataA) : TableCommand(dataA, "ExtractDisplayDepthImage") {}
  float execute() override;

protected:
  std::string initHeader() const override;

private:
  std::string depthImageIdM, xImageIdM, yImageIdM, zImageIdM;
  bool debugM = false;
};

class FilterMeasurementErrors : public TableCommand<FilterMeasurementErrors> {
public:
  static std::span<const Attribute<FilterMeasurementErrors>> attributes();
  explicit FilterMeasurementErrors(CommandData* dataA) : TableCommand(dataA, "FilterMeasurementErrors") {}
  float execute() override;

protected:
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  std::string depthImageIdM;
  float thresholdM = 0.0f;
  int maskWidthM = 0, maskHeightM = 0;
  bool debugM = false;
};

// Smooths, thins out (one pixel of subSamplingX x subSamplingY, staggered)
// and crops a depth image to an ellipse around a ROI, in place.
class PreprocessDepthImage : public TableCommand<PreprocessDepthImage> {
public:
  static std::span<const Attribute<PreprocessDepthImage>> attributes();
  explicit PreprocessDepthImage(CommandData* dataA) : TableCommand(dataA, "PreprocessDepthImage") {}
  float execute() override;

protected:
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  void readSubSamplingX(const char* valueA);
  void readSubSamplingY(const char* valueA);
  void run();

  std::string depthImageIdM, roiIdM;
  int subSamplingXM = 3, subSamplingYM = 3;
  float maskMarginRatioM = 1.5f, smoothSigmaM = -1.0f;
  int numberOfDepthPointsM = 0;
};

// Renders a textured depth model through a registered renderer into the
// result image and, when an id is given, its z-buffer into a second image
// (without one into a scratch image the command keeps).
class RenderDepthModel : public TableCommand<RenderDepthModel> {
public:
  static std::span<const Attribute<RenderDepthModel>> attributes();
  explicit RenderDepthModel(CommandData* dataA);
  ~RenderDepthModel() override;
  float execute() override;

protected:
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  std::string rendererIdM, depthModelIdM, textureImageIdM, resultImageIdM, renderTransformIdM, zBufferImageIdM;
  bool textureOnM = true;
  float zBufferMinScalePointM = 0.0f, zBufferMaxScalePointM = 0.95f;
  std::unique_ptr<wtimg::Image> scratchZBufferM;
};

// Checks that the texture image, depth image, depth model and renderer exist.
class FillHoles : public TableCommand<FillHoles> {
public:
  static std::span<const Attribute<FillHoles>> attributes();
  explicit FillHoles(CommandData* dataA) : TableCommand(dataA, "FillHoles") {}
  float execute() override;

protected:
  std::string initHeader() const override;

private:
  std::string rendererIdM, depthModelIdM, depthImageIdM, textureImageIdM;
};

// Finds the nose tip below the eyes of a graph in a face's depth image,
// stores the nose region and the tip as ROIs, cuts away points far behind
// the tip, fills small holes and publishes the depth as an 8-bit image.
class CheckISO3D : public TableCommand<CheckISO3D> {
public:
  static std::span<const Attribute<CheckISO3D>> attributes();
  static constexpr int unsetC = 2147483647;

  explicit CheckISO3D(CommandData* dataA) : TableCommand(dataA, "CheckISO3D") {}
  float execute() override;

protected:
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  std::string depthImageIdM, imageIdM, roiIdM, graphIdM;
  float compressRatioM = 3.4028235e38f;
  int xRegionM = unsetC, yRegionM = unsetC, x2RegionM = unsetC, y2RegionM = unsetC, zRegionM = unsetC;
};

}  // namespace kqcmd
