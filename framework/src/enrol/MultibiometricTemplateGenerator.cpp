// Construction and per-modality set-up of the multibiometric template
// generator, and its input record.
#include "framework/MultibiometricTemplateGenerator.h"

#include "FrameworkError.h"
#include "enrol/EnrolmentBackends.h"

#include "CvaImage/Image.h"
#include "core/CorvanaInformation.h"
#include "framework/DomXmlParser.h"
#include "framework/IdRecordImp.h"

#include <filesystem>
#include <memory>

#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

namespace {
// Builds the locators and template generators of one modality per call, from settings given
// directly or from a named section of an XML file. The id-based init turns the section's texts
// into types and calls the typed init, which wraps initModality and rethrows its exceptions.
// Setting up one modality leaves the backends of the others in place, but the thread count and
// mode are those of the latest call. The input record's copying is defined here too: it shares
// every pointer except the ISO image, which each record owns.
[[maybe_unused]] constexpr const char* revisionC = "%version: 1 %";

wtimg::Image* copyOf(const wtimg::Image* imageA) { return imageA != nullptr ? imageA->copy() : nullptr; }

// The section of the template-generation XML file chosen by its id, and the
// ids of all its sections.
struct Section {
  // Tells a missing section apart from one whose attributes are empty, since absent attributes
  // also read as empty text.
  bool found = false;
  std::string mode;
  std::string modality;
  std::vector<std::string> algorithms;
  // Collected from all sections, not just the chosen one, so that the error for an unknown id can
  // list the valid ones.
  std::string ids;
};

// The parser of the template-generation file; a file that is missing or
// does not parse is named with the setting that points at it.
std::unique_ptr<kqutl::DomXmlParser> templateGenerationParser(const std::string& fileA) {
  const std::string setting = " (TEMPLATE_GENERATION/TemplateGenerationXml of the framework configuration)";
  if (!std::filesystem::is_regular_file(fileA))
    kqxcp::throwError("The template generation file " + fileA + " does not exist" + setting + ".", revisionC);
  try {
    return std::make_unique<kqutl::DomXmlParser>(fileA);
  } catch (const kqxcp::Exception& exceptionA) {
    // The XML reader's own text names its usual file: only its count of errors is kept.
    std::string detail = exceptionA.getMessage() != nullptr ? exceptionA.getMessage() : "";
    // Keeps the first line only. Without a line break find() gives npos, and substr then keeps the
    // whole text.
    detail = detail.substr(0, detail.find('\n'));
    const std::string readerText = "Cannot open multipass config file : " + fileA;
    // Cuts the reader's prefix, which already holds the path: for t.xml the text "Cannot open
    // multipass config file : t.xml, 2 errors" leaves ", 2 errors". A text that does not start
    // with exactly this prefix stays whole.
    if (detail.rfind(readerText, 0) == 0) detail = detail.substr(readerText.size());
    kqxcp::throwError("The template generation file " + fileA + " cannot be read as XML" + setting + detail + ".",
                      revisionC);
  }
}

// The first section with the id wins. The walk continues to the end of the file all the same,
// because the list of ids must be complete.
Section readSection(const std::string& fileA, const std::string& idA) {
  const std::unique_ptr<kqutl::DomXmlParser> parser = templateGenerationParser(fileA);
  xercesc::DOMNodeList* roots = parser->getRootNodeList();
  Section section;
  std::string errors;  // a missing attribute reads as empty text
  for (XMLSize_t i = 0; roots != nullptr && i < roots->getLength(); ++i) {
    std::string currentId;
    for (const xercesc::DOMNode* child = roots->item(i)->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
      if (kqutl::DomXmlParser::getNodeName(child) == "templateCreation") {
        currentId = kqutl::DomXmlParser::getAttribute("id", child, errors);
        section.ids += (section.ids.empty() ? "" : ", ") + currentId;
      }
      // Once a section is found this skips everything except the id collection above, so a later
      // section with the same id cannot overwrite it.
      if (section.found || currentId != idA) continue;
      section.found = true;
      section.mode = kqutl::DomXmlParser::getAttribute("mode", child, errors);
      section.modality = kqutl::DomXmlParser::getAttribute("modality", child, errors);
      for (const xercesc::DOMNode* init = child->getFirstChild(); init != nullptr; init = init->getNextSibling())
        if (kqutl::DomXmlParser::getNodeName(init) == "init")
          section.algorithms.push_back(kqutl::DomXmlParser::getAttribute("algorithm", init, errors));
    }
  }
  return section;
}

// The comparison is exact and case-sensitive, and a missing mode attribute arrives as empty text
// and throws like any unknown mode.
wtcva::TemplateCreationMode modeOfText(const std::string& textA) {
  if (textA == "accurate") return wtcva::TemplateCreationModeAccurateC;
  if (textA == "fast") return wtcva::TemplateCreationModeFastC;
  if (textA == "alignedFaceImageCreation") return wtcva::TemplateCreationModeAlignedFaceImageC;
  kqxcp::throwError("Unknown mode for templateCreation: " + textA, revisionC);
}
}  // namespace

