// "setRoi": overwrites a registered region, computed from explicit values,
// values relative to an image's size, the eye centres of feature points
// (scaled by face factors, or a given size around the eye midpoint, one eye
// or the eyes' left border), or copied from another region or a graph's
// display region. A negative width or height is refused and leaves the
// region unchanged.
#pragma once

#include "Command/CmdUtilities.h"
#include "Command/Command.h"

#include <string>

namespace wtimg {
class FacialFeaturePoints;
class Roi;
}  // namespace wtimg

namespace kqcmd {

class SetRoi : public Command {
public:
  explicit SetRoi(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  // The attributes' values; the text of each unknown or unreadable one.
  std::string readAttributes(const char** attributesA);
  // The text of each required attribute the chosen source leaves unset.
  std::string missingAttributes() const;
  // How many source ids (image, feature points, region, graph, eyes) are set.
  int sourceCount() const;
  wtimg::Roi computeRoi() const;
  const wtimg::FacialFeaturePoints& eyePoints(const std::string& idA) const;

  static constexpr float unsetC = 1.1754944e-38f;

  std::string roiIdM;
  std::string byImageIdM;
  std::string byFacialFeaturePointsIdM;
  std::string byRoiIdM;
  std::string byGraphIdM;
  std::string byCenterM;
  std::string byLeftBorderM;
  std::string byLeftEyeM;
  std::string byRightEyeM;
  RelativeValue fLeftM{unsetC, 0};
  RelativeValue fTopM{unsetC, 0};
  RelativeValue fHeightM{unsetC, 0};
  RelativeValue topM{unsetC, 0};
  RelativeValue widthM{unsetC, 0};
  RelativeValue heightM{unsetC, 0};
  RelativeValue leftM{0.0f, 0};
};

}  // namespace kqcmd
