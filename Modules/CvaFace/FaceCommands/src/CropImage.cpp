#include "FaceCommands/ImageCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/ByteImage.h"
#include "EGM/MatchGraph2D.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IppImage.h"
#include "core/Exception.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <source_location>

namespace kqcmd {
namespace {

// Pixel rounding of a bounded value (non-finite values are refused before).
int cropRound(double valueA) { return kqutl::pixelRound(std::clamp(valueA, -1e9, 1e9)); }

[[noreturn]] void refuseMode(std::source_location whereA = std::source_location::current()) {
  throwError("unknown imageRescalingMode.", nullptr, whereA);
}

[[noreturn]] void refuseMargin(int marginA, unsigned sideA, const char* whatA) {
  // Named as callers and logs know it.
  throwError("margin " + std::to_string(marginA) + " leaves no room in the output " + whatA + " " +
                 std::to_string(sideA) + ".",
             nullptr, {.function = "kqcmd::CropImage::addMarginToRoi"});
}

kqegm::MatchGraph2D* cropMatchGraph(kqegm::Graph* graphA) {
  return graphA->graphType() == kqegm::graphTypeMatch2D ? dynamic_cast<kqegm::MatchGraph2D*>(graphA) : nullptr;
}

// Where regionA lies in the crop of marginA scaled to outWidthA pixels wide.
wtimg::Roi roiInCrop(const wtimg::Roi& regionA, const wtimg::Roi& marginA, unsigned outWidthA) {
  const double s = double(marginA.width()) / double(outWidthA);
  return wtimg::Roi(cropRound((regionA.left() - marginA.left()) / s), cropRound((regionA.top() - marginA.top()) / s),
                    unsigned(std::max(cropRound(regionA.width() / s), 0)),
                    unsigned(std::max(cropRound(regionA.height() / s), 0)));
}

}  // namespace

int CropImage::calculateDstRoiMargin(kqegm::Graph& graphA, unsigned widthA, unsigned heightA, int modeA) {
  const kqegm::MatchGraph2D* graph = cropMatchGraph(&graphA);
  if (graph == nullptr)
    throwError(std::string("if margin = -1 margin will be calculated.") + " Error: Graph not specified!", nullptr);
  const wtimg::Roi box = graph->getCurrentBoundingBox();
  const double bw = box.width(), bh = box.height();
  switch (modeA) {
    case heightC:
      return cropRound((double(heightA) - bh) / 2);
    case widthC:
      return cropRound((double(widthA) - bw) / 2);
    case geoMiddleC:
    case maxC:
      return cropRound((double(widthA) - std::sqrt(bw * bh)) / 2);
    default:
      refuseMode();
  }
}

void CropImage::transformGraph(kqegm::Graph& graphA, const wtimg::Roi& regionA, const wtimg::Roi& marginRegionA,
                               unsigned widthA, unsigned heightA, std::string& stepA) {
  stepA = "transform graph: get graphType.";
  kqegm::MatchGraph2D* graph = cropMatchGraph(&graphA);
  if (graph == nullptr) return;
  stepA = "transform graph: dynamic cast to MatchGraph2D.";
  kqegm::DisplayGraph display = graph->displayGraph();
  stepA = "transform graph: setImageWidth and setImageHeight in displaygraph.";
  display.setImageWidth(widthA);
  display.setImageHeight(heightA);
  graph->setDisplayGraph(display);
  // A graph or margin region without extent would give infinite scales.
  // Named as callers and logs know it.
  if (display.graphWidth() == 0 || display.graphHeight() == 0 || marginRegionA.width() == 0 ||
      marginRegionA.height() == 0)
    throwError("graph size " + std::to_string(display.graphWidth()) + "x" + std::to_string(display.graphHeight()) +
                   " or margin region size " + std::to_string(marginRegionA.width()) + "x" +
                   std::to_string(marginRegionA.height()) + " is empty; the graph cannot be scaled.",
               nullptr, {.function = "kqcmd::CropImage::execute"});
  stepA = "transform graph: calculate xscale.";
  const double xScale =
      double(regionA.width()) / double(display.graphWidth()) * double(widthA) / double(marginRegionA.width());
  stepA = "transform graph: set xscale in graph.";
  stepA = "transform graph: calculate yscale.";
  const double yScale =
      double(regionA.height()) / double(display.graphHeight()) * double(heightA) / double(marginRegionA.height());
  stepA = "transform graph: get graphwidth and grapgheight from displaygraph.";
  stepA = "transform graph: calculate factor.";
  stepA = "transform graph: modify graph.";
  graph->setXScale(float(xScale));
  graph->setYScale(float(yScale));
  graph->setTranslation({0.0, 0.0});
  graph->centerNodePos();
  graph->updateCurrentPositions();
  stepA = "transform graph: get width and height from displaygrapg AGAIN.";
  stepA = "transform graph: calculate factor AGAIN.";
}

wtimg::Roi CropImage::addMarginToRoi(const wtimg::Roi& regionA, int marginA, unsigned widthA, unsigned heightA,
                                     int modeA) {
  const double x = regionA.left(), y = regionA.top(), w = regionA.width(), h = regionA.height();
  const double m = marginA, W = widthA, H = heightA;
  if (modeA == maxC) modeA = h / H > w / W ? heightC : widthC;
  int left = 0, top = 0, width = 0, height = 0;
  switch (modeA) {
    case heightC: {
      if (H - 2 * m <= 0) refuseMargin(marginA, heightA, "height");
      const double s = h / (H - 2 * m);
      top = cropRound(y - m * s);
      height = cropRound(h + 2 * m * s);
      left = cropRound(x + (w - W * s) / 2);
      width = cropRound(W * s);
      break;
    }
    case widthC: {
      if (W - 2 * m <= 0) refuseMargin(marginA, widthA, "width");
      const double s = w / (W - 2 * m);
      left = cropRound(x - m * s);
      width = cropRound(w + 2 * m * s);
      top = cropRound(y + (h - H * s) / 2);
      height = cropRound(H * s);
      break;
    }
    case geoMiddleC: {
      if (W - 2 * m <= 0) refuseMargin(marginA, widthA, "width");
      const double d = m * std::sqrt(w * h) / (W - 2 * m);
      left = cropRound(x - d);
      width = cropRound(w + 2 * d);
      height = width;
      top = cropRound(y + (h - width) / 2);
      break;
    }
    case areaC: {
      // The margin is the region's area in output pixels.
      if (m <= 0 || w * h <= 0) refuseMargin(marginA, widthA, "area for a region of width");
      const double f = std::sqrt(w * h / m);
      const double dx = f * (W - w / f) / 2, dy = f * (H - h / f) / 2;
      left = cropRound(x - dx);
      width = cropRound(w + 2 * dx);
      top = cropRound(y - dy);
      height = cropRound(h + 2 * dy);
      break;
    }
    default:
      refuseMode();
  }
  if (width <= 0 || height <= 0)
    throwError("widened region " + std::to_string(width) + "x" + std::to_string(height) + " is empty.", nullptr);
  return wtimg::Roi(left, top, unsigned(width), unsigned(height));
}

std::span<const Attribute<CropImage>> CropImage::attributes() {
  static constexpr Attribute<CropImage> rowsC[] = {
      {"inputImageId", &CropImage::inputImageIdM},
      {"outputImageId", &CropImage::outputImageIdM},
      {"roiId", &CropImage::roiIdM},
      {"marginRoiId", &CropImage::marginRoiIdM},
      {"roiInCroppedImageId", &CropImage::roiInCroppedImageIdM},
      {"margin", &CropImage::marginM, optionalC, "0"},
      {"backgroundColor", &CropImage::readBackgroundColor},
      {"graphId", &CropImage::graphIdM},
      {"scaleMode", &CropImage::readScaleMode},
      {"convertToGray", &CropImage::convertToGrayM, optionalC, "true"},
  };
  return rowsC;
}

void CropImage::readBackgroundColor(const char* valueA) {
  backgroundColorM = std::uint8_t(toInt(valueA));
}

void CropImage::readScaleMode(const char* valueA) {
  const std::string value = valueA;
  const char* modes[] = {"height", "width", "geoMiddle", "max", "area"};
  for (int mode = 0; mode < 5; ++mode)
    if (value == modes[mode]) scaleModeM = mode;
}

float CropImage::run(std::string& stepA) {
  // Named as callers and logs know it: the command's execute.
  const char* function = "kqcmd::CropImage::execute";
  stepA = "get input and working image.";
  const wtimg::Image* source = dataM->getConstImageById(inputImageIdM);
  wtimg::Image* output = dataM->getImageById(outputImageIdM);
  stepA = "get roi.";
  const wtimg::Roi region =
      roiIdM == "wholeImage" ? wtimg::Roi(0, 0, source->width(), source->height()) : *dataM->getRoiById(roiIdM);
  stepA = "get graph.";
  kqegm::Graph* graph = graphIdM.empty() ? nullptr : dataM->getGraphById(graphIdM);
  stepA = "calculate margin roi.";
  if (marginM == -1) {
    if (graph == nullptr)
      throwError("margin = -1; to calculate margin crop image needs a graph.", nullptr, {.function = function});
    marginM = calculateDstRoiMargin(*graph, output->width(), output->height(), scaleModeM);
  }
  stepA = "get margin roi.";
  wtimg::Roi localMargin(10, 10, 10, 10);
  wtimg::Roi* marginRegion = marginRoiIdM.empty() ? &localMargin : dataM->getRoiById(marginRoiIdM);

  stepA = "dynamic cast to ByteImage.";
  // Named as callers and logs know it.
  if (source->type() != wtimg::byteImage)
    throwError("image type (!= ByteImage) not yet supported!", nullptr, {.function = "kqcmd::CropImage::cropImage"});
  stepA = "convert to gray.";
  std::unique_ptr<wtimg::Image> working(convertToGrayM && source->channelsPerPixel() > 1
                                            ? source->convertToGray(0.212671f, 0.71516f, 0.072169f)
                                            : source->deepCopy());
  stepA = "create IppImage.";
  const kqipp::IppImage wrapper(*working);
  stepA = "assign inputRoi.";
  wtimg::Roi widened = region;
  stepA = "addMarginToRoi.";
  widened = addMarginToRoi(widened, marginM, output->width(), output->height(), scaleModeM);
  stepA = "access outputImage.";
  const unsigned outWidth = output->width(), outHeight = output->height();
  stepA = "createCroppedImage.";
  wtimg::Roi inside;
  std::unique_ptr<wtimg::Image> cropped(
      wrapper.createCroppedImage(widened, outWidth, outHeight, &inside, backgroundColorM));
  // The result covers the whole widened region, background included.
  *marginRegion = widened;
  stepA = "assign result to outputimage.";
  output->assign(*cropped);
  output->setName(source->name());
  stepA = "delete temporary images.";
  cropped.reset();
  working.reset();

  stepA = "transform graph.";
  if (graph != nullptr) transformGraph(*graph, region, *marginRegion, outWidth, outHeight, stepA);
  stepA = "calculate roi in cropped image.";
  if (!roiInCroppedImageIdM.empty())
    *dataM->getRoiById(roiInCroppedImageIdM) = roiInCrop(region, *marginRegion, outWidth);
  stepA = "delete roi.";
  return 1.0f;
}

float CropImage::execute() {
  std::string step;
  auto report = [&](const std::string& tailA) {
    return "\nexecutionStep : " + step + "\ninputImageId  : " + inputImageIdM + "\noutputImageId : " + outputImageIdM +
           "\nroiId         : " + roiIdM + "\nmarginRoiId   : " + marginRoiIdM + "\ngrahpId       : " + graphIdM +
           tailA;
  };
  std::string text;
  try {
    return run(step);
  } catch (const kqxcp::Exception& e) {
    text = report("\nkqxcp caught: " + detail::fullText(e));
  } catch (...) {
    text = report("\nunknown exc caught: ");
  }
  throwError(text, nullptr);
}

}  // namespace kqcmd
