// The face template generator's template creation and export: the
// illumination-model step, the script's graph templates, the engines'
// templates, the face metadata, and all blocks of a call or none.
#include "framework/TemplateGenerator.h"

#include "../FrameworkError.h"
#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "EGM/BitMinimalGraph.h"
#include "EGM/DisplayGraph.h"
#include "EGM/Graph.h"
#include "EGM/GraphFactory.h"
#include "EGM/MinimalGraph.h"
#include "EGM/VultanQcheckResult.h"
#include "FaceHGM/FaceHGM.h"
#include "FaceTemplateAlgorithms.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "core/PerfCount.h"
#include "framework/FaceDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/Simmatwhitening.h"
#include "framework/StageMatchEngine_Base.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateMetaDataFace.h"
#include "recognition/LFAEngine.h"
#include "recognition/VFAEngine.h"
#include "sta/STAEngine.h"

#include <tuple>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace wtcva {

namespace {

constexpr const char* revisionC = "$Revision: 1.0 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* tgCreateFunctionC = "wtcva::TemplateGenerator::createFaceTemplate";

using Info = kqutl::CorvanaInformation;
using namespace wtidy;
using BlockPtr = std::unique_ptr<TemplateBlockImp>;

// Building a std::string from a null pointer is undefined, so an exception without text gives an
// empty one.
std::string tgMessageOf(const kqxcp::Exception& exceptionA) {
  return exceptionA.getMessage() != nullptr ? exceptionA.getMessage() : "";
}

}  // namespace

namespace facetemplate {

// An engine buffer allocated with new[], released after the block copied it.
struct Buffer {
  std::unique_ptr<unsigned char[]> data;
  unsigned size = 0;
};

// The engine call of one algorithm with its failure texts: a framework
// exception adds "kqxcp caught: " and its text, a caught text pointer is
// added with textPrefixA (or counts as unknown when textPrefixA is null).
}  // namespace facetemplate

namespace {

// Runs one engine call and rethrows its failure with the template's name in front: an exception
// with the text "no model" under the label STA becomes "Failed to create STA Template: kqxcp
// caught: no model". What the handlers throw is not caught by the handlers beside them, so the
// lead is added once.
template <class Call>
void tgWrapEngine(const char* labelA, const char* textPrefixA, Call&& callA) {
  const std::string lead = std::string("Failed to create ") + labelA + " Template: ";
  try {
    callA();
  } catch (const kqxcp::Exception& caught) {
    kqxcp::throwError(lead + "kqxcp caught: " + tgMessageOf(caught), revisionC, kqxcp::knownAs(tgCreateFunctionC));
  } catch (const char* text) {
    if (textPrefixA == nullptr)
      kqxcp::throwError(lead + "unknown exception caught.", revisionC, kqxcp::knownAs(tgCreateFunctionC));
    kqxcp::throwError(lead + textPrefixA + (text != nullptr ? text : ""), revisionC, kqxcp::knownAs(tgCreateFunctionC));
  } catch (...) {
    // Standard exceptions such as std::bad_alloc end here too, and their own text is not passed
    // on.
    kqxcp::throwError(lead + "unknown exception caught.", revisionC, kqxcp::knownAs(tgCreateFunctionC));
  }
}

}  // namespace

namespace facetemplate {

// Writes the duration of the steps to the debug log, from three watches: one for the last step,
// one for a group of steps and one for the whole creation. The level is read once at construction,
// so a change during a call has no effect on it; below level 5 the methods do nothing.
class StageTimer {
public:
  StageTimer() : onM(Info::debugLevelS >= 5) { restartAll(); }
  void restartAll() {
    if (!onM) return;
    stepM.restart();
    groupM.restart();
    overallM.restart();
  }
  // The overall watch keeps running, so its line still covers what came before.
  void restartStep() {
    if (!onM) return;
    stepM.restart();
    groupM.restart();
  }
  void step(const char* labelA) { line(labelA, stepM); }
  void group(const char* labelA) { line(labelA, groupM); }
  void overall(const char* labelA) { line(labelA, overallM); }

private:
  // Restarts the step watch alone, whichever watch was written. Group and overall times therefore
  // grow on across the step lines until restartStep or restartAll resets them.
  void line(const char* labelA, kqutl::PerfCount& watchA) {
    if (!onM) return;
    kqntc::debug << labelA << watchA.elapsedSec() << " s.\n" << kqntc::notify;
    stepM.restart();
  }
  bool onM;
  kqutl::PerfCount stepM, groupM, overallM;
};

}  // namespace facetemplate

using facetemplate::Buffer;
using facetemplate::StageTimer;

