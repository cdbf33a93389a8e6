#include "EGM/Graph.h"

#include "GraphStreamIo.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

namespace kqegm {

using namespace graphio;

Graph::Graph() { dateTimeM.now(); }

Graph::Graph(KQuint32 stationIdA, const std::vector<Point>& nodePosVecA, const std::vector<Edge>& edgeVecA,
             const DisplayGraph& displayGraphA)
    : stationIdM(stationIdA), nodePosVecM(nodePosVecA), edgeVecM(edgeVecA), displayGraphM(displayGraphA) {
  dateTimeM.now();
}

Graph::Graph(const Graph& otherA)
    : MinimalGraph(otherA), stationIdM(otherA.stationIdM), nodePosVecM(otherA.nodePosVecM),
      edgeVecM(otherA.edgeVecM), displayGraphM(otherA.displayGraphM), dateTimeM(otherA.dateTimeM) {}

Graph& Graph::operator=(const Graph& otherA) {
  if (this != &otherA) {
    setVersion(otherA.version());
    stationIdM = otherA.stationIdM;
    nodePosVecM = otherA.nodePosVecM;
    edgeVecM = otherA.edgeVecM;
    displayGraphM = otherA.displayGraphM;
    dateTimeM = otherA.dateTimeM;
  }
  return *this;
}

Graph::~Graph() = default;

Graph::Geometry Graph::readGeometry(std::istream& inA, const Header& headerA) {
  Geometry g;
  g.version = headerA.version;
  switch (headerA.version) {
    case 1000:
    case 1001: {
      std::vector<unsigned char> magic = getBytes(inA, 2);
      if (magic[0] != 'K' || magic[1] != 'G') failIo("Corrupt magic number. No valid graph file.", corruptStreamCodeC);
      g.version = getU32(inA);
      break;
    }
    case 2000:
    case 2004:
    case 2006:
    case 2007: break;
    default: failIo("Inavlid version number", corruptStreamCodeC);
  }
  g.stationId = getU32(inA);
  g.time = getU32(inA);
  g.displayGraph.read(inA, g.version);
  KQuint32 nNodes = headerA.nNodes();
  g.nodes.reserve(nNodes);
  for (KQuint32 i = 0; i < nNodes; ++i) {
    KQint32 x = getI32(inA);
    g.nodes.emplace_back(x, getI32(inA));
  }
  KQuint32 nEdges = getU32(inA);
  // The edges come in bounded pieces: a damaged count allocates only what arrives.
  std::vector<unsigned char> bytes = getBytes(inA, std::size_t(nEdges) * 8);
  g.edges.resize(nEdges);
  for (std::size_t i = 0; i < nEdges; ++i) {
    const unsigned char* b = &bytes[8 * i];
    g.edges[i].first = KQuint32(b[0]) | KQuint32(b[1]) << 8 | KQuint32(b[2]) << 16 | KQuint32(b[3]) << 24;
    g.edges[i].second = KQuint32(b[4]) | KQuint32(b[5]) << 8 | KQuint32(b[6]) << 16 | KQuint32(b[7]) << 24;
  }
  return g;
}

void Graph::setGeometry(Geometry geometryA) {
  setVersion(geometryA.version);
  stationIdM = geometryA.stationId;
  dateTimeM.setTime_t(geometryA.time);
  displayGraphM = geometryA.displayGraph;
  nodePosVecM = std::move(geometryA.nodes);
  edgeVecM = std::move(geometryA.edges);
}

void Graph::writeGeometry(std::ostream& outA) const {
  putU32(outA, stationIdM);
  putU32(outA, static_cast<KQuint32>(dateTimeM.time_t()));
  displayGraphM.write(outA);
  for (const Point& p : nodePosVecM) {
    putI32(outA, p.x);
    putI32(outA, p.y);
  }
  putU32(outA, static_cast<KQuint32>(edgeVecM.size()));
  for (const Edge& e : edgeVecM) {
    putU32(outA, e.first);
    putU32(outA, e.second);
  }
}

KQuint32 Graph::geometryLength() const {
  return static_cast<KQuint32>(96 + 8 * nodePosVecM.size() + 8 * edgeVecM.size());
}

void Graph::checkNodeCount() const {
  if (nodePosVecM.size() != nNodes()) {
    failIo("Graph::write(): " + std::to_string(nodePosVecM.size()) + " node positions for " + std::to_string(nNodes()) +
           " nodes");
  }
}

std::istream& Graph::read(std::istream& inA) {
  Header h = readHeader(inA);
  Geometry g = readGeometry(inA, h);
  setHeader(std::move(h));
  setGeometry(std::move(g));
  return inA;
}

std::ostream& Graph::write(std::ostream& outA) const { return write(outA, "KG"); }

void Graph::writeFile(const char* fileNameA) const {
  if (fileNameA == nullptr) failIo("No valid file name specified");
  std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
  if (out) {
    write(static_cast<std::ostream&>(out));
    out.close();
  }
  if (!out) failIo(std::string("Cannot open file ") + fileNameA);
}

void Graph::writeFlavorGraphAsAscii(const char* fileNameA) const {
  if (fileNameA == nullptr) failIo("No valid file name specified");
  const DisplayGraph& d = displayGraphM;
  std::ostringstream text;
  text << "pin\t\t\t\t= " << static_cast<KQuint32>(personId()) << "\n";
  text << "image\t\t\t\t= " << static_cast<KQuint32>(imageId()) << "\n";
  text << "graphtype\t\t\t= free\n";
  text << "nodes\t\t\t\t= " << nNodes() << "\n";
  text << "edges\t\t\t\t= " << edgeVecM.size() << "\n";
  text << "range\t\t\t\t= [0, " << KQuint32(d.imageWidth() - 1) << ", 0 , " << KQuint32(d.imageHeight() - 1) << "]\n";
  text << "roi\t\t\t\t= [" << d.roi().left() << ", " << d.roi().top() << ", " << d.roi().width() << ", "
       << d.roi().height() << "]\n";
  text << "number of levels\t\t= " << nFrequencies() << "\n";
  text << "number of directions\t\t= " << nOrientations() << "\n";
  text << "maximum\t\t\t\t= \nfactor\t\t\t\t= \nsigma\t\t\t\t= \nDC free\t\t\t\t= \n";
  text << "space accuracy\t\n";
  for (std::size_t i = 0; i < nodePosVecM.size(); ++i) {
    text << "point " << i << " = [" << nodePosVecM[i].x << ", " << nodePosVecM[i].y << "],\t\tindex = " << i << "\n";
  }
  for (std::size_t i = 0; i < edgeVecM.size(); ++i)
    text << "egde " << i << " = [" << edgeVecM[i].first << ", " << edgeVecM[i].second << "]\n";
  std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
  if (out) {
    const std::string s = text.str();
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
    out.close();
  }
  if (!out) failIo(std::string("Cannot open file ") + fileNameA);
}

}  // namespace kqegm
