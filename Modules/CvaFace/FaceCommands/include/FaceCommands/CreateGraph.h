// "createGraph": an empty face graph of a named kind, or a float graph whose
// nodes are read from a position file (comma-separated "x, y" lines or
// model-graph text with "point [x, y]" lines).
#pragma once

#include "Command/CreateObject.h"
#include "CvaImage/Geometry.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace kqcmd {

class CreateGraph : public CreateObject {
public:
  explicit CreateGraph(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

  enum Layout { csvC = 0, modelGraphC = 1 };

  // Node positions of a position file; a point with a zero coordinate is
  // dropped. kqxcp::Exception when the first line starts with a digit and
  // holds no "," or when the text holds more points than a graph's 511 nodes.
  std::vector<wtimg::Point2DT<int>> readPositions(std::istream& inA);

private:
  void readLine(const std::string& lineA);
  void registerFromFile();

  std::string graphIdM;
  std::int32_t graphTypeM = 6;
  std::string pos2dFileM;
  std::string featureImageIdM;
  std::string byImageIdM;
  std::string pathM;
  std::string fileExtensionM;
  Layout layoutM = csvC;
  std::vector<wtimg::Point2DT<int>> positionsM;
};

}  // namespace kqcmd
