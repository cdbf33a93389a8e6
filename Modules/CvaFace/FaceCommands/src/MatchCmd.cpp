/*
 * Applies one of three operations to the matcher that dataM supplies: hand a registered graph to
 * it, copy its best graph into a registered one, or take over the features at the matched
 * position. init turns name/value pairs into one behaviour, a graph id and reset flags, and
 * execute dispatches on that behaviour. The operations catch a library exception, add a prefix and
 * throw again; execute turns whatever arrives into a notification. setGraph needs a feature image
 * and a ROI on the matcher, which MatchUse::execute binds before it runs its children.
 */
#include "FaceCommands/MatchingCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "EGM/EGMatch.h"
#include "EGM/MatchGraph2D.h"
#include "Feature/FeatureImage.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <memory>
#include <source_location>

namespace kqcmd {

namespace {

constexpr const char* revisionC = "$Revision: 1.14 $";

// The default argument for whereA is evaluated at the call, so the error carries the caller's
// position rather than this one. A null graph fails the cast as well and gives the same message.
kqegm::MatchGraph2D& asMatchGraph(kqegm::Graph* graphA, const std::string& idA,
                                  std::source_location whereA = std::source_location::current()) {
  auto* match = dynamic_cast<kqegm::MatchGraph2D*>(graphA);
  if (match == nullptr) throwError("graph '" + idA + "' is not a match graph", revisionC, whereA);
  return *match;
}

}  // namespace

// The three behaviour attributes share graphIdM, so if several are given the last one wins.
// Unknown names are passed over without a message.
void MatchCmd::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr && a[1] != nullptr; a += 2) {
    const std::string name = a[0];
    if (name == "setGraph") {
      behaviourM = setGraphC;
      graphIdM = a[1];
    } else if (name == "copyBestGraphTo") {
      behaviourM = copyBestGraphToC;
      graphIdM = a[1];
    } else if (name == "putFeaturesToGraph") {
      behaviourM = putFeaturesToGraphC;
      graphIdM = a[1];
    } else if (name == "resetDisplayGraph") {
      resetDisplayGraphM = dataM->stringToBool(a[1], error);
    } else if (name == "resetGraphScale") {
      resetGraphScaleM = dataM->stringToBool(a[1], error);
    } else if (name == "resetGraphRotation") {
      resetGraphRotationM = dataM->stringToBool(a[1], error);
    } else if (name == "resetGraphFeature") {
      resetGraphFeatureM = dataM->stringToBool(a[1], error);
    } else if (name == "centerNodePosition") {
      centerNodePositionM = dataM->stringToBool(a[1], error);
    } else if (name == "constraintId") {
      constraintIdM = a[1];
    }
  }
  if (behaviourM == noneC) error += "\n behaviour is do nothing!\n";
  // Derived after the loop because attributes may come in any order. It takes setGraph together
  // with both the scale reset and the centring; one of them alone leaves it false.
  resetCurrentPositionM = behaviourM == setGraphC && resetGraphScaleM && centerNodePositionM;
  if (!error.empty()) dataM->addErrorString("MatchCmd() : init(...) \n" + error);
}

float MatchCmd::execute() {
  // Indexed directly by behaviourM, so the entries have to stay in the order of the enumerators.
  static const char* const namesC[] = {"setGraph \n", "copyBestGraphTo \n", "putFeaturesToGraph \n", ""};
  std::string report = std::string("MatchCmd::execute(): behaviour: ") + namesC[behaviourM];
  try {
    switch (behaviourM) {
      case setGraphC: setGraph(); break;
      case copyBestGraphToC: copyBestGraphTo(); break;
      case putFeaturesToGraphC: putFeaturesToGraph(); break;
      case noneC: break;
    }
    return 1.0f;
  } catch (const kqxcp::Exception& e) {
    report += detail::fullText(e) + "\ngraphId\t\t : " + graphIdM + "\nresetGraph     : " +
              std::to_string(int(resetCurrentPositionM)) + "\nresetGraphRot  : " + std::to_string(int(resetDisplayGraphM)) +
              "\n\nkqxcp::Exception caught!\n\n";
  } catch (...) {
    report += "\ngraphId        : " + graphIdM + "\nresetGraph     : " + std::to_string(int(resetCurrentPositionM)) +
              "\nresetGraphRot  : " + std::to_string(int(resetDisplayGraphM)) + "\n\nunknown exception caught!\n";
  }
  kqntc::error << report << kqntc::notify;
  // Failure returns the same value as success; the caller learns of it only through the
  // notification.
  return 1.0f;
}

