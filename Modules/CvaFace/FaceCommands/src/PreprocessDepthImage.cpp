#include "FaceCommands/DepthImageCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "EGM/DepthImage.h"
#include "core/Exception.h"

#include <cmath>
#include <cstdlib>

namespace kqcmd {

std::string PreprocessDepthImage::initHeader() const { return "PreprocessDepthImage::init(...)\n"; }

std::span<const Attribute<PreprocessDepthImage>> PreprocessDepthImage::attributes() {
  static constexpr Attribute<PreprocessDepthImage> rowsC[] = {
      {"roiId", &PreprocessDepthImage::roiIdM, requiredC},
      {"depthImageId", &PreprocessDepthImage::depthImageIdM, requiredC},
      {"subSamplingX", &PreprocessDepthImage::readSubSamplingX},
      {"subSamplingY", &PreprocessDepthImage::readSubSamplingY},
      {"maskMarginRatio", &PreprocessDepthImage::maskMarginRatioM, optionalC, "1.5"},
      {"smoothSigma", &PreprocessDepthImage::smoothSigmaM, optionalC, "-1"},
      {"numberOfDepthPoints", &PreprocessDepthImage::numberOfDepthPointsM, optionalC, "0"},
  };
  return rowsC;
}

void PreprocessDepthImage::readSubSamplingX(const char* valueA) {
  subSamplingXM = std::atoi(valueA);
}

void PreprocessDepthImage::readSubSamplingY(const char* valueA) {
  subSamplingYM = std::atoi(valueA);
}

void PreprocessDepthImage::checkAttributes() {
  TableCommand::checkAttributes();
  // The thinning divides by the steps.
  if (subSamplingXM < 1) errorM += "\tsubSamplingX " + std::to_string(subSamplingXM) + " below 1.\n";
  if (subSamplingYM < 1) errorM += "\tsubSamplingY " + std::to_string(subSamplingYM) + " below 1.\n";
}

void PreprocessDepthImage::run() {
  const wtimg::Roi* roi = dataM->getRoiById(roiIdM);
  kqegm::DepthImage* depth = dataM->getDepthImageById(depthImageIdM);
  // The ellipse test divides by the ROI's half sides.
  // Named as callers and logs know it.
  if (roi->width() == 0 || roi->height() == 0)
    throwError("roiId: " + roiIdM + ": ROI of size " + std::to_string(roi->width()) + "x" +
                   std::to_string(roi->height()) + " gives no ellipse",
               nullptr, {.function = "kqcmd::PreprocessDepthImage::execute"});
  const float halfWidth = float(roi->width()) * 0.5f, halfHeight = float(roi->height()) * 0.5f;
  const float centreX = float(roi->left()) + halfWidth, centreY = float(roi->top()) + halfHeight;
  if (smoothSigmaM > 0.0f) depth->smoothZValue(smoothSigmaM, 0.001f);
  const unsigned w = depth->width(), h = depth->height();
  const int sx = subSamplingXM, sy = subSamplingYM;
  for (unsigned x = 0; x < w; ++x)
    for (unsigned y = 0; y < h; ++y) {
      const bool rowKept = int(y) % sy == ((x % 2 == 1) ? sy / 2 : 0);
      const bool columnKept = int(x) % sx == ((y % 2 == 1) ? sx / 2 : 0);
      if (!(rowKept && columnKept)) depth->setInvalid(x, y);
    }
  const unsigned char* valid = depth->valid();
  for (unsigned x = 0; x < w; ++x)
    for (unsigned y = 0; y < h; ++y) {
      if (valid[std::size_t(y) * w + x] != 1) continue;
      const float dx = (float(x) - centreX) / halfWidth, dy = (float(y) - centreY) / halfHeight;
      if (std::sqrt(dx * dx + dy * dy) > maskMarginRatioM) depth->setInvalid(x, y);
    }
}

float PreprocessDepthImage::execute() {
  std::string message;
  try {
    run();
    return 1.0f;
  } catch (const kqxcp::Exception& e) {
    message = detail::fullText(e);
  } catch (...) {
    message = "\nunknown exception caught ";
  }
  throwError(message, "$Revision: 1.4 $");
}

}  // namespace kqcmd
