// Feature extraction commands: grey-value features at a graph's nodes, and
// one flat vector of normalised jets at the points of a grid file.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"
#include "CvaImage/Geometry.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kqegm {
class SharedBuffer;
}

namespace kqcmd {

// Replaces a registered graph's features by grey-value features measured
// around its nodes: local means on a grid ("grayValues"), mean differences
// to 24 surrounding blocks ("grayValueStructure"), or the mean and spread of
// 8 x 8 Walsh-Hadamard transforms as two 13 x 13 maps ("wht").
class ExtractFeatures : public TableCommand<ExtractFeatures> {
public:
  static std::span<const Attribute<ExtractFeatures>> attributes();
  static const char* const versionS;
  // What the graph header holds: 9 bits of nodes, 5 of orientations.
  static constexpr int maxNodesC = 511;
  static constexpr int maxOrientationsC = 31;

  explicit ExtractFeatures(CommandData* dataA) : TableCommand(dataA, "ExtractFeatures") {}
  float execute() override;

  // The 8 x 8 block (source row step in bytes) transformed with the Walsh
  // matrix in sequency order after normalising it to mean 128 and spread 32;
  // 64 floats written row by row, destination row step in bytes. Other
  // sizes throw kqxcp::Exception.
  static void wht8x8(const std::uint8_t* sourceA, int sourceStepA, float* destinationA, int destinationStepA,
                     int widthA, int heightA);

protected:
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  enum Method : int { grayValuesC = 0, grayValueStructureC = 1, whtC = 2 };

  float run();

  std::string imageIdM, graphIdM, methodNameM;
  int methodM = grayValuesC;
  bool debugM = false;
  int grayDimensionM = 0;
  int pixelDimensionM = 0;
  int nLevelsM = 0;
};

// Normalised jets of a registered transform at the points of a grid
// definition file, one frequency block per file entry, copied in file order
// into a registered feature array.
class ExtractHgmPyrFeatures : public TableCommand<ExtractHgmPyrFeatures> {
public:
  static std::span<const Attribute<ExtractHgmPyrFeatures>> attributes();
  // Entries a grid file may hold (and so points it may name).
  static constexpr std::size_t maxEntriesC = 65536;

  explicit ExtractHgmPyrFeatures(CommandData* dataA) : TableCommand(dataA, "ExtractHgmPyrFeatures") {}
  ~ExtractHgmPyrFeatures() override;
  ExtractHgmPyrFeatures(const ExtractHgmPyrFeatures&) = delete;
  ExtractHgmPyrFeatures& operator=(const ExtractHgmPyrFeatures&) = delete;

  float execute() override;

  struct GridEntry {
    int first = 0, frequency = 0, third = 0, x = 0, y = 0;
    std::size_t pointIndex = 0;
  };

protected:
  void initialised() override;

private:
  void readGridDefinitionFile(const char* valueA);
  // Reads the grid file; false with the failure's line appended to errorM.
  [[nodiscard]] bool readGrid();
  float run();

  std::string imageIdM, gridDefinitionFileM, transformIdM, featureVectorIdM;
  std::map<std::pair<int, int>, std::size_t> pointIndexM;  // by x, then y
  std::vector<wtimg::Point2DT<int>> gridPointsM;
  std::vector<GridEntry> entriesM;
  int rowsM = 0, columnsM = 0, reserveFactorM = 0;
  kqegm::SharedBuffer* sharedBufferM = nullptr;
  std::uint64_t ownerIdM = 0;
  std::size_t capacityM = 0;
  float* jetsM = nullptr;
};

}  // namespace kqcmd
