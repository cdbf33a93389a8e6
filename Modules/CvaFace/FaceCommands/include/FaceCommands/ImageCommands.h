// The image commands of the face scripts: border, filter, band-pass face
// filter, crop, illumination correction and background suppression.
#pragma once

#include "Command/CmdUtilities.h"
#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wtimg {
class Image;
class ByteImage;
class Roi;
}  // namespace wtimg
namespace kqegm {
class Graph;
}  // namespace kqegm

namespace kqcmd {

// Enlarges an image by a border of replicated outermost rows and columns and
// moves a region and feature points along.
class AddBorderToImage : public TableCommand<AddBorderToImage> {
public:
  static std::span<const Attribute<AddBorderToImage>> attributes();
  explicit AddBorderToImage(CommandData* dataA) : TableCommand(dataA, "AddBorderToImage") {}
  float execute() override;

  // A new image (the caller owns it) of the source's channels, sequence, id
  // and data order, borderA pixels wider on each side, the border filled
  // with the nearest source pixel. Sources with paddings are read by them.
  // Throws kqxcp::Exception for other channel counts or data orders, and for
  // a negative border or a result beyond 2^31 bytes.
  static wtimg::ByteImage* addBorderToImage(const wtimg::Image& sourceA, int borderA);

protected:
  void checkAttributes() override;

private:
  std::string imageIdM, destImageIdM;
  RelativeValue borderWidthM{0.0f, 0};
  std::string srcRoiIdM, destRoiIdM, srcPointsIdM, destPointsIdM;
  bool debugM = false;
};

// Convolves an 8-bit grey image with a registered kernel matrix, scales and
// shifts the result and registers it under a new id.
class FilterImage : public TableCommand<FilterImage> {
public:
  static std::span<const Attribute<FilterImage>> attributes();
  explicit FilterImage(CommandData* dataA) : TableCommand(dataA, "FilterImage") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  float filter();

  std::string srcImageIdM, destImageIdM, matrixIdM;
  float addValueM = 0.0f;
  float mulValueM = 1.0f;
};

// Band-pass, contrast-normalised face image of a given size around grey 128.
class PerformFmfFilter : public TableCommand<PerformFmfFilter> {
public:
  static std::span<const Attribute<PerformFmfFilter>> attributes();
  explicit PerformFmfFilter(CommandData* dataA) : TableCommand(dataA, "PerformFmfFilter") {}
  float execute() override;

  // The filter on a packed 8-bit grey image; throws kqxcp::Exception for
  // kernels over 17, other formats and margins or sizes leaving no block.
  static wtimg::ByteImage* filter(const wtimg::Image& imageA, int k1A, int k2A, int k3A, int marginXA, int marginYA,
                                  int outWidthA, int outHeightA);

protected:
  void checkAttributes() override;

private:
  void readSmoothParam1(const char* valueA);
  void readSmoothParam2(const char* valueA);
  void readSmoothParam3(const char* valueA);
  void readMaxFilterSize(const char* valueA);
  std::string inputImageIdM, outputImageIdM;
  int k1M = 0, k2M = 0, k3M = 0, marginXM = 0, marginYM = 0, maxFilterSizeM = 0, outWidthM = 0, outHeightM = 0;
};

// Cuts a region widened to the output's aspect ratio out of an image and
// scales it to the output image's size.
class CropImage : public TableCommand<CropImage> {
public:
  static std::span<const Attribute<CropImage>> attributes();
  enum ScaleMode : int { heightC = 0, widthC = 1, geoMiddleC = 2, maxC = 3, areaC = 4, noModeC = 5 };

  explicit CropImage(CommandData* dataA) : TableCommand(dataA, "CropImage") {}
  float execute() override;

  // The region widened by the margin for an output of widthA x heightA;
  // throws kqxcp::Exception for an unknown mode and for margins that leave
  // no room (2 margins as wide as the output, area margin 0).
  static wtimg::Roi addMarginToRoi(const wtimg::Roi& regionA, int marginA, unsigned widthA, unsigned heightA,
                                   int modeA);
  // The margin that fits the match graph's current box into the output
  // (margin -1); throws for other graphs and for the area mode.
  static int calculateDstRoiMargin(kqegm::Graph& graphA, unsigned widthA, unsigned heightA, int modeA);

private:
  void readBackgroundColor(const char* valueA);
  void readScaleMode(const char* valueA);
  float run(std::string& stepA);
  // Rescales a match graph so that it lies on the cropped image.
  static void transformGraph(kqegm::Graph& graphA, const wtimg::Roi& regionA, const wtimg::Roi& marginRegionA,
                             unsigned widthA, unsigned heightA, std::string& stepA);

  int marginM = 0;
  std::string inputImageIdM, outputImageIdM, roiIdM, graphIdM, marginRoiIdM, roiInCroppedImageIdM;
  bool convertToGrayM = true;
  std::uint8_t backgroundColorM = 128;
  int scaleModeM = noModeC;
};

// Maps the face box of a match graph placed on a cropped or scaled image,
// and the boxes of chosen node groups, back into the source image's
// coordinates; reports failures and goes on.
class RoiInOriginalImage : public TableCommand<RoiInOriginalImage> {
public:
  static std::span<const Attribute<RoiInOriginalImage>> attributes();
  static constexpr bool unknownNamesIgnoredC = true;
  explicit RoiInOriginalImage(CommandData* dataA) : TableCommand(dataA, "RoiInOriginalImage") {}
  float execute() override;

protected:
  // Takes every name: unknown ones are ignored.

private:
  void readLeftEyeIndices(const char* valueA);
  void readRightEyeIndices(const char* valueA);
  void readMouthIndices(const char* valueA);
  float run();

  std::string outputRoiIdM, graphIdM, mouthRoiIdM, rightEyeRoiIdM, leftEyeRoiIdM;
  std::vector<unsigned> rightEyeIndicesM, leftEyeIndicesM, mouthIndicesM;
};

// Evens out the illumination of a registered image inside the face outline
// (or the whole image); reports failures and goes on.
class IlluminationCorrection : public TableCommand<IlluminationCorrection> {
public:
  static std::span<const Attribute<IlluminationCorrection>> attributes();
  explicit IlluminationCorrection(CommandData* dataA) : TableCommand(dataA, "IlluminationCorrection") {}
  float execute() override;

protected:
  std::string initHeader() const override;

private:
  void readMuTg(const char* valueA);
  std::string imageIdM, graphIdM;
  std::uint32_t muTgM = 0;
  float sigmaTgM = 0.0f, percentualCutM = 0.0f;
};

// Suppresses the background of a registered image around the face; reports
// failures and goes on.
class BackgroundSuppression : public TableCommand<BackgroundSuppression> {
public:
  static std::span<const Attribute<BackgroundSuppression>> attributes();
  explicit BackgroundSuppression(CommandData* dataA) : TableCommand(dataA, "BackgroundSuppression") {}
  float execute() override;

private:
  std::string imageIdM, graphIdM;
  int borderDilateM = 0, bgColorM = 0, borderWidthM = 5;
};

}  // namespace kqcmd
