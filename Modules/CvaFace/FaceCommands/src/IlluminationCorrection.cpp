/*
 * Runs the IppImage illumination correction on a stored image, within the clip polygon of a graph
 * or, when no graphId is given, a polygon made from the image's four corners.
 */
#include "FaceCommands/ImageCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "CvaImage/IppImage.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <cstdlib>
#include <vector>

namespace kqcmd {

std::string IlluminationCorrection::initHeader() const {
  return "IlluminationCorrection::init(...) \n\t error message    :\n";
}

std::span<const Attribute<IlluminationCorrection>> IlluminationCorrection::attributes() {
  static constexpr Attribute<IlluminationCorrection> rowsC[] = {
      {"imageId", &IlluminationCorrection::imageIdM},
      {"graphId", &IlluminationCorrection::graphIdM},
      {"muTg", &IlluminationCorrection::readMuTg},
      {"sigmaTg", &IlluminationCorrection::sigmaTgM, optionalC, "0"},
      {"percentualCut", &IlluminationCorrection::percentualCutM, optionalC, "0"},
  };
  return rowsC;
}

// Text without leading digits yields 0, and reading stops at the first character that is no digit,
// so "12abc" gives 12.
void IlluminationCorrection::readMuTg(const char* valueA) {
  muTgM = std::uint32_t(std::strtoul(valueA, nullptr, 10));  // no value resolution; "-1" wraps
}

float IlluminationCorrection::execute() {
  // Built before the try block so that both handlers can name the image and graph concerned.
  const std::string head = std::string("IlluminationCorrection::execute() : ") + "\nimageId : " + imageIdM +
                           "\ngraphId : " + graphIdM;
  try {
    wtimg::Image* image = dataM->getImageById(imageIdM);
    kqipp::IppImage wrapper(*image);
    std::vector<wtimg::Point2DT<int>> polygon;
    if (graphIdM.empty()) {
      const int w = int(image->width()), h = int(image->height());
      polygon = {{0, 0}, {0, h}, {w, 0}, {w, h}};
    } else {
      polygon = dataM->getClipNodesByGraphId(graphIdM);
    }
    // The call needs somewhere to write these three results; the command does not use them
    // afterwards.
    float mean = 0, deviation = 0, inside = 0;
    wrapper.illuminationCorrection(polygon, double(sigmaTgM), double(muTgM), double(percentualCutM), mean, deviation,
                                   inside);
  } catch (const kqxcp::Exception& e) {
    kqntc::error << head << "\nkqxcp::Exception caught!\n\n" << detail::fullText(e) << kqntc::notify;
  } catch (...) {
    kqntc::error << head << "\nunknown exception caught!\n" << kqntc::notify;
  }
  // Also reached after a reported failure, so the return value does not tell whether the image was
  // corrected.
  return 1.0f;
}

}  // namespace kqcmd
