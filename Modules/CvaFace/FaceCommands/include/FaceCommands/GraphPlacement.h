// Putting a graph into a known place without searching: a match graph onto
// the eye (and mouth) points of a face, resets of a match graph's placement,
// and a square frame for a graph's display graph.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <string>

namespace kqegm {
class MatchGraph2D;
}
namespace wtimg {
class FacialFeaturePoints;
class Roi;
}  // namespace wtimg

namespace kqcmd {

// Scales and shifts a match graph so that its eye nodes (and mouth node)
// lie on the eye (and mouth) points, in the coordinates of a working image
// cut from a margin ROI.
class PlaceMatchGraph : public TableCommand<PlaceMatchGraph> {
public:
  static std::span<const Attribute<PlaceMatchGraph>> attributes();
  explicit PlaceMatchGraph(CommandData* dataA) : TableCommand(dataA, "PlaceMatchGraph") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  // The working-image positions of the eyes and mouth, the node positions
  // they are matched with and the pose set from them.
  struct Placement {
    float scaleWi = 0, leftX = 0, leftY = 0, rightX = 0, rightY = 0, mouthX = 0, mouthY = 0;
    float leftMgX = 0, leftMgY = 0, rightMgX = 0, rightMgY = 0, mouthNodeX = 0, mouthNodeY = 0;
    float scaleX = 0, scaleY = 0, tx = 0, ty = 0;
  };

  void place();
  // Refuses points, node indices and a margin region the placement cannot use.
  void checkPlacement(const kqegm::MatchGraph2D& graphA, const wtimg::FacialFeaturePoints& pointsA,
                      const wtimg::Roi& roiA, bool withMouthA) const;
  void report(const Placement& mA, const kqegm::MatchGraph2D& graphA) const;

  bool debugM = false;
  std::string facialFeaturePointsIdM, graphIdM, imageIdM, marginRoiIdM;
  int nodeIdxLeftEyeCenterM = -1, nodeIdxRightEyeCenterM = -1, nodeIdxMouthCenterM = -1;
};

// Resets chosen parts of a match graph's placement and sets its display graph's ROI.
class ModifyGraph : public TableCommand<ModifyGraph> {
public:
  static std::span<const Attribute<ModifyGraph>> attributes();
  static constexpr bool unknownNamesIgnoredC = true;
  explicit ModifyGraph(CommandData* dataA) : TableCommand(dataA, "ModifyGraph") {}
  float execute() override;

protected:
  // Takes every name: unknown ones are skipped.
  std::string initHeader() const override;

private:
  std::string graphIdM, marginRoiIdM;
  bool resetDisplayGraphM = false, resetGraphScaleM = false, resetGraphRotationM = false;
  bool resetGraphFeatureM = false, centerNodePositionM = false;
};

// Gives a graph's display graph a square frame as large as the image's longer side.
class FixGraph : public TableCommand<FixGraph> {
public:
  static std::span<const Attribute<FixGraph>> attributes();
  explicit FixGraph(CommandData* dataA) : TableCommand(dataA, "FixGraph") {}
  float execute() override;

private:
  std::string graphIdM, imageIdM;
};

}  // namespace kqcmd
