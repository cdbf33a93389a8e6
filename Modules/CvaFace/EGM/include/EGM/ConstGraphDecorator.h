// Read-only stand-in for a Graph: getters, write and the file write answer
// from the wrapped graph; the setters of ids, time and station and read
// write a notice to the error channel and do nothing; the other setters act
// on the decorator's own default header and geometry. Does not own the
// wrapped graph, which must outlive it. As thread-safe as the wrapped graph.
#pragma once

#include "EGM/Graph.h"

namespace kqegm {

class ConstGraphDecorator : public Graph {
public:
  static KQuint32 currentVersion() { return 2007; }

  explicit ConstGraphDecorator(const Graph& graphA) : graphM(&graphA) {}
  ConstGraphDecorator(const ConstGraphDecorator& otherA) : MinimalGraph(), Graph(), graphM(otherA.graphM) {}
  ~ConstGraphDecorator() override;

  KQuint32 version() const override { return graphM->version(); }
  KQuint64 personId() const override { return graphM->personId(); }
  KQuint64 imageId() const override { return graphM->imageId(); }
  KQuint32 nNodes() const override { return graphM->nNodes(); }
  bool transformed() const override { return graphM->transformed(); }
  KQuint32 nFrequencies() const override { return graphM->nFrequencies(); }
  KQuint32 nOrientations() const override { return graphM->nOrientations(); }
  KQuint32 featureType() const override { return graphM->featureType(); }
  GraphType graphType() const override { return graphM->graphType(); }
  DataType dataType() const override { return graphM->dataType(); }
  FeatureNormType featureNormType() const override { return graphM->featureNormType(); }
  KQuint32 paramId() const override { return graphM->paramId(); }
  KQuint32 length() const override { return graphM->length(); }
  std::ostream& write(std::ostream& outA) const override { return graphM->write(outA); }
  using Graph::write;
  const kqutl::DateTime& dateTime() const override { return graphM->dateTime(); }
  KQuint32 stationId() const override { return graphM->stationId(); }
  const DisplayGraph& displayGraph() const override { return graphM->displayGraph(); }
  const wtimg::Roi& roi() const override { return graphM->roi(); }
  const std::vector<Point>& nodePosVec() const override { return graphM->nodePosVec(); }
  const std::vector<Edge>& edgeVec() const override { return graphM->edgeVec(); }
  double rotationAngle() const override { return graphM->rotationAngle(); }
  const Point& rotationCenter() const override { return graphM->rotationCenter(); }
  bool isValid() const override { return graphM->isValid(); }
  bool isCompatible(const Graph& otherA) const override { return graphM->isCompatible(otherA); }
  void write(const char* fileNameA) const override { graphM->write(fileNameA); }

  // Refused: a notice on the error channel, no effect.
  void setPersonId(KQuint64 idA) override;
  void setImageId(KQuint64 idA) override;
  std::istream& read(std::istream& inA) override;
  void setDateTime(const kqutl::DateTime& dateTimeA) override;
  void setStationId(KQuint32 idA) override;

private:
  const Graph* graphM;
};

}  // namespace kqegm