namespace wtcva {

// A static member, so one lock is shared by all generator objects.
wtsys::RWLock MultibiometricTemplateGenerator::taskLockS;

// The assignment deletes the ISO image held before, so that member must already be null when this
// body runs.
MBTG_InputStruct::MBTG_InputStruct(const MBTG_InputStruct& otherA) { *this = otherA; }

// Lists every field by hand, so a field added to the record must be added here or copies will lack
// it. The landmark, quality and ILM pointers are shared with the source afterwards.
MBTG_InputStruct& MBTG_InputStruct::operator=(const MBTG_InputStruct& otherA) {
  if (this == &otherA) return *this;
  // The old image is remembered and deleted only after the new copy exists, so a throw while
  // copying leaves the member pointing at a live object.
  wtimg::Image* ownIsoImage = irisIsoImagePtrM;
  imagePtrM = otherA.imagePtrM;
  modalityM = otherA.modalityM;
  instanceM = otherA.instanceM;
  manualLandmarksPtrM = otherA.manualLandmarksPtrM;
  enableLandmarkModificationM = otherA.enableLandmarkModificationM;
  foundLandmarksPtrM = otherA.foundLandmarksPtrM;
  algorithmsPtrM = otherA.algorithmsPtrM;
  numberOfAlgorithmsM = otherA.numberOfAlgorithmsM;
  templateCreationTypeM = otherA.templateCreationTypeM;
  sampleIdM = otherA.sampleIdM;
  ilmDataCreationM = otherA.ilmDataCreationM;
  ilmLandmarksPtrM = otherA.ilmLandmarksPtrM;
  ilmImagePtrM = otherA.ilmImagePtrM;
  impressionTypeM = otherA.impressionTypeM;
  dpiM = otherA.dpiM;
  maxMinutiaCountM = otherA.maxMinutiaCountM;
  rotationAngleM = otherA.rotationAngleM;
  rotationAngleConfidenceM = otherA.rotationAngleConfidenceM;
  rotationToleranceM = otherA.rotationToleranceM;
  youthFlagM = otherA.youthFlagM;
  qualityProfileM = otherA.qualityProfileM;
  qualityResultPtrM = otherA.qualityResultPtrM;
  rqmAuxDataPtrM = otherA.rqmAuxDataPtrM;
  standardAuxDataPtrM = otherA.standardAuxDataPtrM;
  irisIsoImageTypeM = otherA.irisIsoImageTypeM;
  // The record owns its ISO image: a copy gets an image of its own.
  irisIsoImagePtrM = copyOf(otherA.irisIsoImagePtrM);
  delete ownIsoImage;
  errorCodeM = otherA.errorCodeM;
  return *this;
}

// Frees the ISO image alone. The other pointers may be shared with copies of this record, so
// releasing them is left to whoever holds the record.
MBTG_InputStruct::~MBTG_InputStruct() { delete irisIsoImagePtrM; }

MultibiometricTemplateGenerator::MultibiometricTemplateGenerator(KQuint64 engineIdA)
    : MultibiometricTemplateGenerator(engineIdA, defaultEnrolmentBackends()) {}

MultibiometricTemplateGenerator::MultibiometricTemplateGenerator(KQuint64 engineIdA,
                                                                 const EnrolmentBackends& backendsA)
    : backendsM(std::make_unique<EnrolmentBackends>(backendsA)), engineIdM(engineIdA) {
  // Read once at construction, so a later change of the configuration does not reach this object.
  // createTemplate applies the value to images of every modality, although it comes from a face
  // section.
  minImageSizeM = kqutl::CorvanaInformation::getIntFromConfigFile("FACE_FINDING_FRONTAL", "minImageSize");
}

// destroyTasks comes first, while the locators and generators still exist.
MultibiometricTemplateGenerator::~MultibiometricTemplateGenerator() {
  destroyTasks();
  fingerprintLocatorsM.clear();
  fingerprintTemplateGeneratorsM.clear();
  faceTemplateGeneratorPtrM.reset();
  eyeLocatorPtrM.reset();
  irisLocatorPtrM.reset();
  irisTemplateGeneratorPtrM.reset();
}

// Each setting is checked before the typed init is called, so a bad id, mode or empty algorithm
// list leaves the existing backends untouched.
void MultibiometricTemplateGenerator::init(const char* idA) {
  if (idA == nullptr) kqxcp::throwError("Empty id given", revisionC);
  const std::string file =
      kqutl::CorvanaInformation::anchoredPath(
      kqutl::CorvanaInformation::getStringFromConfigFile("TEMPLATE_GENERATION", "TemplateGenerationXml"));
  const Section section = readSection(file, idA);
  if (!section.found)
    kqxcp::throwError(std::string("Unknown template creation section '") + idA + "': " + file + " has the sections " +
                          section.ids + ".",
                      revisionC);
  const TemplateCreationMode mode = modeOfText(section.mode);
  if (section.algorithms.empty())
    kqxcp::throwError(std::string("No algorithms specified in section id : ") + idA, revisionC);
  const wtidy::Modality modality = wtidy::Types::text2Modality(section.modality.c_str());
  std::vector<wtidy::Algorithm> algorithms;
  for (const std::string& text : section.algorithms) algorithms.push_back(wtidy::Types::text2Algorithm(text.c_str()));
  // Set-up from the file always means one thread and a face parameter of 0; other values need the
  // typed init.
  init(modality, mode, algorithms.data(), static_cast<unsigned>(algorithms.size()), 1, 0.0f);
}

void MultibiometricTemplateGenerator::init(wtidy::Modality modalityA, TemplateCreationMode modeA,
                                           const wtidy::Algorithm* algorithmsA, unsigned countA,
                                           unsigned numberOfThreadsA, float faceParameterA) {
  try {
    initModality(modalityA, modeA, algorithmsA, countA, numberOfThreadsA, faceParameterA);
  } catch (...) {
    // Takes no exception as argument and works on the one being handled, so the call has to stay
    // inside the catch block.
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "exception caught");
  }
}

