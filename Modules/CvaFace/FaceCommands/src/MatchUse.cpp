/*
 * Opens a matching scope: it binds feature image, margin ROI and sub-dimension limit to the
 * matcher, runs the child commands, then clears the matcher's graphs.
 */
#include "FaceCommands/MatchingCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "EGM/EGMatch.h"
#include "core/Exception.h"
#include "core/Notification.h"

namespace kqcmd {

void MatchUse::init(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr && a[1] != nullptr; a += 2) {
    const std::string name = a[0];
    if (name == "featureImageId")
      featureImageIdM = a[1];
    else if (name == "marginRoiId")
      marginRoiIdM = a[1];
    else if (name == "setMaxSubDimension")
      maxSubDimensionM = detail::leadingInt(a[1]);
  }
}

float MatchUse::execute() {
  try {
    kqegm::EGMatch* matcher = dataM->getMatch();
    // An empty id passes null as the feature image; the ROI id has no such case and is looked up
    // in every run.
    matcher->setFeatureImage(featureImageIdM.empty() ? nullptr : dataM->getFeatureImageById(featureImageIdM));
    matcher->setRoi(dataM->getRoiById(marginRoiIdM));
    matcher->setMaxSubDimension(maxSubDimensionM);
    // The bindings have to be in place first, because MatchCmd::setGraph throws when the matcher
    // has no ROI or no feature image.
    executeChilds();
    matcher->clearGraphs();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "MatchUse::execute() : " << "\nfeatureImageId : " << featureImageIdM
                 << "\n\nkqxcp::Exception caught!\n\n" << detail::fullText(e) << kqntc::notify;
  } catch (...) {
    kqntc::error << "MatchUse::execute() :\n" << "\nfeatureImageId : " << featureImageIdM
                 << "\n\nunknown exception caught!\n" << kqntc::notify;
  }
  return 1.0f;
}

}  // namespace kqcmd