// One call of createFaceTemplate: its work map, metadata and blocks.
class TemplateGenerator::Creation {
public:
  Creation(TemplateGenerator& generatorA, FaceDescriptor& descriptorA, AlgorithmMap workA)
      : genM(generatorA), descM(descriptorA), workM(std::move(workA)) {}

  void run(IdRecordImp& recordA);

private:
  // Tells only that the algorithm is in the work map; asks also looks at the creation type, for
  // templates whose probe and gallery parts differ.
  bool holds(Algorithm algorithmA) const { return workM.count(algorithmA) != 0; }
  bool asks(Algorithm algorithmA, TemplateCreationType typeA) const {
    return algorithmMapContains(workM, algorithmA, typeA);
  }
  kqcmd::CommandData& data() { return genM.registry(tgCreateFunctionC); }
  void makeMetaData();
  void illuminationModelStep();
  void featureExtraction();
  void graphBlocks();
  void engineBlocks();
  void graphBlock(Algorithm algorithmA, const char* sectionA, const char* graphIdA, const char* timingA);
  void makeGraphBlock(Algorithm algorithmA, const char* sectionA, const char* graphIdA);
  void pyramidBlocks();
  void adaptedBlock(Algorithm algorithmA, const float* valuesA, unsigned countA);
  void addBlock(Algorithm algorithmA, const unsigned char* probeA, unsigned probeSizeA,
                const unsigned char* galleryA, unsigned gallerySizeA, bool symmetricA);
  void addSymmetric(Algorithm algorithmA, const unsigned char* dataA, unsigned sizeA) {
    addBlock(algorithmA, nullptr, 0, dataA, sizeA, true);
  }
  // The engine's one buffer as a symmetric block; vfa3 takes the kept hgmFloat features.
  void vfaBlock(Algorithm algorithmA, const kqegm::VFAEngine& engineA, const std::vector<float>& hgmFeaturesA);
  template <class Engine>
  void twoPartBlock(Algorithm algorithmA, const Engine& engineA, const wtimg::Image* imageA,
                    const wtimg::FacialFeaturePoints* pointsA);

  // The generator and the descriptor are referenced, not copied, so both must outlive this object;
  // createFaceTemplate uses it as a temporary within one statement.
  TemplateGenerator& genM;
  FaceDescriptor& descM;
  AlgorithmMap workM;
  // Filled once by makeMetaData before the first block is made; addBlock gives the same bytes to
  // each block.
  std::vector<unsigned char> metaDataM;
  // The descriptor's points as they stood when run began. illuminationModelStep replaces the
  // descriptor's own points, so this copy keeps the starting ones.
  wtimg::FacialFeaturePoints entryPointsM;
  // The eyes in the feature extraction image, set by illuminationModelStep. Their users, hgmPyr
  // and lfaIlmSb, are both in scriptC, which makes that step run first.
  wtimg::FacialFeaturePoints extractionEyesM;
  // Features kept by graphBlocks for vfa3, whose template is made later in engineBlocks.
  std::vector<float> hgmFloatFeaturesM;
  // Owns the finished blocks until run hands them over together. If a later block throws, they are
  // deleted with this object and the record gets none of them.
  std::vector<BlockPtr> blocksM;
  StageTimer timerM;
};

// Packs image size and quality into bytes once per call. Without a quality check the metadata
// object keeps its initial values and is still written.
void TemplateGenerator::Creation::makeMetaData() {
  TemplateMetaDataFace metaData;
  if (const kqegm::VultanQcheckResult* check = descM.vultanQcheckResult(); check != nullptr) {
    // Width and height are narrowed to 16 bits, so they are kept exactly up to 65535. The quality
    // is divided by ten: 85 is passed on as 8.5.
    metaData.setImageWidth(KQuint16(check->imageWidth()));
    metaData.setImageHeight(KQuint16(check->imageHeight()));
    metaData.setQuality(check->quality() / 10.0f);
  }
  unsigned char* bytes = nullptr;
  unsigned size = 0;
  metaData.createData(bytes, size);
  // The buffer comes from createData as a plain pointer; the owner releases it after the copy
  // below, also when that copy throws.
  const std::unique_ptr<unsigned char[]> owned(bytes);
  metaDataM.assign(bytes, bytes + size);
}