void MultibiometricTemplateGenerator::initModality(wtidy::Modality modalityA, TemplateCreationMode modeA,
                                                   const wtidy::Algorithm* algorithmsA, unsigned countA,
                                                   unsigned numberOfThreadsA, float faceParameterA) {
  // Tested before any member changes, so a refused thread count leaves the previous set-up
  // working.
  if (numberOfThreadsA != 1 && modalityA != wtidy::fingerprint)
    kqxcp::throwError("unsupported numberOfThreads: " + std::to_string(numberOfThreadsA) +
                          ". Multiple threads supported for only fingerprint.",
                      revisionC);
  numberOfThreadsM = numberOfThreadsA;
  switch (modalityA) {
    case wtidy::face:
      // A generator or locator whose set-up failed is not kept.
      faceTemplateGeneratorPtrM.reset();
      {
        // The generator is initialised in a local pointer and moved into the member afterwards. If
        // init throws, the member stays empty and later calls report a missing generator.
        std::unique_ptr<FaceGeneratorBackend> generator = backendsM->newFaceGenerator();
        generator->init(engineIdM, modeA, algorithmsA, countA, faceParameterA);
        faceTemplateGeneratorPtrM = std::move(generator);
      }
      eyeLocatorPtrM.reset();
      {
        std::unique_ptr<EyeLocatorBackend> locator = backendsM->newEyeLocator();
        locator->init(engineIdM, modeA);
        eyeLocatorPtrM = std::move(locator);
      }
      break;
    case wtidy::fingerprint:
      fingerprintTemplateGeneratorsM.clear();
      for (unsigned i = 0; i < numberOfThreadsA; ++i) {
        std::unique_ptr<FingerprintGeneratorBackend> generator = backendsM->newFingerprintGenerator();
        // Each pooled object uses its own address as engine id, which keeps the ids in a pool
        // distinct; face and iris use the shared engineIdM instead.
        generator->init(reinterpret_cast<std::uintptr_t>(generator.get()), modeA, algorithmsA, countA);
        fingerprintTemplateGeneratorsM.push_back(std::move(generator));
      }
      // The locator pool gets the same size as the generator pool, so there is one pair per
      // thread. The one-sample path uses only the first of each.
      fingerprintLocatorsM.clear();
      for (unsigned i = 0; i < numberOfThreadsA; ++i) {
        std::unique_ptr<FingerprintLocatorBackend> locator = backendsM->newFingerprintLocator();
        locator->init(reinterpret_cast<std::uintptr_t>(locator.get()), modeA);
        fingerprintLocatorsM.push_back(std::move(locator));
      }
      break;
    case wtidy::iris:
      // Frees the former generator before the new one is made, so the two never exist side by
      // side.
      irisTemplateGeneratorPtrM.reset();
      irisTemplateGeneratorPtrM = backendsM->newIrisGenerator();
      irisTemplateGeneratorPtrM->init(engineIdM, modeA, algorithmsA, countA);
      irisLocatorPtrM.reset();
      irisLocatorPtrM = backendsM->newIrisLocator();
      irisLocatorPtrM->init();
      break;
    default:
      kqxcp::throwError("unsupported modality: " + wtidy::Types::modality2Text(modalityA), revisionC);
  }
  // Reached only when the whole set-up succeeded; after a throw the old mode remains, whereas the
  // thread count has already changed.
  templateCreationModeM = modeA;
}

// Needs a completed face set-up and throws otherwise, so it never returns for a creator without an
// eye locator. A later face set-up replaces the backend, so the pointer should be fetched again
// after it.
EyeLocator* MultibiometricTemplateGenerator::getEyeLocatorPtr() {
  if (!eyeLocatorPtrM) kqxcp::throwError("inner eyeLocatorPtrM is NULL", revisionC);
  return eyeLocatorPtrM->eyeLocator();
}

}  // namespace wtcva
