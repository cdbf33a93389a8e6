#include "EGM/GraphSimFactory.h"

#include "EGM/GraphSimAbsDiffSum.h"
#include "EGM/GraphSimDotProduct.h"
#include "EGM/GraphSimXorSum.h"
#include "core/IniFile.h"
#include "core/StringUtils.h"
#include "ErrorFrame.h"

#include <memory>

namespace kqegm {

GraphSim* GraphSimFactory::init(const kqutl::IniFile& iniA) {
  std::string name;
  if (!iniA.getStdString("SimilarityFunction", "simFcn", name)) {
    kqegm::throwError("[SimilarityFunction] : 'simFcn' key not found  ", "%version: 1 %");
  }
  std::unique_ptr<GraphSim> sim;
  switch (GraphSim::getSimFcnId(kqutl::stripString(name))) {
    case GraphSim::absDiffSumC: sim = std::make_unique<GraphSimAbsDiffSum>(); break;
    case GraphSim::xorSumC: sim = std::make_unique<GraphSimXorSum>(); break;
    default: sim = std::make_unique<GraphSimDotProduct>(); break;
  }
  sim->init(iniA);
  return sim.release();
}

}  // namespace kqegm