// Makes the block, fills it and appends it. The order of the calls is the order in which run
// passes the blocks on. A symmetric block carries its single form as the gallery part, with a null
// probe of size 0.
void TemplateGenerator::Creation::addBlock(Algorithm algorithmA, const unsigned char* probeA, unsigned probeSizeA,
                                           const unsigned char* galleryA, unsigned gallerySizeA, bool symmetricA) {
  BlockPtr block(TemplateBlockImp::createTemplateBlock(algorithmA));
  block->setData(probeA, probeSizeA, galleryA, gallerySizeA, symmetricA);
  block->setMetaData(metaDataM.data(), unsigned(metaDataM.size()));
  blocksM.push_back(std::move(block));
}

// Hands the descriptor's data to the command registry, runs the script's "ilm" section and copies
// what it leaves back into the descriptor. The registry outlives the call, so entries the
// descriptor may lack are removed before they are set. The graph templates follow from here, since
// they are built on this step's image and graph.
void TemplateGenerator::Creation::illuminationModelStep() {
  kqcmd::CommandData& registry = data();
  // Held by a smart pointer until the registry takes it, as the mouth estimate comes in between. A
  // descriptor without derotated points hands over a default object.
  auto derotated = std::make_unique<wtimg::FacialFeaturePoints>();
  if (descM.derotatedFfp() != nullptr) *derotated = *descM.derotatedFfp();
  derotated->estimateMouthCenterFromEyes();
  registry.addFacialFeaturePoints("ffpDerotatedImage", derotated.release());
  registry.addImage("derotatedInputImage", descM.derotatedImage(), nullptr, nullptr, 0, 0);
  registry.addRoi("inputRoi", descM.roi() != nullptr ? new wtimg::Roi(*descM.roi()) : new wtimg::Roi());
  // Removed first in either case: with a descriptor that has no such graph, the section would
  // otherwise find the one of an earlier call.
  registry.destroyGraph("derotationInfoGraph");
  if (descM.derotationInfoGraph() != nullptr)
    registry.addGraph("derotationInfoGraph", kqegm::GraphFactory::createGraph(*descM.derotationInfoGraph()));
  registry.destroyFloat("poseClassifierScore");
  const kqegm::VultanQcheckResult* check = descM.vultanQcheckResult();
  // Without a quality check the score is 0, so the section finds a value in both cases.
  registry.addFloat("poseClassifierScore", check != nullptr ? check->poseClassifierScore() : 0.0f);
  // The step starts from the eyes the descriptor holds; a section that fits
  // a model may move them, one that does not leaves them as they are. So sta
  // and vfa read the same eyes whichever other algorithms are made beside them.
  registry.addFacialFeaturePoints("ffpInputImage", new wtimg::FacialFeaturePoints(entryPointsM));
  genM.runSection("ilm");
  // The descriptor's image is registered for this section only. If the section throws, the handler
  // in createFaceTemplate removes the entry.
  registry.destroyImage("derotatedInputImage");

  // The descriptor gets copies of the points, graphs and image, so they do not depend on entries
  // that the next call replaces in the registry.
  descM.setFfp(new wtimg::FacialFeaturePoints(*registry.getFacialFeaturePointsById("ffpInputImage")));
  const kqegm::Graph* landmarks = registry.getGraphById("landMarkGraph");
  descM.setLandMarkGraph(kqegm::GraphFactory::createGraph(*landmarks));
  if (genM.sireIlmImageCreationM) {
    std::vector<wtimg::Point2DT<int>> points;
    // Node positions are those of the graph; imgCoor turns each into image coordinates before it
    // is stored.
    for (const auto& node : landmarks->nodePosVec()) points.push_back(landmarks->displayGraph().imgCoor(node));
    descM.setIlmLandmarks(std::move(points));
  }
  const kqegm::Graph* extractionGraph = registry.getGraphById("outgraphForFeatureExtraction");
  descM.setGraphForFeatureExtraction(kqegm::GraphFactory::createGraph(*extractionGraph));
  descM.setImageForFeatureExtracion(registry.getImageById("outimageForFeatureExtraction")->deepCopy());
  // These eyes belong to the extraction image, not to the input image, and must be used together
  // with it.
  extractionEyesM.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, extractionGraph->displayGraph().leftEye());
  extractionEyesM.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, extractionGraph->displayGraph().rightEye());

  // hgmPyr and lfaIlmSb need only the image and the eyes made above, so a call for them alone
  // skips the extraction sections.
  if (faceAlgorithms::holdsAny(workM, faceAlgorithms::hgmFeatureExtractionC) ||
      faceAlgorithms::holdsAny(workM, faceAlgorithms::pyramidFeatureC) || genM.sireIlmImageCreationM) {
    featureExtraction();
    graphBlocks();
  }
}

