#include "Command/CommandData.h"

#include "Command/EngineServices.h"
#include "Command/ImageStruct.h"
#include "Command/CommandError.h"

#include "CvaImage/Image.h"
#include "core/CorvanaInformation.h"
#include "core/FilePath.h"
#include "core/Notification.h"
#include "CvaImage/Geometry.h"

#include <source_location>
#include <sstream>
#include <string_view>

namespace kqcmd {
namespace {

constexpr const char* revisionC = "$Revision: 1.52 $";
constexpr const char* defaultQcheckIdC = "DefaultQcheckObjectId";

}  // namespace

// The registry's entries; named so that its private tables can hold them.
namespace registry {

template <class T>
struct Entry {
  T* object = nullptr;
  void (*deleter)(T*) = nullptr;
};

template <class T>
struct EngineList {
  std::vector<T*> engines;
  std::vector<void (*)(T*)> deleters;
};

}  // namespace registry

namespace {

using registry::Entry;
using registry::EngineList;

template <class T>
using Table = std::map<std::string, Entry<T>>;

template <class T>
void deleteEntry(const Entry<T>& entryA) {
  if (entryA.object != nullptr && entryA.deleter != nullptr) entryA.deleter(entryA.object);
}

// Feature arrays: the registry frees the value array, the deleter the record.
template <>
void deleteEntry(const Entry<CommandData::FeatureArray>& entryA) {
  if (entryA.object == nullptr) return;
  delete[] entryA.object->values;
  entryA.object->values = nullptr;
  if (entryA.deleter != nullptr) entryA.deleter(entryA.object);
}

// Removed from the table before it is deleted, so a throwing destructor
// leaves no dangling entry.
template <class T>
void destroyEntry(Table<T>& tableA, const std::string& idA) {
  auto found = tableA.find(idA);
  if (found == tableA.end()) return;
  const Entry<T> entry = found->second;
  tableA.erase(found);
  deleteEntry(entry);
}

template <class T>
void destroyAll(Table<T>& tableA) {
  while (!tableA.empty()) destroyEntry(tableA, tableA.begin()->first);
}

bool replaceWarningWanted(std::uint32_t levelA, bool alwaysA) {
  return alwaysA || kqutl::CorvanaInformation::debugLevelS > levelA;
}

void writeWarning(const std::string& textA) { kqntc::warning << textA << kqntc::notify; }

// "CommandData::operation" of the calling member, as the registry's notices begin.
std::string memberName(std::source_location whereA = std::source_location::current()) {
  std::string_view name = qualifiedName(whereA.function_name());
  if (name.starts_with("kqcmd::")) name.remove_prefix(7);
  return std::string(name);
}

struct Texts {
  const char* warnPrefix;
  const char* warnSuffix;
  const char* missingPrefix;
  const char* missingSuffix;
  bool warnAlways = false;
  const char* revision = revisionC;
};

template <class T>
void addPointer(Table<T>& tableA, const std::string& idA, Owned<T> objectA, const Texts& textsA,
                std::uint32_t levelA) {
  auto found = tableA.find(idA);
  if (found != tableA.end()) {
    if (replaceWarningWanted(levelA, textsA.warnAlways)) {
      writeWarning(textsA.warnPrefix + idA + textsA.warnSuffix);
    }
    if (found->second.object == objectA.get()) {
      // Already held under this id: the registry keeps its entry.
      objectA.release();
      return;
    }
    destroyEntry(tableA, idA);
  }
  Entry<T>& entry = tableA[idA];
  entry.deleter = objectA.deleter();
  entry.object = objectA.release();
}

template <class T>
T* getPointer(const Table<T>& tableA, const std::string& idA, const Texts& textsA,
             std::source_location whereA = std::source_location::current()) {
  auto found = tableA.find(idA);
  if (found == tableA.end()) throwError(textsA.missingPrefix + idA + textsA.missingSuffix, textsA.revision, whereA);
  return found->second.object;
}

template <class T>
void deleteEngines(EngineList<T>& listA) {
  for (std::size_t i = 0; i < listA.engines.size(); ++i) {
    if (listA.engines[i] != nullptr && listA.deleters[i] != nullptr) listA.deleters[i](listA.engines[i]);
  }
  listA.engines.clear();
  listA.deleters.clear();
}

template <class T>
void destroyList(std::map<std::string, EngineList<T>>& tableA, const std::string& idA) {
  auto found = tableA.find(idA);
  if (found == tableA.end()) return;
  EngineList<T> list = std::move(found->second);
  tableA.erase(found);
  deleteEngines(list);
}

template <class T>
void addList(std::map<std::string, EngineList<T>>& tableA, const std::string& idA,
             std::vector<Owned<T>> enginesA, const char* warnPrefixA, std::uint32_t levelA) {
  if (tableA.count(idA) != 0) {
    if (replaceWarningWanted(levelA, false)) writeWarning(warnPrefixA + idA + "already exist");
    destroyList(tableA, idA);
  }
  EngineList<T> list;
  list.engines.reserve(enginesA.size());
  list.deleters.reserve(enginesA.size());
  for (Owned<T>& engine : enginesA) {
    list.deleters.push_back(engine.deleter());
    list.engines.push_back(engine.release());
  }
  tableA[idA] = std::move(list);
}

const std::string& qcheckId(const std::string& idA) {
  static const std::string defaultIdS = defaultQcheckIdC;
  return idA.empty() ? defaultIdS : idA;
}

}  // namespace

struct CommandData::Slots {
  Table<kqegm::MinimalGraph> graphs;
  std::map<std::string, std::unique_ptr<ImageStruct>> images;
  Table<kqfea::Transform> transforms;
  Table<kqfea::FeatureImage> featureImages;
  Table<kqegm::SubspaceTransform> subspaces;
  Table<wtimg::Roi> rois;
  Table<kqegm::EGMatchConstraint> matchConstraints;
  Table<kqipp::CepstrumSymmetryDerotation> derotations;
  std::map<std::string, std::string> externalParameters;
  std::map<std::string, double> floats;
  std::map<std::string, bool> bools;
  Table<wtmtx::Matrix> matrices;
  Table<kqvut::Renderer> renderers;
  Table<kqvut::Points> depthModels;
  Table<wtimg::FacialFeaturePoints> facialFeaturePoints;
  Table<kqegm::FaceClassifier> faceClassifiers;
  Table<kqegm::PromatSelector> promatSelectors;
  Table<kqegm::PromatNormalization> promatNormalizations;
  Table<kqegm::EyeFinder> eyeFinders;
  Table<kqegm::VultanQcheck> qchecks;
  Table<kqegm::DepthImage> depthImages;
  std::map<std::string, EngineList<wtilm::ILMatch>> ilms;
  std::map<std::string, EngineList<wtilm::ILMatch3d>> ilms3d;
  std::map<std::string, std::string> buffers;
  Table<FeatureArray> featureArrays;

