#include "FaceCommands/TemplateCreators.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "EGM/BitGraph.h"
#include "EGM/ByteGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/SubspaceTransform.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <memory>
#include <vector>

namespace kqcmd {
namespace {

// The source as a float graph; anything else is refused with a text naming it.
kqegm::FloatGraph& floatSource(CommandData& dataA, const std::string& idA, const std::string& textA,
                               const char* functionA) {
  kqegm::Graph* graph = dataA.getGraphById(idA);
  auto* source = dynamic_cast<kqegm::FloatGraph*>(graph);
  if (graph->dataType() != kqegm::dataTypeFloat || source == nullptr)
    throwError(textA, nullptr, {.function = functionA});
  return *source;
}

// Runs bodyA; a failure goes to the error channel under the class name and is thrown on.
template <class Body>
void reported(const char* classNameA, Body bodyA) {
  try {
    bodyA();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << classNameA << "::execute() : " << "\n\nkqxcp::Exception caught!\n\n" << detail::fullText(e)
                 << kqntc::notify;
    throw;
  } catch (...) {
    kqntc::error << classNameA << "::execute() :" << "\n\nunknown exception caught!\n" << kqntc::notify;
    throw;
  }
}

void addTemplate(CommandData& dataA, const std::string& idA, std::unique_ptr<kqegm::MinimalGraph> graphA) {
  dataA.addGraph(idA, Owned<kqegm::MinimalGraph>(std::move(graphA)));
}

}  // namespace

std::span<const Attribute<CreateBitTemplate>> CreateBitTemplate::attributes() {
  static constexpr Attribute<CreateBitTemplate> rowsC[] = {
      {"srcGraphId", &CreateBitTemplate::srcGraphIdM},
      {"destGraphId", &CreateBitTemplate::destGraphIdM},
      {"subspaceTrafoId", &CreateBitTemplate::subspaceTrafoIdM},
      {"rearrangeSubspaceTrafoId", &CreateBitTemplate::rearrangeSubspaceTrafoIdM},
  };
  return rowsC;
}

void CreateBitTemplate::checkAttributes() {
  if (srcGraphIdM.empty()) errorM += "\tsrcGraphId unspecified.\n";
  if (destGraphIdM.empty()) errorM += "\tdestGraphId unspecified.\n";
  if (subspaceTrafoIdM.empty() && rearrangeSubspaceTrafoIdM.empty())
    errorM += "\trearrangedFeaturesSubspaceTrafoId and subspaceTrafoId unspecified.\n";
}

void CreateBitTemplate::run() {
  // The function name callers and logs know, also where a helper throws.
  constexpr const char* functionC = "kqcmd::CreateBitTemplate::execute";
  kqegm::FloatGraph& g = floatSource(*dataM, srcGraphIdM,
                                     "CreateBitTemplate::execute(): graph (" + srcGraphIdM +
                                         ")datatype has to be float.",
                                     functionC);
  if (subspaceTrafoIdM.empty() && rearrangeSubspaceTrafoIdM.empty())
    throwError(
        "CreateBitTemplate::execute():\nCan't create bit template because subspaceTrafoId and "
        "rearrangedFeaturesSubspaceTrafoId are empty.",
        "$Revision: 1.10 $", {.function = functionC});
  const std::vector<float> noWeights;
  std::unique_ptr<kqegm::BitGraph> bits;
  auto make = [&g](kqegm::FeatureNormType normA, const float* secondA) {
    if (secondA == nullptr)
      return std::make_unique<kqegm::BitGraph>(kqegm::transformedC, g.nNodes(), g.nFrequencies(), g.nOrientations(),
                                               1, normA, 0, g.personId(), g.imageId(), g.floatFeature(), 0,
                                               g.nodePosVec(), g.edgeVec(), g.displayGraph());
    return std::make_unique<kqegm::BitGraph>(kqegm::transformedC, g.nNodes(), g.nFrequencies(), g.nOrientations(), 1,
                                             normA, 0, g.personId(), g.imageId(), g.floatFeature(), secondA, 0,
                                             g.nodePosVec(), g.edgeVec(), g.displayGraph());
  };
  if (!subspaceTrafoIdM.empty() && !rearrangeSubspaceTrafoIdM.empty()) {
    kqegm::SubspaceTransform& standard = *dataM->getSubspaceById(subspaceTrafoIdM);
    kqegm::SubspaceTransform& rearranged = *dataM->getSubspaceById(rearrangeSubspaceTrafoIdM);
    kqegm::FloatGraph copy(g);
    standard.transformGraph(g, noWeights);
    rearranged.transformGraph(copy, noWeights);
    bits = make(3, copy.floatFeature());
  } else if (!subspaceTrafoIdM.empty()) {
    dataM->getSubspaceById(subspaceTrafoIdM)->transformGraph(g, noWeights);
    bits = make(1, nullptr);
  } else {
    dataM->getSubspaceById(rearrangeSubspaceTrafoIdM)->transformGraph(g, noWeights);
    bits = make(2, nullptr);
  }
  addTemplate(*dataM, destGraphIdM, std::move(bits));
}

float CreateBitTemplate::execute() {
  reported("CreateBitTemplate", [this] { run(); });
  return 1.0f;
}

std::span<const Attribute<CreateRearrangedTemplate>> CreateRearrangedTemplate::attributes() {
  static constexpr Attribute<CreateRearrangedTemplate> rowsC[] = {
      {"srcGraphId", &CreateRearrangedTemplate::srcGraphIdM},
      {"destGraphId", &CreateRearrangedTemplate::destGraphIdM},
      {"subspaceTrafoId", &CreateRearrangedTemplate::subspaceTrafoIdM},
      {"rearrangeSubspaceTrafoId", &CreateRearrangedTemplate::rearrangeSubspaceTrafoIdM},
      {"type", &CreateRearrangedTemplate::typeM},
  };
  return rowsC;
}

void CreateRearrangedTemplate::checkAttributes() {
  if (srcGraphIdM.empty()) errorM += "\tsrcGraphId unspecified.\n";
  if (destGraphIdM.empty()) errorM += "\tdestGraphId unspecified.\n";
  if (rearrangeSubspaceTrafoIdM.empty()) errorM += "\trearrangedFeaturesSubspaceTrafoId unspecified.\n";
  if (subspaceTrafoIdM.empty()) errorM += "\trsubspaceTrafoId unspecified.\n";
  if (typeM.empty())
    errorM += "\ttype unspecified.\n";
  else if (typeM == "bit")
    kindM = bitC;
  else if (typeM == "byte")
    kindM = byteC;
  else if (typeM == "float")
    kindM = floatC;
  else
    errorM += "\ttype: '" + typeM + "' unknown.\n";
}

void CreateRearrangedTemplate::run() {
  // The function name callers and logs know, also where a helper throws.
  constexpr const char* functionC = "kqcmd::CreateRearrangedTemplate::execute";
  const kqegm::FloatGraph& source = floatSource(
      *dataM, srcGraphIdM, "CreateRearrangedTemplate::execute(): graph (" + srcGraphIdM + ") datatype has to be float.",
      functionC);
  kqegm::SubspaceTransform& standard = *dataM->getSubspaceById(subspaceTrafoIdM);
  kqegm::SubspaceTransform& rearranged = *dataM->getSubspaceById(rearrangeSubspaceTrafoIdM);
  kqegm::FloatGraph a(source);
  kqegm::FloatGraph b(source);
  const std::vector<float> noWeights;
  standard.transformGraph(b, noWeights);
  rearranged.transformGraph(a, noWeights);
  const auto transformed = kqegm::Transformed(b.transformed() ? 1 : 0);
  const auto featureType = kqegm::FeatureType(b.featureType());
  std::unique_ptr<kqegm::MinimalGraph> made;
  switch (kindM) {
    case bitC:
      // The bit graph's fifth argument is its bits per response.
      made = std::make_unique<kqegm::BitGraph>(transformed, b.nNodes(), b.nFrequencies(), b.nOrientations(), 1, 3, 0,
                                               b.personId(), b.imageId(), b.floatFeature(), a.floatFeature(), 0,
                                               b.nodePosVec(), b.edgeVec(), b.displayGraph());
      break;
    case byteC:
      made = std::make_unique<kqegm::ByteGraph>(transformed, b.nNodes(), b.nFrequencies(), b.nOrientations(),
                                                featureType, 3, b.paramId(), b.personId(), b.imageId(),
                                                b.floatFeature(), a.floatFeature(), b.stationId(), b.nodePosVec(),
                                                b.edgeVec(), b.displayGraph());
      break;
    case floatC:
      made = std::make_unique<kqegm::FloatGraph>(transformed, b.nNodes(), b.nFrequencies(), b.nOrientations(),
                                                 featureType, 3, b.paramId(), b.personId(), b.imageId(),
                                                 b.floatFeature(), a.floatFeature(), b.stationId(), b.nodePosVec(),
                                                 b.edgeVec(), b.displayGraph());
      break;
    default:
      throwError("CreateRearrangedTemplate::execute():\nUnknown feature type", nullptr, {.function = functionC});
  }
  addTemplate(*dataM, destGraphIdM, std::move(made));
}

float CreateRearrangedTemplate::execute() {
  reported("CreateRearrangedTemplate", [this] { run(); });
  return 1.0f;
}

}  // namespace kqcmd
