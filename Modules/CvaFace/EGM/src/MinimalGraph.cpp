#include "EGM/MinimalGraph.h"

#include "core/Exception.h"

#include <bit>
#include <istream>
#include <ostream>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* readC = "kqegm::MinimalGraph::read";

void putGraphU32(std::ostream& outA, KQuint32 valueA) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(valueA >> (8 * i));
  outA.write(b, 4);
}

KQuint32 getGraphU32(std::istream& inA) {
  unsigned char b[4];
  inA.read(reinterpret_cast<char*>(b), 4);
  if (inA.gcount() != 4)
    throw kqxcp::Exception("unexpected end of the graph stream", __FILE__, __LINE__, readC, revisionC, 0xFFFFFFFFu);
  return KQuint32(b[0]) | KQuint32(b[1]) << 8 | KQuint32(b[2]) << 16 | KQuint32(b[3]) << 24;
}

KQuint64 getU64(std::istream& inA) {
  KQuint64 low = getGraphU32(inA);
  return low | (KQuint64(getGraphU32(inA)) << 32);
}
}  // namespace

namespace kqegm {

MinimalGraph::MinimalGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA)
    : paramStructM(paramStructA), personIdM(personIdA), imageIdM(imageIdA) {}

MinimalGraph::~MinimalGraph() = default;

std::ostream& MinimalGraph::write(std::ostream& outA) const {
  outA.write("KM", 2);
  putGraphU32(outA, currentVersion());
  putGraphU32(outA, paramStructM);
  putGraphU32(outA, static_cast<KQuint32>(personIdM));
  putGraphU32(outA, static_cast<KQuint32>(personIdM >> 32));
  putGraphU32(outA, static_cast<KQuint32>(imageIdM));
  putGraphU32(outA, static_cast<KQuint32>(imageIdM >> 32));
  putGraphU32(outA, static_cast<KQuint32>(meanM.size()));
  putGraphU32(outA, projMatrixIdxM);
  for (float value : meanM) putGraphU32(outA, std::bit_cast<KQuint32>(value));
  for (float value : alphaM) putGraphU32(outA, std::bit_cast<KQuint32>(value));
  writeFeatures(outA);
  return outA;
}

void MinimalGraph::readHeaderAfterMagic(std::istream& inA) {
  KQuint32 version = getGraphU32(inA);
  if (version != 2006 && version != 2007) {
    throw kqxcp::Exception(("unsupported graph stream version " + std::to_string(version)).c_str(), __FILE__,
                           __LINE__, readC, revisionC, 0xFFFFFFFFu);
  }
  versionM = version;
  paramStructM = getGraphU32(inA);
  personIdM = getU64(inA);
  imageIdM = getU64(inA);
  KQuint32 count = getGraphU32(inA);
  projMatrixIdxM = getGraphU32(inA);
  // Grown with what arrives, so that a damaged count allocates nothing.
  meanM.clear();
  alphaM.clear();
  for (KQuint32 i = 0; i < count; ++i) meanM.push_back(std::bit_cast<float>(getGraphU32(inA)));
  for (KQuint32 i = 0; i < count; ++i) alphaM.push_back(std::bit_cast<float>(getGraphU32(inA)));
}

}  // namespace kqegm