void MatchCmd::setGraph() {
  try {
    kqegm::EGMatch* matcher = dataM->getMatch();
    kqegm::Graph* graph = dataM->getGraphById(graphIdM);
    // The scope binds both; without them the display graph could not be placed.
    if (matcher->roi() == nullptr || matcher->featureImage() == nullptr)
      throwError("MatchCmd::setGraph(): no matching scope: matchUse binds the feature image and the margin ROI",
                 revisionC);
    // A local copy: nothing reaches the graph until setDisplayGraph below.
    kqegm::DisplayGraph display = graph->displayGraph();
    display.setRoi(*matcher->roi());
    display.setImageHeight(matcher->featureImage()->height());
    display.setImageWidth(matcher->featureImage()->width());
    if (resetDisplayGraphM) {
      display.setRotationAngle(0.0);
      display.setRotationCenter({1, 1});
    }
    graph->setDisplayGraph(display);
    // The cast is made only when a reset is asked for, so graphs of other types can still be set
    // without one.
    if (resetCurrentPositionM || resetGraphScaleM || resetGraphRotationM || resetGraphFeatureM || centerNodePositionM) {
      kqegm::MatchGraph2D& match = asMatchGraph(graph, graphIdM);
      if (resetCurrentPositionM) match.resetCurrentPosition();
      if (resetGraphScaleM) match.resetGraphScale();
      if (resetGraphRotationM) match.resetGraphRotation();
      if (resetGraphFeatureM) match.resetFeature();
      if (centerNodePositionM) match.centerGraph();
    }
    const kqegm::EGMatchConstraint* constraint = nullptr;
    if (!constraintIdM.empty()) {
      constraint = dataM->getMatchConstraintById(constraintIdM);
      std::string faults;
      if (constraint->useFacialFeaturePointsM) {
        // Points and nodes pair up by position and the shorter list sets the limit: 5 points with
        // 3 nodes give 3 checks.
        const std::size_t pairs = std::min(constraint->ffpIndexVecM.size(), constraint->nodeIndexVecM.size());
        for (std::size_t k = 0; k < pairs; ++k) {
          const int point = constraint->ffpIndexVecM[k];
          const bool known = point >= 0 && point < wtimg::FacialFeaturePoints::pointCountC;
          // The range test comes first so that isValid is not asked about an index outside the
          // point range.
          if (!known || !constraint->facialFeaturePointsM.isValid(point))
            faults += std::string("\tinvalid constraint: ") + "point " + wtimg::FacialFeaturePoints::getPointName(point) +
                      " invalid in FacialFeaturePoints.\n";
          if (constraint->nodeIndexVecM[k] >= graph->nodePosVec().size())
            faults += std::string("\tinvalid node index: ") + "graph has no node " +
                      std::to_string(constraint->nodeIndexVecM[k]) + "\n";
        }
      }
      // Thrown after the loop so that one message lists the faults of all pairs. The matcher has
      // not received the graph at this point.
      if (!faults.empty()) throwError(faults, revisionC);
    }
    matcher->setGraph(graph, constraint);
  } catch (const kqxcp::Exception& e) {
    throwError("nMatchCmd::setGraph() : " + detail::fullText(e), revisionC);
  }
}

void MatchCmd::copyBestGraphTo() {
  try {
    kqegm::MatchGraph2D& target = asMatchGraph(dataM->getGraphById(graphIdM), graphIdM);
    kqegm::Graph* best = dataM->getMatch()->bestMatchGraph();
    auto* bestMatch = dynamic_cast<kqegm::MatchGraph2D*>(best);
    if (bestMatch == nullptr) throwError("the best graph is not a match graph", revisionC);
    // When the best graph is the target itself there is nothing to copy.
    if (bestMatch != &target) target = *bestMatch;
  } catch (const kqxcp::Exception& e) {
    throwError("MatchUse::copyBestGraphTo() : " + detail::fullText(e), revisionC);
  }
}

void MatchCmd::putFeaturesToGraph() {
  try {
    auto* target = dynamic_cast<kqegm::FloatGraph*>(dataM->getGraphById(graphIdM));
    if (target == nullptr) throwError("graph '" + graphIdM + "' is not a float graph", revisionC);
    // matched owns the new graph and floatGraph only points into it, so the contents are copied to
    // the registered target before this function ends. The target object stays in place and
    // pointers to it remain valid.
    std::unique_ptr<kqegm::Graph> matched = dataM->getMatch()->getGraphAtMatchedPosition(kqegm::graphTypeFloat);
    auto* floatGraph = dynamic_cast<kqegm::FloatGraph*>(matched.get());
    if (floatGraph == nullptr) throwError("the matched graph is not a float graph", revisionC);
    *target = *floatGraph;
  } catch (const kqxcp::Exception& e) {
    throwError("nMatchCmd::putFeaturesToGraph() : " + detail::fullText(e), revisionC);
  }
}

}  // namespace kqcmd
