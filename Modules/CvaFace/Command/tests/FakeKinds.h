// Test stand-ins for kinds the registry knows by forward declaration only
// (their areas are not in this test binary). Each counts its live objects.
#pragma once

#include "Command/EngineServices.h"
#include "CvaImage/Geometry.h"

#include <string>
#include <vector>

namespace kqcmd::testing {
struct LiveCount {
  static int& of(const char* kindA);
};
}  // namespace kqcmd::testing

namespace kqegm {

class MinimalGraph {
public:
  explicit MinimalGraph(unsigned paramIdA = 0) : paramIdM(paramIdA) { ++kqcmd::testing::LiveCount::of("graph"); }
  virtual ~MinimalGraph() { --kqcmd::testing::LiveCount::of("graph"); }
  virtual unsigned nNodes() const { return 0; }
  unsigned paramId() const { return paramIdM; }

private:
  unsigned paramIdM;
};

class Graph : public MinimalGraph {
public:
  Graph(std::vector<wtimg::Point2DT<int>> nodesA, unsigned widthA, unsigned heightA)
      : nodesM(std::move(nodesA)), widthM(widthA), heightM(heightA) {}
  unsigned nNodes() const override { return unsigned(nodesM.size()); }
  std::vector<wtimg::Point2DT<int>> nodesM;
  unsigned widthM;
  unsigned heightM;
};

class EGMatch {
public:
  int clears = 0;
};

}  // namespace kqegm

namespace kqfea {
class Transform {
public:
  Transform() { ++kqcmd::testing::LiveCount::of("transform"); }
  virtual ~Transform() { --kqcmd::testing::LiveCount::of("transform"); }
};
}  // namespace kqfea

namespace wtilm {
class ILMatch {
public:
  ILMatch() { ++kqcmd::testing::LiveCount::of("ilm"); }
  ~ILMatch() { --kqcmd::testing::LiveCount::of("ilm"); }
  std::string model;
};
class ILMatch3d {
public:
  ILMatch3d() { ++kqcmd::testing::LiveCount::of("ilm3d"); }
  ~ILMatch3d() { --kqcmd::testing::LiveCount::of("ilm3d"); }
};
}  // namespace wtilm

namespace kqcmd::testing {
// Registers graph access for the fake graphs (once per process).
void registerFakeGraphSupport();
}  // namespace kqcmd::testing
