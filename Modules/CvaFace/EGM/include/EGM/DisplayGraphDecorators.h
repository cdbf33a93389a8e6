// Stand-ins for a DisplayGraph. DisplayGraphDecorator forwards every getter
// and setter to the wrapped display graph (setRotation sets its angle);
// ConstDisplayGraphDecorator forwards the getters and write and refuses the
// setters and read with a notice on the error channel. The image
// coordinates are computed from the forwarded values. Neither owns the
// wrapped display graph, which must outlive it.
#pragma once

#include "EGM/DisplayGraph.h"

namespace kqegm {

class DisplayGraphDecorator : public DisplayGraph {
public:
  explicit DisplayGraphDecorator(DisplayGraph& graphA) : graphM(&graphA) {}
  DisplayGraphDecorator(const DisplayGraphDecorator& otherA) : DisplayGraph(), graphM(otherA.graphM) {}
  ~DisplayGraphDecorator() override;

  const wtimg::Roi& roi() const override { return graphM->roi(); }
  const Point& center() const override { return graphM->center(); }
  KQuint32 graphWidth() const override { return graphM->graphWidth(); }
  KQuint32 graphHeight() const override { return graphM->graphHeight(); }
  KQuint32 imageWidth() const override { return graphM->imageWidth(); }
  KQuint32 imageHeight() const override { return graphM->imageHeight(); }
  double rotationAngle() const override { return graphM->rotationAngle(); }
  void setRotationCenter(const Point& centerA) override { graphM->setRotationCenter(centerA); }
  const Point& rotationCenter() const override { return graphM->rotationCenter(); }
  const Point& leftEye() const override { return graphM->leftEye(); }
  const Point& rightEye() const override { return graphM->rightEye(); }
  const Point& mouth() const override { return graphM->mouth(); }
  void setRoi(const wtimg::Roi& roiA) override { graphM->setRoi(roiA); }
  void setCenter(const Point& centerA) override { graphM->setCenter(centerA); }
  void setGraphWidth(KQuint32 valueA) override { graphM->setGraphWidth(valueA); }
  void setGraphHeight(KQuint32 valueA) override { graphM->setGraphHeight(valueA); }
  void setImageWidth(KQuint32 valueA) override { graphM->setImageWidth(valueA); }
  void setImageHeight(KQuint32 valueA) override { graphM->setImageHeight(valueA); }
  void setLeftEye(const Point& pointA) override { graphM->setLeftEye(pointA); }
  void setRightEye(const Point& pointA) override { graphM->setRightEye(pointA); }
  void setMouth(const Point& pointA) override { graphM->setMouth(pointA); }
  std::istream& read(std::istream& inA, KQuint32 versionA) override { return graphM->read(inA, versionA); }
  std::ostream& write(std::ostream& outA) const override { return graphM->write(outA); }
  // Sets the wrapped display graph's rotation angle.
  virtual void setRotation(double angleA) { graphM->setRotationAngle(angleA); }

private:
  DisplayGraph* graphM;
};

class ConstDisplayGraphDecorator : public DisplayGraph {
public:
  explicit ConstDisplayGraphDecorator(const DisplayGraph& graphA) : graphM(&graphA) {}
  ConstDisplayGraphDecorator(const ConstDisplayGraphDecorator& otherA) : DisplayGraph(), graphM(otherA.graphM) {}
  ~ConstDisplayGraphDecorator() override;

  const wtimg::Roi& roi() const override { return graphM->roi(); }
  const Point& center() const override { return graphM->center(); }
  KQuint32 graphWidth() const override { return graphM->graphWidth(); }
  KQuint32 graphHeight() const override { return graphM->graphHeight(); }
  KQuint32 imageWidth() const override { return graphM->imageWidth(); }
  KQuint32 imageHeight() const override { return graphM->imageHeight(); }
  double rotationAngle() const override { return graphM->rotationAngle(); }
  const Point& rotationCenter() const override { return graphM->rotationCenter(); }
  const Point& leftEye() const override { return graphM->leftEye(); }
  const Point& rightEye() const override { return graphM->rightEye(); }
  const Point& mouth() const override { return graphM->mouth(); }
  std::ostream& write(std::ostream& outA) const override { return graphM->write(outA); }

  // Refused: a notice on the error channel, no effect.
  void setRoi(const wtimg::Roi& roiA) override;
  void setCenter(const Point& centerA) override;
  void setGraphWidth(KQuint32 valueA) override;
  void setGraphHeight(KQuint32 valueA) override;
  void setImageWidth(KQuint32 valueA) override;
  void setImageHeight(KQuint32 valueA) override;
  void setLeftEye(const Point& pointA) override;
  void setRightEye(const Point& pointA) override;
  void setMouth(const Point& pointA) override;
  std::istream& read(std::istream& inA, KQuint32 versionA) override;

private:
  virtual void setImageCenter(const Point& centerA);
  virtual void setRotation(double angleA);

  const DisplayGraph* graphM;
};

}  // namespace kqegm