// Runs the script's extraction sections that the work map calls for and leaves their results in
// the registry, where graphBlocks and pyramidBlocks fetch them. It must therefore run before both.
void TemplateGenerator::Creation::featureExtraction() {
  kqcmd::CommandData& registry = data();
  // As with the derotation graph, the old entry goes even when there is no new one to take its
  // place.
  registry.destroyGraph("graphForFeatureExtraction");
  if (descM.graphForFeatureExtraction() != nullptr)
    registry.addGraph("graphForFeatureExtraction",
                      kqegm::GraphFactory::createGraph(*descM.graphForFeatureExtraction()));
  registry.addImage("imageForFeatureExtraction", descM.imageForFeatureExtraction(), nullptr, nullptr, 0, 0);
  if (genM.sireIlmImageCreationM) {
    genM.runSection("doBackgroundsupression");
    descM.setSireIlmImage(registry.getImageById("backgroundSupressedImage")->deepCopy());
  }
  if (faceAlgorithms::holdsAny(workM, faceAlgorithms::hgmFeatureExtractionC)) {
    genM.runSection("prepareHgmFeatureExtraction");
    genM.runSection("performHgmFeatureExtraction");
  }
  if (faceAlgorithms::holdsAny(workM, faceAlgorithms::pyramidFeatureC)) {
    // The preparation runs again when both groups are asked for, so each perform section directly
    // follows a preparation of its own.
    genM.runSection("prepareHgmFeatureExtraction");
    genM.runSection("performHgmPyrFeatureExtraction");
  }
  registry.destroyImage("imageForFeatureExtraction");
  // The first step line of a call: the step watch has been running since run started it, so the
  // time includes the illumination-model step.
  timerM.step("HGM feature extraction took: ");
}

void TemplateGenerator::Creation::graphBlock(Algorithm algorithmA, const char* sectionA, const char* graphIdA,
                                             const char* timingA) {
  if (holds(algorithmA)) makeGraphBlock(algorithmA, sectionA, graphIdA);
  // Every label of the graph step is written once the step runs.
  timerM.step(timingA);
}

// Runs the section, fetches the graph it leaves and stores the graph's features in the form the
// algorithm needs: floats, bytes, a serialized graph or packed bits. The graph's type is tested
// before its features are read, since the wrong accessor would not fit the stored values.
void TemplateGenerator::Creation::makeGraphBlock(Algorithm algorithmA, const char* sectionA, const char* graphIdA) {
  // The member holds a ready error text and is empty when nothing is missing; testing it here
  // gives that text before the section is run.
  if ((algorithmA == hgm || algorithmA == hgmByte || algorithmA == hgmFloat) && !genM.hgmPromatsMissingM.empty())
    kqxcp::throwError(genM.hgmPromatsMissingM, revisionC, kqxcp::knownAs(tgCreateFunctionC));
  genM.runSection(sectionA);
  // A section may make nothing: the trained data its graph needs is not shipped.
  const kqegm::MinimalGraph* graph = nullptr;
  try {
    graph = data().getMinimalGraphById(graphIdA);
  } catch (const kqxcp::Exception&) {
    kqxcp::throwError(Types::algorithm2Text(algorithmA) +
                          " templates not available: the face template script's section " + sectionA +
                          " leaves no graph " + graphIdA,
                      revisionC, kqxcp::knownAs(tgCreateFunctionC));
  }
  const int type = int(graph->graphType());
  switch (algorithmA) {
    case hgmRaw:
    case hgmFloat: {
      if (type != 1 && type != 3)
        kqxcp::throwError("Unsupported graphType : " + std::to_string(type), revisionC,
                          kqxcp::knownAs(tgCreateFunctionC));
      // One value per node, orientation and frequency: 50 nodes with 8 orientations and 5
      // frequencies give 2000 floats, stored as 8000 bytes. The byte form below takes 2000 bytes
      // for the same graph.
      const unsigned count = graph->nNodes() * graph->nOrientations() * graph->nFrequencies();
      addSymmetric(algorithmA, reinterpret_cast<const unsigned char*>(graph->floatFeature()), count * 4);
      break;
    }
    case hgmByte: {
      if (type != 2 && type != 4)
        kqxcp::throwError("Unsupported graphType : " + std::to_string(type), revisionC,
                          kqxcp::knownAs(tgCreateFunctionC));
      const unsigned count = graph->nNodes() * graph->nOrientations() * graph->nFrequencies();
      addSymmetric(algorithmA, reinterpret_cast<const unsigned char*>(graph->byteFeature()), count);
      break;
    }
    case fHgmRaw: {
      if (type == 0 || type == 5 || type == 6 || type == 11)
        kqxcp::throwError("graph type not handeled!", revisionC, kqxcp::knownAs(tgCreateFunctionC));
      // This template is the written graph itself rather than its bare features. The string must
      // stay alive until addSymmetric has returned, because only a pointer into it is passed.
      const std::unique_ptr<kqegm::MinimalGraph> copy(kqegm::GraphFactory::createMinimalGraph(graph));
      std::ostringstream stream;
      copy->write(stream);
      const std::string bytes = stream.str();
      addSymmetric(algorithmA, reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()));
      break;
    }
    default: {
      // hgm, cca and fHgm arrive here. The cast gives null for a graph of another class, which is
      // reported instead of being read as bits.
      const auto* bits = dynamic_cast<const kqegm::BitMinimalGraph*>(graph);
      if (bits == nullptr)
        kqxcp::throwError("dynamic cast to <kqegm::BitMinimalGraph*> failed.", revisionC,
                          kqxcp::knownAs(tgCreateFunctionC));
      addSymmetric(algorithmA, bits->feature(), bits->byteFeaturesSize());
    }
  }
}

