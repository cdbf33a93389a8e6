// The geometry of a full graph: station id, node positions, edges, display
// graph and capture time. Feature classes combine with it (FloatGraph,
// ByteGraph, BitGraph) and write "KG" streams. Not safe for concurrent
// modification of one graph.
#pragma once

#include "EGM/DisplayGraph.h"
#include "EGM/MinimalGraph.h"
#include "core/DateTime.h"

#include <utility>
#include <vector>

namespace kqegm {

class Graph : public virtual MinimalGraph {
public:
  using Point = wtimg::Point2DT<int>;
  using Edge = std::pair<KQuint32, KQuint32>;

  Graph();
  Graph(KQuint32 stationIdA, const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
        const DisplayGraph& displayGraphA);
  Graph(const Graph& otherA);
  // Version, station id, nodes, edges, display graph and time.
  Graph& operator=(const Graph& otherA);
  ~Graph() override;

  virtual const kqutl::DateTime& dateTime() const { return dateTimeM; }
  virtual KQuint32 stationId() const { return stationIdM; }
  virtual const DisplayGraph& displayGraph() const { return displayGraphM; }
  virtual const wtimg::Roi& roi() const { return displayGraphM.roi(); }
  virtual const std::vector<Point>& nodePosVec() const { return nodePosVecM; }
  virtual const std::vector<Edge>& edgeVec() const { return edgeVecM; }
  virtual void setRotationAngle(double angleA) { displayGraphM.setRotationAngle(angleA); }
  virtual double rotationAngle() const { return displayGraphM.rotationAngle(); }
  virtual void setRotationCenter(const Point& centerA) { displayGraphM.setRotationCenter(centerA); }
  virtual const Point& rotationCenter() const { return displayGraphM.rotationCenter(); }
  virtual void setDateTime(const kqutl::DateTime& dateTimeA) { dateTimeM = dateTimeA; }
  virtual void setStationId(KQuint32 idA) { stationIdM = idA; }
  virtual void setNodePosVec(const std::vector<Point>& nodesA) { nodePosVecM = nodesA; }
  virtual void setEdgeVec(const std::vector<Edge>& edgesA) { edgeVecM = edgesA; }
  virtual void setDisplayGraph(const DisplayGraph& displayGraphA) { displayGraphM = displayGraphA; }
  virtual bool isValid() const { return true; }
  virtual bool isCompatible(const Graph&) const { return true; }
  // The full stream ("KG") to a file; kqxcp::IOException "No valid file name
  // specified" for a null name, "Cannot open file " + name when it cannot be
  // created or written.
  virtual void write(const char* fileNameA) const = 0;
  // The geometry as text; kqxcp::IOException when the file cannot be written.
  virtual void writeFlavorGraphAsAscii(const char* fileNameA) const;

  // Header and geometry (no features).
  std::istream& read(std::istream& inA) override;
  std::ostream& write(std::ostream& outA) const override;
  using MinimalGraph::write;

protected:
  struct Geometry {
    KQuint32 version = 2007;  // replaces the header's for version 1000/1001 streams
    KQuint32 stationId = 0xFFFFFFFFu;
    KQuint32 time = 0;
    DisplayGraph displayGraph;
    std::vector<Point> nodes;
    std::vector<Edge> edges;
  };

  // The geometry section after a header of headerA; kqxcp::IOException for
  // a damaged or short stream.
  static Geometry readGeometry(std::istream& inA, const Header& headerA);
  void setGeometry(Geometry geometryA);
  void writeGeometry(std::ostream& outA) const;
  // 96 plus 8 per node and per edge held.
  KQuint32 geometryLength() const;
  // kqxcp::IOException unless one position is held per node: a stream
  // written otherwise could not be read back.
  void checkNodeCount() const;
  // Opens fileNameA and writes the full stream through write(ostream&).
  void writeFile(const char* fileNameA) const;

private:
  KQuint32 stationIdM = 0xFFFFFFFFu;
  std::vector<Point> nodePosVecM;
  std::vector<Edge> edgeVecM;
  DisplayGraph displayGraphM;
  kqutl::DateTime dateTimeM;
};

}  // namespace kqegm
