/*
 * Maintains a gallery of graphs, each with an optional companion, and two indexes that map person
 * ids and image ids to positions in galleryM. init takes the settings from an ini file and needs
 * an empty gallery. A graph added to an empty gallery fixes the counts, data type and
 * normalization that later additions must match. Additions pass checkNewGalleryGraph and end in
 * append or replaceInGallery. Removals renumber both indexes, because erasing an entry shifts
 * those behind it.
 */
#include "EGM/Recognizer.h"

#include "EGM/GraphSimAbsDiffSum.h"
#include "EGM/GraphSimDotProduct.h"
#include "EGM/GraphSimXorSum.h"
#include "EGM/MinimalGraph.h"
#include "EGM/SubspaceTransform.h"
#include "RecognizerRevision.h"
#include "ErrorFrame.h"
#include "core/IniFile.h"
#include "core/StringUtils.h"

#include <algorithm>

namespace kqegm {

GalleryCompanion::~GalleryCompanion() = default;

Recognizer::Recognizer()
    : subspaceTransformM(std::make_unique<SubspaceTransform>()), graphSimM(std::make_unique<GraphSimDotProduct>()) {}

// Takes ownership of both pointers. A null transform switches subspace projection off, and a null
// similarity function is replaced by a dot product built with 0.55 and 30.
Recognizer::Recognizer(bool useScoreMappingA, SubspaceTransform* transformA, GraphSim* graphSimA)
    : useSubspaceProjectionM(transformA != nullptr),
      useScoreMappingM(useScoreMappingA),
      subspaceTransformM(transformA),
      graphSimM(graphSimA != nullptr ? graphSimA : new GraphSimDotProduct(0.55, 30)) {}

Recognizer::~Recognizer() {
  subspaceTransformM.reset();
  graphSimM.reset();
  clearGallery();
}

namespace {
// An id outside the three cases gives null, which setGraphSim turns into an error.
std::unique_ptr<GraphSim> makeGraphSim(GraphSim::SimFcnId idA) {
  switch (idA) {
    case GraphSim::dotProductC: return std::make_unique<GraphSimDotProduct>();
    case GraphSim::absDiffSumC: return std::make_unique<GraphSimAbsDiffSum>();
    case GraphSim::xorSumC: return std::make_unique<GraphSimXorSum>();
  }
  return nullptr;
}

// The getter is passed as a member pointer, so one helper serves bool, integer and string keys.
// The default of whereA is evaluated at the call, so the location passed on is the line in init
// and not the one in here.
template <typename T>
void required(const kqutl::IniFile& fileA, const char* blockA, const char* keyA, T& valueA, const char* messageA,
              bool (kqutl::IniFile::*getA)(const std::string&, const std::string&, T&) const,
              std::source_location whereA = std::source_location::current()) {
  if (!(fileA.*getA)(blockA, keyA, valueA)) kqegm::throwError(messageA, recognizer::recognizerRevisionC, {}, whereA);
}
}  // namespace

// Settings read here replace the counts that stored graphs were checked against, so a filled
// gallery is refused. Members are assigned as the keys are read, so an error midway leaves the
// earlier ones changed.
void Recognizer::init(const kqutl::IniFile& fileA) {
  if (!galleryM.empty())
    kqegm::throwError("Recognizer::init(): gallery must be empty!", recognizer::recognizerRevisionC);
  required(fileA, "SubspaceTrafo", "use_subspace_projection", useSubspaceProjectionM,
           "Recognizer::init(): use subspace projection not spezified!", &kqutl::IniFile::getKQbool);
  // The counts go through this signed variable because the getter writes a KQint32, while the
  // members are unsigned.
  KQint32 value = 0;
  required(fileA, "SubspaceTrafo", "number_of_nodes", value, "Recognizer::init(): number of nodes not spezified!",
           &kqutl::IniFile::getKQint32);
  nNodesM = static_cast<KQuint32>(value);
  required(fileA, "SubspaceTrafo", "number_of_frequencies", value,
           "Recognizer::init(): number of frequencies not spezified!", &kqutl::IniFile::getKQint32);
  nFrequenciesM = static_cast<KQuint32>(value);
  required(fileA, "SubspaceTrafo", "number_of_orientations", value,
           "Recognizer::init(): number of orientations not spezified!", &kqutl::IniFile::getKQint32);
  nOrientationsM = static_cast<KQuint32>(value);
  std::string matrices;
  // The key is required even when projection is off, although the file it names is then not read.
  required(fileA, "SubspaceTrafo", "projection_matrices", matrices,
           "EGM::init(): 'projection_matrices' (filename) not spezified!", &kqutl::IniFile::getStdString);
  matrices = kqutl::stripString(matrices);
  if (useSubspaceProjectionM) {
    if (!subspaceTransformM) subspaceTransformM = std::make_unique<SubspaceTransform>();
    subspaceTransformM->readProjMat(matrices);
    // The counts from the ini file must agree with those of the projection file just loaded;
    // neither overrides the other.
    if (subspaceTransformM->numOrientations() != nOrientationsM)
      kqegm::throwError("EGM::init(): nOrientations from file are not equal to the given nOrientations",
                        recognizer::recognizerRevisionC);
    if (subspaceTransformM->numFrequencies() != nFrequenciesM)
      kqegm::throwError("EGM::init(): nFrequencies from file are not equal to the given nFrequencies",
                        recognizer::recognizerRevisionC);
    if (subspaceTransformM->numNodes() != nNodesM)
      kqegm::throwError("EGM::init(): nNodes from file are not equal to the given nNodes",
                        recognizer::recognizerRevisionC);
  }
  required(fileA, "RankingParameter", "numberOfBestMatches", numberOfBestMatchesM,
           "Recognizer::init(): number of best matches not spezified!", &kqutl::IniFile::getKQint32);
  std::string simFcn;
  graphSimM.reset();
  graphSimM = fileA.getStdString("SimilarityFunction", "simFcn", simFcn)
                  ? makeGraphSim(GraphSim::getSimFcnId(kqutl::stripString(simFcn)))
                  : std::make_unique<GraphSimDotProduct>();
  graphSimM->init(fileA);
  bool mapping = true;
  // A missing entry switches mapping on, even if the constructor had switched it off.
  useScoreMappingM = fileA.getKQbool("MappingParameter", "use_score_mapping", mapping) ? mapping : true;
}

// The new function is built before the old one is replaced, so an invalid id leaves the current
// one in place. Its init is not called, so it keeps the defaults of its constructor.
void Recognizer::setGraphSim(GraphSim::SimFcnId idA) {
  std::unique_ptr<GraphSim> sim = makeGraphSim(idA);
  if (!sim) kqegm::throwError("Recognizer::setGraphSim:: no valid graphSimFcn", recognizer::recognizerRevisionC);
  graphSimM = std::move(sim);
}

void Recognizer::checkNewGalleryGraph(const MinimalGraph* graphA) {
  if (graphA == nullptr) kqegm::throwError("argument must not be a NULL pointer!", recognizer::recognizerRevisionC);
  // An empty gallery takes its reference values from the graph itself, so the comparisons below
  // then pass. This also holds for a gallery emptied by removals, which may go on with graphs of
  // another shape.
  if (galleryM.empty()) {
    nNodesM = graphA->nNodes();
    nFrequenciesM = graphA->nFrequencies();
    nOrientationsM = graphA->nOrientations();
    dataTypeM = graphA->dataType();
    featureNormTypeM = graphA->featureNormType();
    // The two byte constants depend only on the counts, so they are computed here and not for each
    // probe in identifyByteGraph.
    const double scale = 1240.0, shift = 0.0;
    const unsigned n = nNodesM * nFrequenciesM * nOrientationsM;
    byteSimOffsetM = scale * scale * (2.0 * n) - shift * shift * n;
    byteSimDivisorM = scale * scale * (2.0 * nNodesM);
  }
  if (graphA->nNodes() != nNodesM)
    kqegm::throwError("number of nodes in probe graph differs from gallery!", recognizer::recognizerRevisionC);
  if (graphA->nFrequencies() != nFrequenciesM)
    kqegm::throwError("number of frequencies in probe graph differs from gallery!", recognizer::recognizerRevisionC);
  if (graphA->nOrientations() != nOrientationsM)
    kqegm::throwError("number of orientations in probe graph differs from gallery!", recognizer::recognizerRevisionC);
  if (graphA->dataType() != dataTypeM)
    kqegm::throwError("data type of features in probe graph differs from gallery!", recognizer::recognizerRevisionC);
  if (graphA->featureNormType() != featureNormTypeM)
    kqegm::throwError("feature normalization type in probe graph differs from gallery!",
                      recognizer::recognizerRevisionC);
}

// Takes ownership of both pointers. Callers must have made sure that the image id is new, since
// imageIndexM would otherwise be redirected and the older entry could no longer be found by its
// image id.
void Recognizer::append(MinimalGraph* graphA, GalleryCompanion* companionA) {
  const auto index = static_cast<KQuint32>(galleryM.size());
  // Reserve first so that nothing below can fail half-way.
  galleryM.reserve(galleryM.size() + 1);
  std::vector<KQuint32>& list = personIndexM[graphA->personId()];
  list.reserve(list.size() + 1);
  imageIndexM[graphA->imageId()] = index;
  list.push_back(index);
  galleryM.push_back({std::unique_ptr<MinimalGraph>(graphA), std::unique_ptr<GalleryCompanion>(companionA)});
}

// Ownership passes only in append, so when a check throws, the caller still owns the graph and the
// companion.
void Recognizer::addToGallery(MinimalGraph* graphA, GalleryCompanion* companionA) {
  checkNewGalleryGraph(graphA);
  if (containsImage(graphA->imageId()))
    kqegm::throwError("Recognizer::addToGallery(..): graph with the same image id exist in the gallery! id :" +
                          std::to_string(graphA->imageId()),
                      recognizer::recognizerRevisionC);
  append(graphA, companionA);
}

void Recognizer::addToGalleryWithSubspaceTrafo(MinimalGraph* graphA, GalleryCompanion* companionA) {
  checkNewGalleryGraph(graphA);
  if (containsImage(graphA->imageId()))
    kqegm::throwError("Recognizer::addToGalleryWithSubspaceTrafo(..): graph already exists at the gallery!",
                      recognizer::recognizerRevisionC);
  // The transform follows both checks, so a refused graph stays unchanged, and the counts compared
  // are those from before the projection.
  transformGalleryGraph(graphA);
  append(graphA, companionA);
}

// A known image id is replaced at its position, which keeps both indexes valid. If that image is
// stored under another person, replaceInGallery finds no match and the call throws.
void Recognizer::addOrReplaceGallery(MinimalGraph* graphA, GalleryCompanion* companionA) {
  checkNewGalleryGraph(graphA);
  if (!containsImage(graphA->imageId())) {
    append(graphA, companionA);
    return;
  }
  if (!replaceInGallery(graphA, companionA))
    kqegm::throwError("Recognizer::addOrReplaceGallery(..): Update of graph in the gallery failed!",
                      recognizer::recognizerRevisionC);
}

// Searches only the list of the graph's own person and needs both ids to match. On true the old
// graph and companion are deleted, and a null companionA leaves the entry without one. On false
// the caller keeps ownership. The shape is not checked here but in addOrReplaceGallery.
bool Recognizer::replaceInGallery(MinimalGraph* graphA, GalleryCompanion* companionA) {
  if (graphA == nullptr) return false;
  auto person = personIndexM.find(graphA->personId());
  if (person == personIndexM.end()) return false;
  for (KQuint32 index : person->second) {
    GalleryEntry& entry = galleryM[index];
    if (entry.graph && entry.graph->imageId() == graphA->imageId() && entry.graph->personId() == graphA->personId()) {
      entry.graph.reset(graphA);
      entry.companion.reset(companionA);
      return true;
    }
  }
  return false;
}

// With position 2 removed from 0 to 4, the values 3 and 4 become 2 and 3, while 0 and 1 stay. A
// stored 2 is not changed and would now mean the next entry, so the caller has to drop it.
void Recognizer::renumberAfter(KQuint32 removedA) {
  for (auto& [person, list] : personIndexM)
    for (KQuint32& index : list)
      if (index > removedA) --index;
  for (auto& [image, index] : imageIndexM)
    if (index > removedA) --index;
}

bool Recognizer::removeFromGallery(KQuint64 imageIdA) {
  auto image = imageIndexM.find(imageIdA);
  if (image == imageIndexM.end()) return false;
  const KQuint32 index = image->second;
  if (!galleryM[index].graph) return false;
  auto person = personIndexM.find(galleryM[index].graph->personId());
  if (person != personIndexM.end()) {
    auto at = std::find(person->second.begin(), person->second.end(), index);
    if (at != person->second.end()) person->second.erase(at);
    // Dropping the empty list keeps a person without images from being found in personIndexM.
    if (person->second.empty()) personIndexM.erase(person);
  }
  imageIndexM.erase(image);
  // The removed entry's own index values are gone by now, so only those of remaining entries are
  // lowered.
  renumberAfter(index);
  galleryM.erase(galleryM.begin() + index);
  return true;
}

KQuint32 Recognizer::removePersonFromGallery(KQuint64 personIdA) {
  auto person = personIndexM.find(personIdA);
  if (person == personIndexM.end()) return 0;
  KQuint32 count = 0;
  // The list keeps its length while the walk renumbers its values.
  for (std::size_t k = 0; k < person->second.size(); ++k) {
    // The value is read afresh in each pass. For a person at positions 1 and 3, erasing 1 lowers
    // the stored 3 to 2, and the next pass erases position 2.
    const KQuint32 index = person->second[k];
    if (index >= galleryM.size()) continue;
    if (galleryM[index].graph) {
      const KQuint64 image = galleryM[index].graph->imageId();
      auto at = imageIndexM.find(image);
      if (at != imageIndexM.end()) imageIndexM.erase(at);
    }
    galleryM.erase(galleryM.begin() + index);
    renumberAfter(index);
    ++count;
  }
  // The list can go only after the loop, which reads it while renumberAfter updates it.
  personIndexM.erase(person);
  return count;
}

// The reference counts and types stay as they were until the next added graph sets them anew.
void Recognizer::clearGallery() {
  galleryM.clear();
  personIndexM.clear();
  imageIndexM.clear();
}

// Without a transform the graph stays as it is and no error is raised.
void Recognizer::transformGalleryGraph(MinimalGraph* graphA) {
  if (subspaceTransformM) subspaceTransformM->transformGraph(*graphA, {});
}

}  // namespace kqegm