// Adapts the pyramid features to one algorithm, chosen by its number, and stores the result as a
// symmetric block. adapt returns its buffer through a plain pointer, so the Buffer takes it over
// at once.
void TemplateGenerator::Creation::adaptedBlock(Algorithm algorithmA, const float* valuesA, unsigned countA) {
  Buffer adapted;
  unsigned char* bytes = nullptr;
  genM.hgmPyrBitEnginePtrM->adapt(valuesA, int(countA), int(algorithmA), bytes, adapted.size);
  adapted.data.reset(bytes);
  addSymmetric(algorithmA, adapted.data.get(), adapted.size);
}

// Makes the templates derived from the one feature array that the pyramid extraction left in the
// registry. Returns before the array is looked up when none of them is asked for, as the
// extraction has then not run.
void TemplateGenerator::Creation::pyramidBlocks() {
  if (!faceAlgorithms::holdsAny(workM, faceAlgorithms::pyramidFeatureC)) return;
  const kqcmd::CommandData::FeatureArray* features = data().getFeatureArrayById("hgmPyrFeatureArray");
  if (holds(hgmPyrRaw))
    addSymmetric(hgmPyrRaw, reinterpret_cast<const unsigned char*>(features->values), features->size * 4);
  // Both algorithms start from the same hgmPyrBit adaptation, so it is made once and shared. The
  // buffer has to live until both blocks are added.
  if (holds(hgmPyrBit) || holds(hgmPyrBitSmwSb)) {
    Buffer adapted;
    unsigned char* bytes = nullptr;
    genM.hgmPyrBitEnginePtrM->adapt(features->values, int(features->size), int(hgmPyrBit), bytes, adapted.size);
    adapted.data.reset(bytes);
    if (holds(hgmPyrBit)) addSymmetric(hgmPyrBit, adapted.data.get(), adapted.size);
    if (holds(hgmPyrBitSmwSb)) {
      std::vector<float> whitened;
      // The probe part is the whitened float form and the gallery part the plain adapted bits, so
      // each is made only for the creation type asked. A request for probes alone with 100
      // whitened values gives 400 probe bytes and a null gallery of size 0.
      if (asks(hgmPyrBitSmwSb, TemplateCreationTypeProbe)) {
        SmwEngineList engines;
        // Plain pointers for the length of the call; the generator keeps ownership of the engines.
        for (const auto& engine : genM.smwStageEnginesM) engines.push_back(engine.get());
        whitened = genM.simmatwhiteningPtrM->createSmwOnRefTransformedFeatureVec(adapted.data.get(), adapted.size,
                                                                                 engines);
      }
      const bool gallery = asks(hgmPyrBitSmwSb, TemplateCreationTypeGallery);
      // Marked as not symmetric, because the two parts have different formats and neither can
      // stand in for the other.
      addBlock(hgmPyrBitSmwSb, whitened.empty() ? nullptr : reinterpret_cast<const unsigned char*>(whitened.data()),
               unsigned(whitened.size() * 4), gallery ? adapted.data.get() : nullptr, gallery ? adapted.size : 0,
               false);
    }
  }
  for (Algorithm algorithm : {hgmPyrByte, hgmPyrFloat, l1Zud, l2Zud, l3Zud})
    if (holds(algorithm)) adaptedBlock(algorithm, features->values, features->size);
}