  Entry<kqegm::EGMatch> matcher;
  Entry<kqegm::SharedBuffer> sharedBuffer;
};

const char* const CommandData::versionS = revisionC;

CommandData::CommandData() : slotsM(std::make_unique<Slots>()), resultPathM(std::make_unique<kqutl::FilePath>(nullptr, true)) {
  const MatcherSupport matcher = matcherSupport();
  const SharedBufferSupport buffer = sharedBufferSupport();
  if (matcher.make != nullptr) {
    Owned<kqegm::EGMatch> made = matcher.make();
    slotsM->matcher.deleter = made.deleter();
    slotsM->matcher.object = made.release();
  }
  if (buffer.make != nullptr) {
    try {
      Owned<kqegm::SharedBuffer> made = buffer.make();
      slotsM->sharedBuffer.deleter = made.deleter();
      slotsM->sharedBuffer.object = made.release();
    } catch (...) {
      deleteEntry(slotsM->matcher);
      throw;
    }
  }
}

CommandData::~CommandData() {
  reset();
  deleteEntry(slotsM->matcher);
  deleteEntry(slotsM->sharedBuffer);
  destroyAll(slotsM->featureArrays);
}

void CommandData::warnReplace(const std::string& textA, bool alwaysA) const {
  if (replaceWarningWanted(warningLevelM, alwaysA)) writeWarning(textA);
}

// ---- graphs

void CommandData::addGraph(const std::string& idA, Owned<kqegm::MinimalGraph> graphA) {
  // Compared through the minimal-graph lookup, so a registered graph without
  // node positions is replaced rather than refused.
  addPointer(slotsM->graphs, idA, std::move(graphA),
             {"CommandData::addGraph(...) : graph with id : ", "already exist", "", ""}, warningLevelM);
}

void CommandData::addMinimalGraph(const std::string& idA, Owned<kqegm::MinimalGraph> graphA) {
  addPointer(slotsM->graphs, idA, std::move(graphA),
             {"CommandData::addMinimalGraph(...) : minimalgraph with id : ", "already exists", "", ""},
             warningLevelM);
}

kqegm::MinimalGraph* CommandData::getMinimalGraphById(const std::string& idA) {
  return getPointer(slotsM->graphs, idA,
                    {"", "", "CommandData::getMinimalGraphById(id) : graph with id ",
                     " not exist (create or read it before)"});
}

kqegm::Graph* CommandData::getGraphById(const std::string& idA) {
  kqegm::MinimalGraph* minimal = getPointer(
      slotsM->graphs, idA,
      {"", "", "CommandData::getGraphById(id) : graph with id ", " not exist (create or read it before)"});
  const GraphSupport support = graphSupport();
  if (minimal != nullptr && support.asGraph == nullptr) {
    throwError("CommandData::getGraphById(id) : graph access is not available", revisionC);
  }
  kqegm::Graph* graph = minimal != nullptr ? support.asGraph(minimal) : nullptr;
  if (graph == nullptr) {
    throwError("CommandData::getGraphById(id) : graph with id " + idA + " graph has no node position information",
               revisionC);
  }
  return graph;
}

void CommandData::destroyGraph(const std::string& idA) { destroyEntry(slotsM->graphs, idA); }

// ---- images

void CommandData::addImage(const std::string& idA, const wtimg::Image* imageA, const char* nameA, const char* setA,
                           std::uint64_t personIdA, std::uint32_t fileSizeA) {
  // The new holder first: a null image is refused before the old entry goes.
  auto holder = std::make_unique<ImageStruct>();
  holder->setImage(imageA, nameA, setA, personIdA, fileSizeA);
  auto found = slotsM->images.find(idA);
  if (found != slotsM->images.end()) {
    // Texts as callers and logs know them.
    warnReplace("CommandData::addImage( const image ) : image with id : " + idA + "already exist");
    ImageStruct& old = *found->second;
    if (old.isConst()) {
      if (old.constImage() == imageA) return;
      unregisterImage(idA);
    } else if (old.constImage() == imageA) {
      unregisterImage(idA);
    } else {
      destroyImage(idA);
    }
  }
  slotsM->images[idA] = std::move(holder);
}

void CommandData::addImage(const std::string& idA, wtimg::Image* imageA, const char* nameA, const char* setA,
                           std::uint64_t personIdA, std::uint32_t fileSizeA) {
  if (imageA == nullptr) {
    ImageStruct refusing;
    refusing.setImage(imageA, nameA, setA, personIdA, fileSizeA);  // throws its "empty image"
  }
  auto found = slotsM->images.find(idA);
  if (found != slotsM->images.end()) {
    warnReplace("CommandData::addImage(...) : image with id : " + idA + "already exist");  // as logs know it
    ImageStruct& old = *found->second;
    if (old.isConst()) {
      unregisterImage(idA);
    } else if (old.constImage() == imageA) {
      return;
    } else {
      destroyImage(idA);
    }
  }
  auto holder = std::make_unique<ImageStruct>();
  holder->setImage(imageA, nameA, setA, personIdA, fileSizeA);
  slotsM->images[idA] = std::move(holder);
}

void CommandData::addConstImageStruct(const std::string& idA, const ImageStruct& holderA) {
  auto copy = std::make_unique<ImageStruct>(holderA);
  if (slotsM->images.count(idA) != 0) {
    warnReplace(memberName() + "(...) : image struct with id : " + idA + "already exists!");
    destroyImage(idA);
  }
  slotsM->images[idA] = std::move(copy);
}

namespace {
// Missing ids and the holder's own refusals leave as one exception naming the id.
template <class Get>
auto guardedImage(std::map<std::string, std::unique_ptr<ImageStruct>>& imagesA, const std::string& idA,
                  Get getA, std::source_location whereA = std::source_location::current()) {
  try {
    auto found = imagesA.find(idA);
    if (found == imagesA.end()) {
      throwError("Image with id: " + idA + " does not exist.", revisionC, whereA);
    }
    return getA(*found->second);
  } catch (const kqxcp::Exception& e) {
    throwError("Image with id: " + idA + ": kqxcp caught: " + detail::fullText(e), revisionC, whereA);
  } catch (...) {
    throwError("Image with id: " + idA + ": unknown exc caught.", revisionC, whereA);
  }
}
}  // namespace

wtimg::Image* CommandData::getImageById(const std::string& idA) {
  return guardedImage(slotsM->images, idA, [](const ImageStruct& holderA) { return holderA.image(); });
}

const wtimg::Image* CommandData::getConstImageById(const std::string& idA) {
  return guardedImage(slotsM->images, idA, [](const ImageStruct& holderA) { return holderA.constImage(); });
}

namespace {
ImageStruct* findHolder(std::map<std::string, std::unique_ptr<ImageStruct>>& imagesA, const std::string& idA,
                        const char* operationA, std::source_location whereA = std::source_location::current()) {
  auto found = imagesA.find(idA);
  if (found == imagesA.end()) {
    throwError(std::string("CommandData::") + operationA + "(id) : Image with id " + idA +
                   " not exist (create or read it before)",
               revisionC, whereA);
  }
  return found->second.get();
}
}  // namespace

ImageStruct* CommandData::getImageMapById(const std::string& idA) {
  return findHolder(slotsM->images, idA, "getImageMapById");
}
const ImageStruct* CommandData::getConstImageMapById(const std::string& idA) {
  return findHolder(slotsM->images, idA, "getConstImageMapById");
}
std::string CommandData::getImageNameById(const std::string& idA) {
  return findHolder(slotsM->images, idA, "getImageNameById")->imageName();
}
std::string CommandData::getImageSetById(const std::string& idA) {
  return findHolder(slotsM->images, idA, "getImageSetById")->imageSet();
}
std::uint32_t CommandData::getImageFileSizeById(const std::string& idA) {
  return findHolder(slotsM->images, idA, "getImageFileSizeById")->fileSize();
}

void CommandData::destroyImage(const std::string& idA) {
  auto found = slotsM->images.find(idA);
  if (found == slotsM->images.end()) return;
  std::unique_ptr<ImageStruct> holder = std::move(found->second);
  slotsM->images.erase(found);
}

void CommandData::unregisterImage(const std::string& idA) {
  auto found = slotsM->images.find(idA);
  if (found == slotsM->images.end()) return;
  std::unique_ptr<ImageStruct> holder = std::move(found->second);
  slotsM->images.erase(found);
  holder->releaseImage();
}

// ---- the plain pointer kinds

#define KQCMD_DEFINE_KIND(Type, Add, Get, Destroy, member, warnPrefix, warnSuffix, missingPrefix, missingSuffix) \
  void CommandData::Add(const std::string& idA, Owned<Type> objectA) {                                           \
    addPointer(slotsM->member, idA, std::move(objectA), {warnPrefix, warnSuffix, "", ""}, warningLevelM);        \
  }                                                                                                              \
  Type* CommandData::Get(const std::string& idA) const {                                                         \
    return getPointer(slotsM->member, idA, {"", "", missingPrefix, missingSuffix});                              \
  }                                                                                                              \
  void CommandData::Destroy(const std::string& idA) { destroyEntry(slotsM->member, idA); }

KQCMD_DEFINE_KIND(kqfea::Transform, addTransform, getTransformById, destroyTransform, transforms,
                  "CommandData::addTransform(...) : transform pbject with id : ", "already exist",
                  "CommandData::getTransformById(id) : transform object with id ", "not exist (create or read it before)")
KQCMD_DEFINE_KIND(kqfea::FeatureImage, addFeatureImage, getFeatureImageById, destroyFeatureImage, featureImages,
                  "CommandData::addFeatureImage(...) : featureImage with id : ", "already exist",
                  "CommandData::getFeatureImageById(id) : featureImage with id ",
                  "not exist (create or read it before)")
KQCMD_DEFINE_KIND(kqegm::SubspaceTransform, addSubspace, getSubspaceById, destroySubspace, subspaces,
                  "CommandData::addSubspace(...) : subspace object with id : ", "already exist",
                  "CommandData::getSubspaceById(id) : subspace object with id ", " not exist (create or read it before)")
KQCMD_DEFINE_KIND(wtimg::Roi, addRoi, getRoiById, destroyRoi, rois, "CommandData::addRoi() : roi with id : ",
                  "already exist", "CommandData::getRoiById(id) : roi with id ", " not exist (create or read it before)")
KQCMD_DEFINE_KIND(kqegm::EGMatchConstraint, addMatchConstraint, getMatchConstraintById, destroyMatchConstraint,
                  matchConstraints, "CommandData::addMatchConstraint(...) : match constraint object with id : ",
                  "already exist", "CommandData::getMatchConstraintById(id) : match constraint object with id ",
                  " doesn't exist (create or read it before)")
KQCMD_DEFINE_KIND(kqipp::CepstrumSymmetryDerotation, addDerotation, getDerotationById, destroyDerotation, derotations,
                  "CommandData::addDerotation() : derotation object with id : ", " already exist",
                  "CommandData::getDerotationById(id) : Derotation Object with id ",
                  " not exist (create or read it before)")
KQCMD_DEFINE_KIND(wtmtx::Matrix, addMatrix, getMatrixById, destroyMatrix, matrices,
                  "CommandData::addMatrix() : Matrix with id : ", "already exist",
                  "CommandData::getMatrixById(id) : Matrix with id ", " not exist (create or read before)")
KQCMD_DEFINE_KIND(kqvut::Renderer, addRenderer, getRendererById, destroyRenderer, renderers,
                  "CommandData::addRenderer() : Renderer with id : ", "already exist",
                  "CommandData::getRendererById(id) : Renderer with id ", " not exist (create or read it before)")
KQCMD_DEFINE_KIND(kqvut::Points, addDepthModel, getDepthModelById, destroyDepthModel, depthModels,
                  "CommandData::addDepthModel() : DepthModel with id : ", "already exist",
                  "CommandData::getDepthModelById(id) : DepthModel with id ", " not exist (create or read it before)")
KQCMD_DEFINE_KIND(wtimg::FacialFeaturePoints, addFacialFeaturePoints, getFacialFeaturePointsById,
                  destroyFacialFeaturePoints, facialFeaturePoints,
                  "CommandData::addFacialFeaturePoints() : facialFeaturePoints object with id : ", " already exist",
                  "CommandData::getFacialFeaturePointsById(id) : facialFeaturePoints Object with id ",
                  " not exist (create or read it before)")
KQCMD_DEFINE_KIND(kqegm::FaceClassifier, addFaceClassifier, getFaceClassifierById, destroyFaceClassifier,
                  faceClassifiers, "CommandData::addFaceClassifier() : faceClassifier object with id : ",
                  " already exist", "CommandData::getFaceClassifierById(id) : FaceClassifier Object with id ",
                  " not exist (create or read it before)")
KQCMD_DEFINE_KIND(kqegm::EyeFinder, addEyeFinder, getEyeFinderById, destroyEyeFinder, eyeFinders,
                  "CommandData::addEyeFinder() : eye finder object with id : ", " already exist",
                  "CommandData::getEyeFinderById(id) : EyeFinder Object with id ",
                  " not exist (create or read it before)")
KQCMD_DEFINE_KIND(kqegm::DepthImage, addDepthImage, getDepthImageById, destroyDepthImage, depthImages,
                  "CommandData::addDepthImage() : DepthImage object with id : ", " already exist",
                  "CommandData::getDepthImageById(id) : DepthImage Object with id ",
                  " doesn't exist (create or read it before)")
#undef KQCMD_DEFINE_KIND

// Selectors and normalisations warn at any debug level.
void CommandData::addPromatSelector(const std::string& idA, Owned<kqegm::PromatSelector> objectA) {
  addPointer(slotsM->promatSelectors, idA, std::move(objectA),
             {"CommandData::addPromatSelector() : PromatSelector object with id : ", " already exist", "", "", true},
             warningLevelM);
}
kqegm::PromatSelector* CommandData::getPromatSelectorById(const std::string& idA) const {
  return getPointer(slotsM->promatSelectors, idA,
                    {"", "", "CommandData::getPromatSelectorById(id) : PromatSelector Object with id ",
                     " not exist (create or read it before)"});
}
void CommandData::destroyPromatSelector(const std::string& idA) { destroyEntry(slotsM->promatSelectors, idA); }

void CommandData::addPromatNormalization(const std::string& idA, Owned<kqegm::PromatNormalization> objectA) {
  addPointer(slotsM->promatNormalizations, idA, std::move(objectA),
             {"CommandData::addPromatNormalization() : PromatNormalization object with id : ", " already exists.", "",
              "", true},
             warningLevelM);
}
kqegm::PromatNormalization* CommandData::getPromatNormalizationById(const std::string& idA) const {
  return getPointer(slotsM->promatNormalizations, idA,
                    {"", "", "CommandData::getPromatNormalizationById(id) : PromatNormalization Object with id ",
                     " not exist (create or read it before)"});
}
void CommandData::destroyPromatNormalization(const std::string& idA) {
  destroyEntry(slotsM->promatNormalizations, idA);
}

void CommandData::addQcheck(const std::string& idA, Owned<kqegm::VultanQcheck> objectA) {
  addPointer(slotsM->qchecks, qcheckId(idA), std::move(objectA),
             {"CommandData::addQcheck(...) : qCheck object with id : ", "already exist", "", ""}, warningLevelM);
}
kqegm::VultanQcheck* CommandData::getQcheckById(const std::string& idA) const {
  return getPointer(slotsM->qchecks, qcheckId(idA),
                    {"", "", "CommandData::getQcheckById(id) : qCheck object with id ",
                     "not exist (create it before)"});
}
void CommandData::destroyQcheck(const std::string& idA) { destroyEntry(slotsM->qchecks, qcheckId(idA)); }

void CommandData::addFeatureArray(const std::string& idA, Owned<FeatureArray> objectA) {
  addPointer(slotsM->featureArrays, idA, std::move(objectA),
             {"CommandData::addFeatureArray(): FeatureArray with id : ", "already exist", "", ""}, warningLevelM);
}
CommandData::FeatureArray* CommandData::getFeatureArrayById(const std::string& idA) const {
  return getPointer(slotsM->featureArrays, idA,
                    {"", "", "FeatureArray with id ", " does not exist (create or read it before).", false, nullptr});
}
void CommandData::destroyFeatureArray(const std::string& idA) { destroyEntry(slotsM->featureArrays, idA); }

// ---- values

void CommandData::addExternalParameter(const std::string& nameA, const std::string& valueA) {
  auto found = slotsM->externalParameters.find(nameA);
  if (found == slotsM->externalParameters.end()) {
    slotsM->externalParameters.emplace(nameA, valueA);
    return;
  }
  if (found->second == valueA) return;
  throwError("CommandData::addExternalParameter(...)\nExternal parameter: \"" + nameA +
                 "\" already defined with different value.",
             revisionC);
}

std::string CommandData::getExternalParameter(const std::string& nameA) const {
  auto found = slotsM->externalParameters.find(nameA);
  if (found == slotsM->externalParameters.end()) {
    throwError("External parameter not found : " + nameA, revisionC);
  }
  return found->second;
}

void CommandData::destroyExternalParameter(const std::string& nameA) { slotsM->externalParameters.erase(nameA); }

void CommandData::addFloat(const std::string& idA, double valueA) { slotsM->floats[idA] = valueA; }

float CommandData::getFloatById(const std::string& idA) const {
  auto found = slotsM->floats.find(idA);
  if (found == slotsM->floats.end()) {
    throwError("CommandData::getFloatById(id) : Float with id " + idA + " not exist (create or read it before)",
               revisionC);
  }
  return float(found->second);
}

void CommandData::destroyFloat(const std::string& idA) { slotsM->floats.erase(idA); }

void CommandData::addBool(const std::string& idA, bool valueA) { slotsM->bools[idA] = valueA; }

bool CommandData::getBoolById(const std::string& idA) const {
  auto found = slotsM->bools.find(idA);
  if (found == slotsM->bools.end()) {
    throwError("CommandData::getBoolById(id) : Bool with id " + idA + " not exist (create or read it before)",
               revisionC);
  }
  return found->second;
}

void CommandData::destroyBool(const std::string& idA) { slotsM->bools.erase(idA); }

void CommandData::addBuffer(const std::string& idA, const std::string& bytesA) {
  if (slotsM->buffers.count(idA) != 0) {
    warnReplace("CommandData::addBuffer(...) : buffer with id : " + idA + "already exists!");  // as logs know it
  }
  slotsM->buffers[idA] = bytesA;
}

const std::string& CommandData::getBufferById(const std::string& idA) const {
  auto found = slotsM->buffers.find(idA);
  if (found == slotsM->buffers.end()) {
    throwError("CommandData::getBufferById(id) : buffer with id " + idA + " does not exist (create or read it before)",
               revisionC);
  }
  return found->second;
}

void CommandData::destroyBuffer(const std::string& idA) { slotsM->buffers.erase(idA); }

// ---- model-fitting engine sets

void CommandData::addIlmCmd(const std::string& idA, std::vector<Owned<wtilm::ILMatch>> enginesA) {
  addList(slotsM->ilms, idA, std::move(enginesA), "CommandData::addIlmCmd(...) : ILM object with id : ", warningLevelM);
}

const std::vector<wtilm::ILMatch*>& CommandData::getIlmCmdById(const std::string& idA) const {
  auto found = slotsM->ilms.find(idA);
  if (found == slotsM->ilms.end()) {
    throwError("CommandData::getIlmCmdById(id) : ILM Object with id " + idA + " not exist (create or read it before)",
               revisionC);
  }
  return found->second.engines;
}

void CommandData::destroyIlmCmd(const std::string& idA) { destroyList(slotsM->ilms, idA); }

void CommandData::addIlm3dCmd(const std::string& idA, std::vector<Owned<wtilm::ILMatch3d>> enginesA) {
  addList(slotsM->ilms3d, idA, std::move(enginesA), "CommandData::addIlm3dCmd(...) : ILM object with id : ", warningLevelM);
}

const std::vector<wtilm::ILMatch3d*>& CommandData::getIlm3dCmdById(const std::string& idA) const {
  auto found = slotsM->ilms3d.find(idA);
  if (found == slotsM->ilms3d.end()) {
    throwError("CommandData::getIlm3dCmdById(id) : ILM Object with id " + idA + " not exist (create or read it before)",
               revisionC);
  }
  return found->second.engines;
}

void CommandData::destroyIlm3dCmd(const std::string& idA) { destroyList(slotsM->ilms3d, idA); }

// ---- lifecycle

void CommandData::reset() {
  clearErrorString();
  destroyAllObjects();
  const MatcherSupport matcher = matcherSupport();
  if (slotsM->matcher.object != nullptr && matcher.clear != nullptr) matcher.clear(*slotsM->matcher.object);
}

void CommandData::destroyAllObjects() {
  Slots& s = *slotsM;
  destroyAll(s.rois);
  destroyAll(s.matrices);
  destroyAll(s.renderers);
  destroyAll(s.depthModels);
  destroyAll(s.faceClassifiers);
  destroyAll(s.promatSelectors);
  destroyAll(s.promatNormalizations);
  destroyAll(s.depthImages);
  destroyAll(s.derotations);
  destroyAll(s.transforms);
  destroyAll(s.featureImages);
  destroyAll(s.subspaces);
  destroyAll(s.matchConstraints);
  destroyAll(s.graphs);
  while (!s.images.empty()) destroyImage(s.images.begin()->first);
  destroyAll(s.eyeFinders);
  destroyAll(s.qchecks);
  destroyAll(s.facialFeaturePoints);
  s.buffers.clear();
  while (!s.ilms.empty()) destroyList(s.ilms, s.ilms.begin()->first);
  while (!s.ilms3d.empty()) {
    const std::string id = s.ilms3d.begin()->first;
    // As logs know it.
    writeWarning("~CommandData() : ILMatch3d Object with id : " + id + " was not deleted by the XML file !!");
    destroyList(s.ilms3d, id);
  }
}

kqegm::EGMatch* CommandData::getMatch() const {
  if (slotsM->matcher.object == nullptr) {
    throwError("CommandData::getMatch() : the graph matcher is not available", revisionC);
  }
  return slotsM->matcher.object;
}

kqegm::SharedBuffer* CommandData::getSharedBuffer() const {
  if (slotsM->sharedBuffer.object == nullptr) {
    throwError("CommandData::getSharedBuffer() : the shared buffer is not available", revisionC);
  }
  return slotsM->sharedBuffer.object;
}

// ---- errors and quality

void CommandData::addErrorString(const std::string& messageA) {
  errorTextM += messageA;
  ++errorCountM;
}

void CommandData::clearErrorString() {
  errorTextM.clear();
  errorCountM = 0;
}

float CommandData::quality() const {
  if (qualityResultM == nullptr) return -1.0f;
  const QualitySupport support = qualitySupport();
  if (support.quality == nullptr) {
    throwError("CommandData::quality() : the quality result is not available", revisionC);
  }
  return support.quality(*qualityResultM);
}

// ---- listing

std::string CommandData::debugListRegistedObjects() const {
  static const char* const endC = "\t-----------------------------------------------------\n";
  std::ostringstream out;
  try {
    for (const auto& [id, entry] : slotsM->rois) {
      const wtimg::Roi* roi = entry.object;
      if (roi == nullptr) continue;
      out << "Roi           : " << id << "\n\t t:" << roi->top() << "\n\t l:" << roi->left() << "\n\t w:"
          << roi->width() << "\n\t h:" << roi->height() << "\n" << endC;
    }
    for (const auto& [id, holder] : slotsM->images) {
      const wtimg::Image* image = holder->constImage();
      out << "ImageStruct   : " << id << "\n\t w:" << image->width() << "\n\t h:" << image->height() << "\n"
          << endC;
    }
    for (const auto& [id, entry] : slotsM->facialFeaturePoints) {
      const wtimg::FacialFeaturePoints* points = entry.object;
      if (points == nullptr) continue;
      out << "FacialFeaturePoints : " << id << "\n";
      const std::pair<int, const char*> named[] = {{wtimg::FacialFeaturePoints::leftEyeCenterC, "\t leftEyeCe  : ("},
                                                   {wtimg::FacialFeaturePoints::rightEyeCenterC, "\t rightEyeCe : ("},
                                                   {wtimg::FacialFeaturePoints::mouthCenterC, "\t mouthCe    : ("}};
      for (const auto& [index, label] : named) {
        if (!points->isValid(index)) continue;
        const wtimg::Point2DT<int> p = points->point(index);
        out << label << p.x << ", " << p.y << ")\n";
      }
      out << endC;
    }
    const GraphSupport support = graphSupport();
    for (const auto& [id, entry] : slotsM->graphs) {
      if (entry.object == nullptr) continue;
      if (support.nNodes == nullptr || support.paramId == nullptr) {
        throwError("CommandData::debugListRegistedObjects() : graph access is not available", revisionC);
      }
      out << "MinimalGraph           : " << id << "\n\t nNodes   : " << support.nNodes(*entry.object)
          << "\n\t paramId  : " << support.paramId(*entry.object) << "\n" << endC;
    }
  } catch (const kqxcp::Exception& e) {  // texts as logs know them
    kqntc::error << "CommandData::debugListRegistedObjects() kqxcp::Exception caught : " << detail::fullText(e)
                 << kqntc::notify;
  } catch (...) {
    kqntc::error << "CommandData::debugListRegistedObjects() exception caught." << kqntc::notify;
  }
  return out.str();
}

}  // namespace kqcmd
