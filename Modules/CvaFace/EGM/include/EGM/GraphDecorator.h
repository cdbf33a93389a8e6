// Writable stand-ins for a graph inside the library. MinimalGraphDecorator
// forwards the header operations to the wrapped MinimalGraph except version,
// paramStruct, the feature-type, norm-type, param-id and version setters and
// write(ostream&) (which writes through the forwarded tagged write with
// "KM"); GraphDecorator forwards to the wrapped Graph except paramStruct,
// those setters, the tagged write, setDisplayGraph and the text dump. Own
// operations act on the decorator's default base object. Neither owns the
// wrapped graph, which must outlive it.
#pragma once

#include "EGM/Graph.h"

namespace kqegm {

class MinimalGraphDecorator : public MinimalGraph {
public:
  static KQuint32 currentVersion() { return 2007; }

  explicit MinimalGraphDecorator(MinimalGraph& graphA) : graphM(&graphA) {}
  MinimalGraphDecorator(const MinimalGraphDecorator& otherA) : MinimalGraph(), graphM(otherA.graphM) {}
  ~MinimalGraphDecorator() override;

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
  void setPersonId(KQuint64 idA) override { graphM->setPersonId(idA); }
  void setImageId(KQuint64 idA) override { graphM->setImageId(idA); }
  void setTransformed(KQuint32 valueA) override { graphM->setTransformed(valueA); }
  void setnNodes(KQuint32 valueA) override { graphM->setnNodes(valueA); }
  void setnFrequencies(KQuint32 valueA) override { graphM->setnFrequencies(valueA); }
  void setnOrientations(KQuint32 valueA) override { graphM->setnOrientations(valueA); }
  KQuint32 length() const override { return graphM->length(); }
  std::istream& read(std::istream& inA) override { return graphM->read(inA); }
  std::ostream& write(std::ostream& outA) const override { return write(outA, "KM"); }
  std::ostream& write(std::ostream& outA, const char* tagA) const override { return graphM->write(outA, tagA); }

  virtual KQuint32 decoratedParamId() const { return graphM->paramId(); }
  virtual const float* floatFeature() const { return graphM->floatFeature(); }
  virtual const char* byteFeature() const { return graphM->byteFeature(); }
  virtual void setDecoratedParamId(KQuint32 valueA) { graphM->setParamId(valueA); }

private:
  MinimalGraph* graphM;
};

class GraphDecorator : public Graph {
public:
  static KQuint32 currentVersion() { return 2007; }

  explicit GraphDecorator(Graph& graphA) : graphM(&graphA) {}
  GraphDecorator(const GraphDecorator& otherA) : MinimalGraph(), Graph(), graphM(otherA.graphM) {}
  ~GraphDecorator() override;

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
  void setPersonId(KQuint64 idA) override { graphM->setPersonId(idA); }
  void setImageId(KQuint64 idA) override { graphM->setImageId(idA); }
  void setTransformed(KQuint32 valueA) override { graphM->setTransformed(valueA); }
  void setnNodes(KQuint32 valueA) override { graphM->setnNodes(valueA); }
  void setnFrequencies(KQuint32 valueA) override { graphM->setnFrequencies(valueA); }
  void setnOrientations(KQuint32 valueA) override { graphM->setnOrientations(valueA); }
  void setParamId(KQuint32 valueA) override { graphM->setParamId(valueA); }
  KQuint32 length() const override { return graphM->length(); }
  std::istream& read(std::istream& inA) override { return graphM->read(inA); }
  std::ostream& write(std::ostream& outA) const override { return graphM->write(outA); }
  using Graph::write;
  const kqutl::DateTime& dateTime() const override { return graphM->dateTime(); }
  KQuint32 stationId() const override { return graphM->stationId(); }
  const DisplayGraph& displayGraph() const override { return graphM->displayGraph(); }
  const wtimg::Roi& roi() const override { return graphM->roi(); }
  const std::vector<Point>& nodePosVec() const override { return graphM->nodePosVec(); }
  const std::vector<Edge>& edgeVec() const override { return graphM->edgeVec(); }
  void setRotationAngle(double angleA) override { graphM->setRotationAngle(angleA); }
  double rotationAngle() const override { return graphM->rotationAngle(); }
  void setRotationCenter(const Point& centerA) override { graphM->setRotationCenter(centerA); }
  const Point& rotationCenter() const override { return graphM->rotationCenter(); }
  void setDateTime(const kqutl::DateTime& dateTimeA) override { graphM->setDateTime(dateTimeA); }
  void setStationId(KQuint32 idA) override { graphM->setStationId(idA); }
  void setNodePosVec(const std::vector<Point>& nodesA) override { graphM->setNodePosVec(nodesA); }
  void setEdgeVec(const std::vector<Edge>& edgesA) override { graphM->setEdgeVec(edgesA); }
  bool isValid() const override { return graphM->isValid(); }
  bool isCompatible(const Graph& otherA) const override { return graphM->isCompatible(otherA); }
  void write(const char* fileNameA) const override { graphM->write(fileNameA); }

  virtual const float* floatFeature() const { return graphM->floatFeature(); }
  virtual const char* byteFeature() const { return graphM->byteFeature(); }

private:
  Graph* graphM;
};

}  // namespace kqegm