// Makes the graph templates in a fixed order, which is also their order in the record. It relies
// on the features that featureExtraction left in the registry.
void TemplateGenerator::Creation::graphBlocks() {
  graphBlock(hgmRaw, "createHgmRaw", "hgmRawTemplate", "create HGMraw block took: ");
  graphBlock(hgm, "createHgm", "hgmTemplate", "create HGM block took: ");
  graphBlock(hgmByte, "createHgmByte", "hgmByteTemplate", "create HGMbyte block took: ");
  // vfa3 needs the hgmFloat features even when no hgmFloat template is asked for, so the section
  // runs for either.
  if (holds(hgmFloat) || holds(vfa3)) {
    genM.runSection("createHgmFloat");
    const kqegm::MinimalGraph* graph = data().getMinimalGraphById("hgmFloatTemplate");
    if (holds(vfa3)) {
      const unsigned count = graph->nNodes() * graph->nOrientations() * graph->nFrequencies();
      const float* values = graph->floatFeature();
      // Copied because the graph stays with the registry, while vfa3 is made only after the
      // remaining sections have run.
      hgmFloatFeaturesM.assign(values, values + count);
    }
    if (holds(hgmFloat)) {
      // The section has run once for both: the block comes from the graph it left.
      const int type = int(graph->graphType());
      if (type != 1 && type != 3)
        kqxcp::throwError("Unsupported graphType : " + std::to_string(type), revisionC,
                          kqxcp::knownAs(tgCreateFunctionC));
      const unsigned count = graph->nNodes() * graph->nOrientations() * graph->nFrequencies();
      addSymmetric(hgmFloat, reinterpret_cast<const unsigned char*>(graph->floatFeature()), count * 4);
    }
  }
  timerM.step("create HGMfloat block took: ");
  pyramidBlocks();
  graphBlock(cca, "createCca", "ccaTemplate", "create CCA block took: ");
  graphBlock(fHgmRaw, "createFastHgmRaw", "fastHgmRawTemplate", "create FastHGMraw block took: ");
  graphBlock(fHgm, "createFastHgm", "fastHgmTemplate", "create FastHGM block took: ");
  // The group watch was last started in run, so this time also covers the illumination-model step
  // and the feature extraction.
  timerM.group("HGM based template creation took: ");
}

// Uses the descriptor's texture image and its present points, which are the moved ones if the
// illumination-model step changed them.
void TemplateGenerator::Creation::vfaBlock(Algorithm algorithmA, const kqegm::VFAEngine& engineA,
                                           const std::vector<float>& hgmFeaturesA) {
  Buffer buffer;
  unsigned char* bytes = nullptr;
  engineA.createTemplate(descM.textureImage(), descM.facialFeaturePoints(),
                         hgmFeaturesA.empty() ? nullptr : reinterpret_cast<const unsigned char*>(hgmFeaturesA.data()),
                         unsigned(hgmFeaturesA.size() * 4), bytes, buffer.size);
  buffer.data.reset(bytes);
  addSymmetric(algorithmA, buffer.data.get(), buffer.size);
}

// Serves the engines that return separate probe and gallery buffers, here sta and the three lfa
// kinds.
template <class Engine>
void TemplateGenerator::Creation::twoPartBlock(Algorithm algorithmA, const Engine& engineA,
                                               const wtimg::Image* imageA, const wtimg::FacialFeaturePoints* pointsA) {
  Buffer probe, gallery;
  unsigned char* probeBytes = nullptr;
  unsigned char* galleryBytes = nullptr;
  // Mind the order: the buffers are passed probe first, but the two flags gallery first. All four
  // sizes and flags convert silently, so a swap would compile and make the wrong part.
  engineA.createTemplates(imageA, pointsA, probeBytes, probe.size, galleryBytes, gallery.size,
                          asks(algorithmA, TemplateCreationTypeGallery), asks(algorithmA, TemplateCreationTypeProbe));
  probe.data.reset(probeBytes);
  gallery.data.reset(galleryBytes);
  addBlock(algorithmA, probe.data.get(), probe.size, gallery.data.get(), gallery.size, false);
}

