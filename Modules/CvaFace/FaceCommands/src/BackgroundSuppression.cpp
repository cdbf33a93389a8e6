/*
 * Runs the background suppression of the image wrapper on a registered image, starting from seed
 * points. Exceptions end in execute() as messages on the error channel and are not passed on, so
 * the return value is 1 after a failure too and tells a caller nothing about success.
 */
#include "FaceCommands/ImageCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "CvaImage/IppImage.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <vector>

namespace kqcmd {

std::span<const Attribute<BackgroundSuppression>> BackgroundSuppression::attributes() {
  static constexpr Attribute<BackgroundSuppression> rowsC[] = {
      {"imageId", &BackgroundSuppression::imageIdM},
      {"graphId", &BackgroundSuppression::graphIdM},
      {"borderDilate", &BackgroundSuppression::borderDilateM, optionalC, "0"},
      {"bgColor", &BackgroundSuppression::bgColorM, optionalC, "0"},
      {"borderWidth", &BackgroundSuppression::borderWidthM, optionalC, "5"},
  };
  return rowsC;
}

float BackgroundSuppression::execute() {
  // Built before the try block because both handlers put it in front of their message.
  const std::string head = std::string("BackgroundSuppression::execute() : ") + "\nimageId : " + imageIdM +
                           "\ngraphId : " + graphIdM;
  try {
    wtimg::Image* image = dataM->getImageById(imageIdM);
    kqipp::IppImage wrapper(*image);
    // Without a graph the image centre is the single seed, (320, 240) for 640x480; otherwise the
    // nodes of the graph serve as seeds.
    const std::vector<wtimg::Point2DT<int>> seeds =
        graphIdM.empty()
            ? std::vector<wtimg::Point2DT<int>>{{int(image->width() / 2), int(image->height() / 2)}}
            : dataM->getClipNodesByGraphId(graphIdM);
    wrapper.backgroundSuppression(seeds, borderDilateM, bgColorM, borderWidthM);
  } catch (const kqxcp::Exception& e) {
    kqntc::error << head << "\nkqxcp::Exception caught!\n\n" << detail::fullText(e) << kqntc::notify;
  } catch (...) {
    kqntc::error << head << "\nunknown exception caught!\n" << kqntc::notify;
  }
  return 1.0f;
}

}  // namespace kqcmd
