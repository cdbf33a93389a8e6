// The face template generator's set-up: configuration, algorithm map,
// command engine and template engines, the script's external parameters.
#include "framework/TemplateGenerator.h"

#include "../FrameworkError.h"
#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "FaceHGM/FaceHGM.h"
#include "FaceTemplateAlgorithms.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "core/StringUtils.h"
#include "framework/Simmatwhitening.h"
#include "framework/StageMatchEngine_Base.h"
#include "recognition/LFAEngine.h"
#include "recognition/VFAEngine.h"
#include "sta/STAEngine.h"

#include <iostream>
#include <sstream>

namespace wtcva {

namespace {

constexpr const char* revisionC = "$Revision: 1.0 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* tgInitFunctionC = "wtcva::TemplateGenerator::init";
constexpr const char* tgBlockC = "TEMPLATE_GENERATION";
constexpr const char* tgMultipassBlockC = "TEMPLATE_MATCHING_MULTIPASS";
constexpr unsigned tgNotInitializedCodeC = 11001;
constexpr float tgFaceParameterScaleC = 6.352375f;

using Info = kqutl::CorvanaInformation;
using namespace wtidy;

void tgLogLine(const std::string& textA) {
  if (Info::debugLevelS >= 3) kqntc::debug << textA << kqntc::notify;
}

const char* tgScriptKeyOf(int modeA) {
  switch (modeA) {
    case TemplateCreationModeAccurateC:
      return "XmlFile";
    case TemplateCreationModeFastC:
      return "XmlFile_fast";
    case TemplateCreationModeAdaptationC:
      kqxcp::throwError(
          "TemplateGeneratorMode \"Adaptation\" not supported any longer. Select the algorithms \"HgmRaw\" "
          "or \"FastHgmRaw\" instead.",
          revisionC, kqxcp::knownAs(tgInitFunctionC));
    case TemplateCreationModeAlignedFaceImageC:
      return "XmlFile_3dIlm";
    default:
      kqxcp::throwError("unknown TemplateGeneratorMode: " + std::to_string(modeA), revisionC,
                        kqxcp::knownAs(tgInitFunctionC));
  }
}

AlgorithmMap configuredAlgorithms() {
  AlgorithmMap map;
  for (const std::string& text : kqutl::separateString(Info::getStringFromConfigFile(tgBlockC, "defaultFaceAlgorithms"), ","))
    map[Types::text2Algorithm(text.c_str())] = TemplateCreationTypeGalleryAndProbe;
  return map;
}

// The shape scale factor as the script reads it: single precision, six
// significant digits.
std::string shapeScaleText(float faceParameterA) {
  // The stream's default format writes at most six significant digits and drops trailing zeros. A
  // face parameter of 4 gives 4 * 6.352375 = 25.4095 and the text "25.4095"; 8 gives "50.819".
  const float value = faceParameterA * tgFaceParameterScaleC;
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string faceDataFolder() { return Info::corvanaConfigDir() + "/Face/HGMPyr/"; }

// The pyramid engine over the configuration's HGMPyr data; its data files
// are trained data the station may lack, and the engine reports them as a
// plain text, kept here in the failure.
std::unique_ptr<RD::FaceHGM> pyramidEngine(const std::string& selectorDirA, const std::string& ldaFileA,
                                           const std::string& selectorRejectA, bool useLdaA,
                                           const std::string& dataTypeA) {
  // Only a thrown plain text is translated here; an exception of another type passes through
  // unchanged. The text is copied into the new message while the handler still runs.
  try {
    return std::make_unique<RD::FaceHGM>(faceDataFolder(), selectorDirA, ldaFileA, selectorRejectA, useLdaA,
                                         dataTypeA);
  } catch (const char* text) {
    kqxcp::throwError("hgm pyramid data not available in " + faceDataFolder() + ": " + text, revisionC,
                      kqxcp::knownAs(tgInitFunctionC));
  }
}

// A key of the hgm pyramid data: the data is trained data the station may
// lack, and a configuration that does not name it means it is not there.
template <class Read>
auto pyramidKey(Read readA) {
  try {
    return readA();
  } catch (const kqxcp::Exception& caught) {
    // The message may be a null pointer, and appending that to a std::string is undefined, hence
    // the empty text in its place.
    kqxcp::throwError(
        "hgm pyramid data not available in " + faceDataFolder() +
            ": the configuration does not name it: " + (caught.getMessage() != nullptr ? caught.getMessage() : ""),
        revisionC, kqxcp::knownAs(tgInitFunctionC));
  }
}

bool pyramidFlag(const char* keyA) {
  return pyramidKey([keyA] { return Info::getBoolFromConfigFile(tgMultipassBlockC, keyA); });
}

std::string pyramidText(const char* keyA) {
  return pyramidKey([keyA] { return Info::getStringFromConfigFile(tgMultipassBlockC, keyA); });
}

}  // namespace

const char* const TemplateGenerator::textureImageIdS = "inputTextureImage";
const char* const TemplateGenerator::shapeImageIdS = "inputShapeImage";

TemplateGenerator::TemplateGenerator() = default;

// A destructor is noexcept by default, so an exception escaping from the release would end the
// program through std::terminate; it is swallowed instead.
TemplateGenerator::~TemplateGenerator() {
  try {
    releaseEngines();
  } catch (...) {
  }
}

// commandDataPtrM is a plain pointer obtained from the command parser, so it is cleared before the
// parser goes; from then on registry() throws instead of handing out a stale pointer. Resetting an
// empty pointer does nothing, which lets init call this on a first set-up too.
void TemplateGenerator::releaseEngines() {
  commandDataPtrM = nullptr;
  commandParserPtrM.reset();
  lfaEnginePtrM.reset();
  lfaLowResEnginePtrM.reset();
  lfaIlmEnginePtrM.reset();
  staEnginePtrM.reset();
  vfaEnginePtrM.reset();
  vfa2EnginePtrM.reset();
  vfa3EnginePtrM.reset();
  hgmPyrBitEnginePtrM.reset();
  hgmPyrEnginePtrM.reset();
  // Built with plain pointers to the engines in smwStageEnginesM, so it is destroyed before they
  // are.
  simmatwhiteningPtrM.reset();
  smwStageEnginesM.clear();
}

std::string TemplateGenerator::parameterName(FaceTemplateCreationParameter parameterA) {
  static const char* const names[] = {"AFIG_dstImageWidth",    "AFIG_dstImageHeight", "AFIG_distanceAccuracy",
                                      "AFIG_zAccuracy",        "AFIG_inpaintingRadius", "AFIG_dilationWidth",
                                      "AFIG_shapeScaleFactor", "AFIG_shapeXShift",    "AFIG_shapeYShift",
                                      "AFIG_poseAngles",       "AFIG_poseNames",      "AFIG_inpaintingMethod"};
  // Parameter values count from 1 and the table from 0: value 7 gives index 6 and
  // "AFIG_shapeScaleFactor". Values below 1 or above 12 give an empty name instead of a read
  // outside the table, so a longer table needs the limit raised with it.
  const int index = int(parameterA) - 1;
  return index >= 0 && index < 12 ? names[index] : "";
}

// Guards setParameter and getParameter, which work only once setUpCommandEngine has fetched the
// script's data. If the algorithms need no command engine the pointer stays null, and both throw
// even though init succeeded. functionA puts the caller's public name into the error.
kqcmd::CommandData& TemplateGenerator::registry(const char* functionA) const {
  if (commandDataPtrM == nullptr)
    kqxcp::throwCodedError("Object is not Initialized", revisionC, tgNotInitializedCodeC, kqxcp::knownAs(functionA));
  return *commandDataPtrM;
}

void TemplateGenerator::setParameter(FaceTemplateCreationParameter parameterA, const std::string& valueA) {
  kqcmd::CommandData& data = registry("wtcva::TemplateGenerator::setParameter");
  const std::string name = parameterName(parameterA);
  // The old entry is removed before the new one is added, so a second call replaces the value.
  data.destroyExternalParameter(name);
  data.addExternalParameter(name, valueA);
}

std::string TemplateGenerator::getParameter(FaceTemplateCreationParameter parameterA) const {
  return registry("wtcva::TemplateGenerator::getParameter").getExternalParameter(parameterName(parameterA));
}

// The flag true makes a section the script lacks an error; setUpHgmSections passes false where it
// wants to see the absence itself. Needs the parser made by setUpCommandEngine.
void TemplateGenerator::runSection(const char* nameA) { commandParserPtrM->executeTag(nameA, true); }

// Settles the mode, the script and the algorithm map first and only then replaces the engines.
// initializedM is set as the very last step, so a failure at any point leaves it false.
void TemplateGenerator::init(const char* customInitKeyA, KQuint64 engineIdA, TemplateCreationMode modeA,
                             const Algorithm* algorithmsA, unsigned countA, float faceParameterA) {
  initializedM = false;
  try {
    Info::setCustomInitKey(customInitKeyA, nullptr);
    const int mode = int(modeA);
    const char* scriptKey = tgScriptKeyOf(mode);
    if (mode == TemplateCreationModeAlignedFaceImageC) sireIlmImageCreationM = true;
    const std::string script = Info::getStdStringFromConfigFile(tgBlockC, scriptKey);
    lfaUsesIlmEyeposM = Info::getBoolFromConfigFile(tgBlockC, "lfaUsesIlmEyepos");

    // A given list wins in each mode, aligned face image included. A null pointer or a count of 0
    // falls back to the configured defaults, except in aligned face image mode, where the map is
    // emptied so that no algorithm of an earlier call stays enabled.
    if (algorithmsA != nullptr && countA != 0) {
      if (Info::debugLevelS >= 1)
        kqntc::debug << "\nTemplateGeneration: Initializing user defined Algorithms.\n" << kqntc::notify;
      algorithmMapM = Types::algorithmVector2Map(algorithmsA, countA, TemplateCreationTypeGalleryAndProbe);
    } else if (mode != TemplateCreationModeAlignedFaceImageC) {
      if (Info::debugLevelS >= 1)
        kqntc::debug << "\nTemplateGeneration: Initializing default face Algorithms.\n" << kqntc::notify;
      algorithmMapM = configuredAlgorithms();
    } else {
      algorithmMapM.clear();
    }
    // Engines of an earlier set-up are released before new ones are made.
    releaseEngines();
    // Aligned face image mode may come with an empty map and is let through all the same. In the
    // other modes an empty map makes no engine, and init still completes.
    if (!algorithmMapM.empty() || mode == TemplateCreationModeAlignedFaceImageC)
      setUpEngines(engineIdA, script, faceParameterA);
    tgLogLine("TemplateGenerator initializing done.");
    initializedM = true;
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "Failed to initialize Template Generation.", 12000);
  }
}

// The command engine comes first because the later steps run sections of its script through
// runSection. Which steps do any work depends on algorithmMapM, so the map must be final before
// this call.
void TemplateGenerator::setUpEngines(KQuint64 engineIdA, const std::string& scriptA, float faceParameterA) {
  if (faceAlgorithms::needsCommandEngine(algorithmMapM, lfaUsesIlmEyeposM, sireIlmImageCreationM))
    setUpCommandEngine(engineIdA, scriptA, faceParameterA);
  if (algorithmMapContains(algorithmMapM, hgmPyrBitSmwSb)) setUpSimmatwhitening();
  setUpHgmSections();
  setUpPyramidEngines();
  setUpSubspaceEngines();
}

// The command engine over the script, with its ILM start-up section.
void TemplateGenerator::setUpCommandEngine(KQuint64 engineIdA, const std::string& scriptA, float faceParameterA) {
  commandParserPtrM = std::make_unique<kqcmd::CommandParser>(engineIdA);
  commandParserPtrM->parseXmlFile(scriptA);
  commandDataPtrM = commandParserPtrM->getData();
  // The parameter must be in place before the ILM start-up section runs, and setParameter needs
  // commandDataPtrM, so this stands between the two. Zero or a negative value sets nothing.
  if (faceParameterA > 0.0f) setParameter(shapeScaleFactorC, shapeScaleText(faceParameterA));
  runSection("startUpIlm");
  tgLogLine("HGM and ILM based algorithms initialized");
}

void TemplateGenerator::setUpSimmatwhitening() {
  const int partitionSize = Info::getIntFromConfigFile(tgBlockC, "smwPartitionSize");
  const int innerSize = Info::getIntFromConfigFile(tgBlockC, "smwInnerSize");
  const std::string references = Info::getStdStringFromConfigFile(tgBlockC, "smwReferenceListFilename");
  const int referenceCount = Info::getIntFromConfigFile(tgBlockC, "smwNumberOfReferenceTemplates");
  smwStageEnginesM.clear();
  smwStageEnginesM.push_back(StageMatchEngine_Base::createStageEngine(face, faceFrontal, hgmPyrBit));
  SmwEngineList engines;
  // smwStageEnginesM owns the stage engines while this list carries plain pointers to them, so the
  // stage engines have to stay alive as long as simmatwhiteningPtrM.
  for (const auto& engine : smwStageEnginesM) engines.push_back(engine.get());
  simmatwhiteningPtrM = std::make_unique<Simmatwhitening>(unsigned(partitionSize), unsigned(innerSize), references,
                                                           unsigned(referenceCount), hgmPyrBit, engines);
  tgLogLine("HGM PYR SMW SB initialized");
}

// The script sections of the hgm feature extraction and projection selectors.
void TemplateGenerator::setUpHgmSections() {
  const AlgorithmMap& map = algorithmMapM;
  const auto holds = [&map](Algorithm algorithmA) { return algorithmMapContains(map, algorithmA); };
  if (faceAlgorithms::holdsAny(map, faceAlgorithms::hgmFeatureExtractionC)) {
    runSection("startUpHgmFeatureExtraction");
    tgLogLine("startUpHgmFeatureExtraction initialized");
  }
  if (faceAlgorithms::holdsAny(map, {hgm, hgmByte, hgmFloat, vfa3})) {
    // The projection matrices are trained data the station may lack: the
    // other algorithms still work, and an hgm template fails naming the cause.
    // A script without the section still fails here.
    hgmPromatsMissingM.clear();
    // Starts as true so that an exception, which leaves it unassigned, is not mistaken for an
    // absent section and the section is not run a second time below.
    bool present = true;
    try {
      present = commandParserPtrM->executeTag("startUpHgmPromatSelector", false);
    } catch (const kqxcp::Exception& caught) {
      // The cause is kept as text and the set-up goes on; an empty text doubles as the sign that
      // the section succeeded.
      hgmPromatsMissingM = "hgm projection matrices not available: ";
      hgmPromatsMissingM += caught.getMessage() != nullptr ? caught.getMessage() : "";
      tgLogLine(hgmPromatsMissingM);
    }
    // Reached with false only when the script has no such section; running it again as a required
    // one raises the error.
    if (!present) runSection("startUpHgmPromatSelector");
    if (hgmPromatsMissingM.empty()) tgLogLine("startUpHgmPromatSelector initialized");
  }
  if (holds(fHgm)) {
    runSection("startUpFastHgmPromatSelector");
    tgLogLine("fastHgmC initialized");
  }
}

// The hgm pyramid engines and their feature extraction section.
void TemplateGenerator::setUpPyramidEngines() {
  const AlgorithmMap& map = algorithmMapM;
  const auto holds = [&map](Algorithm algorithmA) { return algorithmMapContains(map, algorithmA); };
  // The keys are read through the helpers so that an unnamed one fails with the pyramid message.
  // Only the two paths go through anchoredPath; the reject setting and the data type are passed on
  // as read.
  if (holds(hgmPyr)) {
    const bool useLda = pyramidFlag("hgmPyr_useLDA");
    const std::string dataType = pyramidText("hgmPyr_dataType");
    const std::string selectorDir = Info::anchoredPath(pyramidText("hgmPyr_selectorDir"));
    const std::string selectorReject = pyramidText("hgmPyr_selectorReject");
    const std::string ldaFile = Info::anchoredPath(pyramidText("hgmPyr_ldaMatrixFile"));
    hgmPyrEnginePtrM = pyramidEngine(selectorDir, ldaFile, selectorReject, useLda, dataType);
    tgLogLine("HgmPyr initialized");
  }
  if (faceAlgorithms::holdsAny(map, faceAlgorithms::pyramidFeatureC)) {
    runSection("startUpHgmPyrFeatureExtraction");
    tgLogLine("startUpHgmPyrFeatureExtraction initialized");
  }
  // A second engine over the same selector and LDA settings, except that its data type is fixed to
  // "bit" and LDA follows the algorithms: a map holding l1Zud switches it on whatever
  // hgmPyr_useLDA says, as that flag is not read here.
  if (faceAlgorithms::holdsAny(map, faceAlgorithms::pyramidAdaptedC)) {
    const std::string selectorDir = Info::anchoredPath(pyramidText("hgmPyr_selectorDir"));
    const std::string selectorReject = pyramidText("hgmPyr_selectorReject");
    const std::string ldaFile = Info::anchoredPath(pyramidText("hgmPyr_ldaMatrixFile"));
    const bool useLda = faceAlgorithms::holdsAny(map, {l3Zud, l1Zud, l2Zud});
    hgmPyrBitEnginePtrM = pyramidEngine(selectorDir, ldaFile, selectorReject, useLda, "bit");
    tgLogLine("hgm pyr adaptation engine initialized");
  }
}

// The cca selector section and the vfa, lfa and sta engines.
void TemplateGenerator::setUpSubspaceEngines() {
  // releaseEngines has emptied the engine pointers before this runs, so the engine of an algorithm
  // missing from the map stays null.
  const AlgorithmMap& map = algorithmMapM;
  const auto holds = [&map](Algorithm algorithmA) { return algorithmMapContains(map, algorithmA); };
  if (holds(cca)) {
    runSection("startUpCcaPromatSelector");
    tgLogLine("startUpCcaPromatSelector initialized");
  }
  // One engine class serves vfa, vfa2 and vfa3; the algorithm passed in tells the instances apart,
  // and each has its own pointer, so several can be enabled together.
  if (holds(vfa)) {
    tgLogLine("Start initializing VFA...");
    vfaEnginePtrM = std::make_unique<kqegm::VFAEngine>(vfa);
    tgLogLine("VFA initialized");
  }
  if (holds(vfa2)) {
    vfa2EnginePtrM = std::make_unique<kqegm::VFAEngine>(vfa2);
    tgLogLine("VFA2 initialized");
  }
  if (holds(vfa3)) {
    vfa3EnginePtrM = std::make_unique<kqegm::VFAEngine>(vfa3);
    tgLogLine("VFA3 initialized");
  }
  if (holds(lfa)) {
    tgLogLine("Start initializing LFA...");
    lfaEnginePtrM = std::make_unique<kqegm::LFAEngine>(lfa);
    tgLogLine("LFA initialized");
  }
  if (holds(lfaLowRes)) {
    lfaLowResEnginePtrM = std::make_unique<kqegm::LFAEngine>(lfaLowRes);
    tgLogLine("LFA low res initialized");
  }
  if (holds(lfaIlmSb)) {
    lfaIlmEnginePtrM = std::make_unique<kqegm::LFAEngine>(lfaIlmSb);
    tgLogLine("LFA Ilm initialized");
  }
  if (holds(sta)) {
    staEnginePtrM = std::make_unique<kqegm::STAEngine>();
    tgLogLine("STA initialized");
  }
}

}  // namespace wtcva