// Makes the templates that come from the recognition engines, each wrapped so that a failure names
// its template. It runs after illuminationModelStep, whose image, eyes and kept features some of
// them use. The step lines are written for absent algorithms too.
void TemplateGenerator::Creation::engineBlocks() {
  timerM.restartStep();
  if (holds(hgmPyr)) {
    // The empty prefix adds a caught text directly after the lead; the null prefix used for STA
    // and the VFA kinds reports such a text as unknown.
    tgWrapEngine("HgmPyr", "", [&] {
      Buffer buffer;
      unsigned char* bytes = nullptr;
      genM.hgmPyrEnginePtrM->createTemplate(descM.imageForFeatureExtraction(), &extractionEyesM, int(hgmPyr), bytes,
                                            buffer.size);
      buffer.data.reset(bytes);
      addSymmetric(hgmPyr, buffer.data.get(), buffer.size);
    });
  }
  timerM.step("HgmPyr template block creation took: ");
  if (holds(sta))
    tgWrapEngine("STA", nullptr,
                 [&] { twoPartBlock(sta, *genM.staEnginePtrM, descM.textureImage(), descM.facialFeaturePoints()); });
  timerM.step("STA template block creation took: ");
  if (holds(vfa)) tgWrapEngine("VFA", nullptr, [&] { vfaBlock(vfa, *genM.vfaEnginePtrM, {}); });
  timerM.step("VFA template block creation took: ");
  if (holds(vfa2)) tgWrapEngine("VFA2", nullptr, [&] { vfaBlock(vfa2, *genM.vfa2EnginePtrM, {}); });
  timerM.step("VFA2 template block creation took: ");
  // The features are there because vfa3 is listed in both scriptC and hgmFeatureExtractionC, so
  // graphBlocks has run and kept them.
  if (holds(vfa3)) tgWrapEngine("VFA3", nullptr, [&] { vfaBlock(vfa3, *genM.vfa3EnginePtrM, hgmFloatFeaturesM); });
  timerM.step("VFA3 template block creation took: ");
  if (holds(lfa))
    tgWrapEngine("LFA", "char* exception caught: ",
               [&] { twoPartBlock(lfa, *genM.lfaEnginePtrM, descM.textureImage(), &entryPointsM); });
  timerM.step("LFA template block creation took: ");
  if (holds(lfaLowRes))
    tgWrapEngine("LFA low res", "char* exception caught: ",
               [&] { twoPartBlock(lfaLowRes, *genM.lfaLowResEnginePtrM, descM.textureImage(), &entryPointsM); });
  timerM.step("LFA low res template block creation took: ");
  if (holds(lfaIlmSb))
    tgWrapEngine("LFA Ilm", "char* exception caught: ", [&] {
      const wtimg::Image* image = descM.imageForFeatureExtraction();
      // A missing image counts as width 0 and so fails the test below with the same message. That
      // error is thrown inside the wrapper and gets its lead: "Failed to create LFA Ilm Template:
      // kqxcp caught: Wrong image width ...".
      const unsigned width = image != nullptr ? image->width() : 0;
      if (width != 256)
        kqxcp::throwError(
            "Wrong image width for LfaIlmSb template creation: " + std::to_string(width) + ". 256x256 images expected.",
            revisionC, kqxcp::knownAs(tgCreateFunctionC));
      twoPartBlock(lfaIlmSb, *genM.lfaIlmEnginePtrM, image, &extractionEyesM);
    });
  timerM.step("LFA Ilm template block creation took: ");
  if (holds(fmf)) {
    const kqegm::VultanQcheckResult* check = descM.vultanQcheckResult();
    // A generator set up for fmf alone has no command engine: nothing to hand over then.
    if (check != nullptr && check->fmfPossible() && genM.commandDataPtrM != nullptr) {
      kqcmd::CommandData& registry = data();
      registry.addImage("derotatedInputImage", descM.derotatedImage(), nullptr, nullptr, 0, 0);
      auto points = std::make_unique<wtimg::FacialFeaturePoints>();
      if (descM.derotatedFfp() != nullptr) *points = *descM.derotatedFfp();
      registry.addFacialFeaturePoints("ffpDerotatedImage", points.release());
      registry.destroyImage("derotatedInputImage");
    }
  }
  timerM.step("FMF template block creation took: ");
}

// The order matters: the metadata must exist before the first block, the entry points must be
// copied before the illumination-model step replaces them, and that step must precede the engines.
// The record is touched only at the end, when nothing more can fail in making a template.
void TemplateGenerator::Creation::run(IdRecordImp& recordA) {
  makeMetaData();
  if (descM.facialFeaturePoints() != nullptr) entryPointsM = *descM.facialFeaturePoints();
  timerM.restartAll();
  if (faceAlgorithms::needsCommandEngine(workM, genM.lfaUsesIlmEyeposM, genM.sireIlmImageCreationM))
    illuminationModelStep();
  engineBlocks();
  // With no block made, the record is left as it was.
  if (!blocksM.empty()) {
    std::vector<TemplateBlockImp*> blocks;
    // The record's order: the graph blocks, then hgmPyr, then the engines'.
    for (BlockPtr& block : blocksM) blocks.push_back(block.release());
    blocksM.clear();
    addGeneratedTemplateBlock(recordA, blocks, descM, nullptr, 0);
  }
  timerM.overall("face template creation took overall: ");
}

