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

bool BackgroundSuppression::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "imageId")
    imageIdM = valueA;
  else if (nameA == "graphId")
    graphIdM = valueA;
  else if (nameA == "borderDilate")
    borderDilateM = toInt(valueA);
  else if (nameA == "bgColor")
    bgColorM = toInt(valueA);
  else if (nameA == "borderWidth")
    borderWidthM = toInt(valueA);
  else
    return false;
  return true;
}

float BackgroundSuppression::execute() {
  const std::string head = std::string("BackgroundSuppression::execute() : ") + "\nimageId : " + imageIdM +
                           "\ngraphId : " + graphIdM;
  try {
    wtimg::Image* image = dataM->getImageById(imageIdM);
    kqipp::IppImage wrapper(*image);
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