// Makes the requested templates of one face and adds them to the record. Requests are settled
// before any work starts, and a failure during the work is rethrown with one kind of text after
// the registry has been tidied.
void TemplateGenerator::createFaceTemplate(FaceDescriptor& descriptorA, IdRecordImp& idRecordA,
                                           const AlgorithmMap& requestedA) {
  if (Info::debugLevelS >= 4) kqntc::debug << "TemplateGenerator createFaceTemplate" << kqntc::notify;
  if (!initializedM) kqxcp::throwCodedError("Object is not Initialized", revisionC, 11001);
  // An empty request means all algorithms the generator was set up with. Otherwise the work is
  // what both maps share, and a leftover fails the whole call: asking for sta and vfa from a
  // generator set up for sta gives an error naming vfa, not a lone sta template.
  AlgorithmMap work = requestedA.empty() ? algorithmMapM : createAlgorithmMapIntersection(algorithmMapM, requestedA);
  std::string missing;
  for (const auto& [algorithm, type] : requestedA) {
    if (work.count(algorithm) != 0) continue;
    if (!missing.empty()) missing += ",";
    missing += Types::algorithm2Text(algorithm);
  }
  if (!missing.empty())
    kqxcp::throwError("Error face template creation. Algorithms " + missing + " not initialized.", revisionC);
  // This check and those above throw outside the try block, so their texts reach the caller
  // without the "kqxcp caught" lead.
  if (!descriptorA.isValid()) kqxcp::throwError("TG::createFaceTemplate: invalid face descriptor", revisionC);

  try {
    Creation(*this, descriptorA, std::move(work)).run(idRecordA);
  } catch (...) {
    std::string message;
    try {
      throw;
    } catch (const kqxcp::Exception& caught) {
      message = "\nkqxcp caught: " + tgMessageOf(caught);
    } catch (...) {
      message = "\nunknown exc caught.\n";
    }
    // A generator without the command engine has no registry to tidy. Otherwise the images must
    // go, because the registry lives on and the next call would find those of this failed one.
    if (commandDataPtrM != nullptr) {
      commandDataPtrM->destroyImage("derotatedInputImage");
      commandDataPtrM->destroyImage(textureImageIdS);
      commandDataPtrM->destroyImage("imageForFeatureExtraction");
      commandDataPtrM->destroyDepthImage(shapeImageIdS);
    }
    kqxcp::throwError(message, revisionC);
  }
  if (Info::debugLevelS >= 4) kqntc::debug << "TemplateGenerator createFaceTemplate done." << kqntc::notify;
}

// Builds a second template from copies of the blocks and writes that in the older layout;
// templateA itself is not changed. Version 1 is the only one accepted.
void TemplateGenerator::exportToVersion(const TemplateImp& templateA, int versionA, KQuint8*& bufferA,
                                        int& sizeA) {
  if (!initializedM) kqxcp::throwCodedError("Object is not Initialized", revisionC, 11001);
  if (templateA.numberOfTemplateBlocks() == 0) kqxcp::throwError("Incoming sample is empty.", revisionC);
  if (versionA != 1) kqxcp::throwError("Unsupported CvaVersion " + std::to_string(versionA) + ".", revisionC);
  TemplateImp older;
  for (const auto& [algorithm, block] : templateA.templateBlockMap()) {
    BlockPtr copy(TemplateBlockImp::createTemplateBlock(block->algorithm()));
    // A symmetric block keeps its one form as gallery part; its probe part stays empty.
    const bool symmetric = block->isSymmetric();
    // The copy is never marked symmetric, whatever the source was. A symmetric source with 500
    // bytes becomes a block with a null probe of size 0 and a gallery of 500 bytes.
    copy->setData(symmetric ? nullptr : block->probeDataPtr(), symmetric ? 0 : block->probeSize(),
                  block->galleryDataPtr(), block->gallerySize(), false);
    if (block->metaDataPtr() != nullptr) copy->setMetaData(block->metaDataPtr(), block->metaDataSize());
    older.addTemplateBlock(copy.get());
    // Ownership is given up only once the template is seen to hold the algorithm. If it did not
    // take the block, the smart pointer still owns the copy and deletes it.
    if (older.checkExistence(copy->algorithm())) std::ignore = copy.release();  // the template owns it now
  }
  // The template has metadata of its own besides that of the blocks; it is copied only when
  // present.
  if (templateA.metaDataPtr() != nullptr) older.setMetaData(templateA.metaDataPtr(), templateA.metaDataSize());
  writeOlderLayout(older, bufferA, sizeA);
}

}  // namespace wtcva
