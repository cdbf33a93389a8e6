/*
 * Turns a fingerprint sample, held in a descriptor, into template blocks for the algorithms rpb,
 * rqf, rqm, rpv and rqv, and puts them into an id record. init has to run first: it fixes the
 * algorithm map, reads the settings and prepares the finger engine. createTemplate then makes a
 * set of blocks in one pass, while createTemplateEx makes one algorithm per call and takes earlier
 * results from dependency records. Both pass a Call object from step to step, and the steps also
 * write angle, classification and quality back to the descriptor, so their order matters. Finished
 * blocks wait in the Call until the end. Stored templates can also be converted to a standard
 * format or exported in the 8.5.3 layout.
 */
#include "framework/FingerprintTemplateGenerator.h"

#include "framework/FingerprintDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateMetaDataFinger.h"

#include "FrameworkError.h"

#include "CvaFinger/CldFinger.h"
#include "CvaImage/Image.h"
#include "core/CorvanaInformation.h"
#include "core/IniFile.h"
#include "core/Notification.h"
#include "core/PerfCount.h"
#include "core/StringUtils.h"

#include <cmath>
#include <iostream>
#include <source_location>
#include <sstream>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using kqutl::CorvanaInformation;
using wtcva::FingerprintDescriptor;
using wtidy::TemplateBlockImp;

// Section of the configuration file from which init and readRqMSettings read their values.
constexpr const char* blockC = "FINGERPRINT_TEMPLATE_GENERATION";
constexpr const char* initC = "wtcva::FingerprintTemplateGenerator::init";
constexpr const char* createC = "wtcva::FingerprintTemplateGenerator::createTemplate";
constexpr const char* createExC = "wtcva::FingerprintTemplateGenerator::createTemplateEx";
constexpr const char* convertC = "wtcva::FingerprintTemplateGenerator::convertTemplate";
constexpr const char* exportC = "wtcva::FingerprintTemplateGenerator::exportToVersion";
// Lead text shared by createTemplate and createTemplateEx; the function name passed beside it
// tells the two apart.
constexpr const char* createWrapC = "TemplateGenerator::createFingerTemplate: ";
// Given to exceptions caught in init that are not framework exceptions; framework exceptions keep
// their own code.
constexpr unsigned otherInitFailureC = 12000;
// The bit pattern of -1 in an unsigned error code.
constexpr unsigned minusOneC = 0xFFFFFFFFu;

const char* versionText(bool withA) { return withA ? CorvanaInformation::corvanaVersionS : nullptr; }

// The default argument is evaluated where raise is called, so whereA holds the caller's position.
// It is handed on explicitly because a default taken further down would name this helper instead.
[[noreturn]] void raise(const std::string& messageA, const char* functionA, bool versionA, unsigned codeA,
                        std::source_location whereA = std::source_location::current()) {
  kqxcp::throwCodedError(messageA, versionText(versionA), codeA, kqxcp::knownAs(functionA), whereA);
}

// To be called in a catch block: the lead text and what was caught, the
// caught code kept for framework exceptions, otherCodeA for the rest.
[[noreturn]] void raiseWrapped(const std::string& leadA, const char* functionA, bool versionA, unsigned otherCodeA,
                               std::source_location whereA = std::source_location::current()) {
  wtidy::detail::rethrowCaughtWithLineBreak(versionText(versionA), leadA, otherCodeA, kqxcp::knownAs(functionA),
                                            whereA);
}

// The rqm keys: one row per finger and impression (roll, then slap).
struct RqMKeyRow {
  const char* sizeFactorKey;
  const char* extractorVersionKey;
  // The right-hand finger of the row. readRqMSettings reaches the left-hand one by adding
  // leftOffsetC, so both hands share a setting.
  wtidy::Instance right;
  bool roll;
};

const RqMKeyRow rqmKeysC[] = {
    {"RqmThumbRollTemplateSizeFactor", "RqmThumbRollTemplateExtractorVersion", wtidy::fingerRightThumb, true},
    {"RqmIndexRollTemplateSizeFactor", "RqmIndexRollTemplateExtractorVersion", wtidy::fingerRightIndex, true},
    {"RqmMiddleRollTemplateSizeFactor", "RqmMiddleRollTemplateExtractorVersion", wtidy::fingerRightMiddle, true},
    {"RqmRingRollTemplateSizeFactor", "RqmRingRollTemplateExtractorVersion", wtidy::fingerRightRing, true},
    {"RqmLittleRollTemplateSizeFactor", "RqmLittleRollTemplateExtractorVersion", wtidy::fingerRightLittle, true},
    {"RqmThumbSlapTemplateSizeFactor", "RqmThumbSlapTemplateExtractorVersion", wtidy::fingerRightThumb, false},
    {"RqmIndexSlapTemplateSizeFactor", "RqmIndexSlapTemplateExtractorVersion", wtidy::fingerRightIndex, false},
    {"RqmMiddleSlapTemplateSizeFactor", "RqmMiddleSlapTemplateExtractorVersion", wtidy::fingerRightMiddle, false},
    {"RqmRingSlapTemplateSizeFactor", "RqmRingSlapTemplateExtractorVersion", wtidy::fingerRightRing, false},
    {"RqmLittleSlapTemplateSizeFactor", "RqmLittleSlapTemplateExtractorVersion", wtidy::fingerRightLittle, false},
};

// One offset serves all five fingers, which holds as long as the left-hand instances are numbered
// in the same order as the right-hand ones.
constexpr int leftOffsetC = wtidy::fingerLeftThumb - wtidy::fingerRightThumb;

// Whether the rpv run's angle replaces a sample angle of this confidence.
bool replacesAngle(KQuint32 angleSourceA, int confidenceA) {
  // Source 0 keeps the sample's angle. Source 1 fills in an angle of confidence 0, and higher
  // sources also replace one of confidence 2. Confidence 1 is never replaced, and it is the value
  // makeRpv writes, so an angle taken from an rpv run stays when a later run follows.
  if (angleSourceA == 0) return false;
  if (angleSourceA == 1) return confidenceA == 0;
  return confidenceA == 0 || confidenceA == 2;
}

// Classification letter and confidence x 100, truncated (low 8 bits).
std::vector<unsigned char> twoByteRpb(unsigned char letterA, float confidenceA) {
  // A confidence of 0.5 becomes 50. Values above 2.55 wrap in the low byte: 3.0 gives 300, which
  // is stored as 44.
  const float scaled = confidenceA * 100.0f;
  // Converting a float outside the int range is undefined in C++. The limit is the largest float
  // below 2 to the power 31, and NaN or infinity fails the first test; such values are stored as
  // 0.
  const bool representable = std::isfinite(scaled) && std::fabs(scaled) < 2147483520.0f;
  const int truncated = representable ? static_cast<int>(scaled) : 0;
  return {letterA, static_cast<unsigned char>(truncated & 0xFF)};
}

// The raw pointer goes straight into a unique_ptr, so the block is freed if a later step throws
// before it is handed on.
std::unique_ptr<TemplateBlockImp> newBlock(wtidy::Algorithm algorithmA) {
  return std::unique_ptr<TemplateBlockImp>(TemplateBlockImp::createTemplateBlock(algorithmA));
}

// Puts the data in the gallery part, leaves the probe part empty and passes true as the last
// argument. Readers of rqm blocks, such as addRqfFromDependency and convertTemplate, therefore
// look at the gallery data. rqfBlock passes false, since its two forms can differ.
std::unique_ptr<TemplateBlockImp> gallerySymmetricBlock(wtidy::Algorithm algorithmA, const unsigned char* dataA,
                                                        unsigned sizeA) {
  std::unique_ptr<TemplateBlockImp> block = newBlock(algorithmA);
  block->setData(nullptr, 0, dataA, sizeA, true);
  return block;
}

// An rqf block: the probe form as probe part, the gallery form as gallery
// part; a form not made leaves its part empty.
std::unique_ptr<TemplateBlockImp> rqfBlock(const wtfpt::FingerprintTemplate& probeFormA,
                                           const wtfpt::FingerprintTemplate& galleryFormA) {
  std::unique_ptr<TemplateBlockImp> block = newBlock(wtidy::rqf);
  block->setData(probeFormA.empty() ? nullptr : probeFormA.featurePtr(), probeFormA.empty() ? 0 : probeFormA.featureSize(),
                 galleryFormA.empty() ? nullptr : galleryFormA.featurePtr(),
                 galleryFormA.empty() ? 0 : galleryFormA.featureSize(), false);
  return block;
}

// Data source without a working image, by kind of standard data.
KQint32 dataSourceOf(const wtcva::AuxData* standardA) {
  // Kinds 3, 4, 5 and 6 give 4, 1, 2 and 3. This numbering is not the one templateTypeOf uses,
  // where kind 3 gives 0, so the two mappings cannot be merged.
  if (standardA == nullptr) return 0;
  switch (static_cast<KQint32>(standardA->dataType())) {
    case 3: return 4;
    case 4: return 1;
    case 5: return 2;
    case 6: return 3;
    default: return 0;
  }
}

wtidy::FingerTemplateType templateTypeOf(const wtcva::AuxData& standardA, const char* functionA) {
  const KQint32 kind = standardA.dataType();
  // The range is checked before the cast because the template type is found by plain subtraction:
  // kind 5 gives the enumerator with value 2. The mapping depends on the order of
  // FingerTemplateType.
  if (kind < 3 || kind > 6) {
    raise("Standard template of unsupported kind " + std::to_string(kind) + ".", functionA, false, minusOneC);
  }
  return static_cast<wtidy::FingerTemplateType>(kind - 3);
}

float rqmQualityOf(KQuint32 qualityA) {
  // The metadata holds a tenth of the descriptor's quality, so 73 becomes 7.3, and the marker for
  // an unmeasured quality becomes 0 instead of a huge number. makeRqM applies the same scale when
  // it updates the value.
  return qualityA == FingerprintDescriptor::notMeasuredC ? 0.0f : static_cast<float>(qualityA) / 10.0f;
}

void reportMetaData(const wtidy::TemplateMetaDataFinger& metaDataA, const char* whenA) {
  // The casts to int make small integer types print as numbers, where a character type would be
  // written to the stream as a character.
  kqntc::debug << "FingerprintTemplateGenerator::createTemplate metadata : \n" << whenA
               << "impression type           " << wtidy::Types::fingerImpressionType2Text(metaDataA.impressionType())
               << "\n"
               << "max minutia count         " << metaDataA.maxMinutiaCount() << "\n"
               << "rotation angle            " << metaDataA.rotationAngle() << "\n"
               << "rotation aggle confidence " << static_cast<int>(metaDataA.rotationAngleConfidence()) << "\n"
               << "rotation tolerance        " << static_cast<int>(metaDataA.rotationTolerance()) << "\n"
               << "data source               " << metaDataA.dataSource() << "\n"
               << "image width               " << metaDataA.imageWidth() << "\n"
               << "image height              " << metaDataA.imageHeight() << "\n"
               << "quality                   " << metaDataA.quality() << "\n"
               << kqntc::notify;
}

// The sample's rqm block from the first dependency record that has one.
const TemplateBlockImp* dependencyRqM(const std::vector<wtidy::IdRecordImp*>& recordsA,
                                      const wtidy::TemplateKey& keyA) {
  // The order of the records decides when several hold the block. Null records are skipped, and
  // the result is null when none has one. The block still belongs to its record, so the pointer
  // must not be used after that record is gone.
  for (const wtidy::IdRecordImp* record : recordsA) {
    if (record == nullptr) continue;
    const TemplateBlockImp* block = record->getTemplateBlock(keyA, wtidy::rqm, false);
    if (block != nullptr) return block;
  }
  return nullptr;
}

// A rewritten copy of finger metadata in the 8.5.3 layout.
std::vector<unsigned char> metaData_8_5_3(const unsigned char* dataA, unsigned sizeA) {
  // The bytes are parsed into a metadata object and written out again, so the older layout is
  // produced from the values and not by cutting the newer bytes.
  wtidy::TemplateMetaDataFinger metaData;
  metaData.setData(dataA, sizeA);
  unsigned char* bytes = nullptr;
  unsigned size = 0;
  metaData.createData_8_5_3(bytes, size);
  // createData_8_5_3 hands back an array that has to be freed here. The unique_ptr takes it before
  // the vector allocates, so it is released even if the copy throws.
  std::unique_ptr<unsigned char[]> owned(bytes);
  return std::vector<unsigned char>(bytes, bytes + size);
}

// An image without ridges (an iris or face photo, a blank page) still yields
// a few minutiae; the engine's ridge quality tells it from a print. Prints
// of the shared samples rate 51 to 100, iris images 0 and 4, latents from 8,
// so latents are left to their own checks.
void requireRidges(unsigned qualityA, wtidy::FingerImpressionType impressionA, const char* functionA) {
  constexpr unsigned leastRidgeQualityC = 10;
  // Latent types are recognised as one run of enumerators, so a new impression type placed between
  // these two would count as latent as well.
  const bool latent = impressionA >= wtidy::latentImpression && impressionA <= wtidy::latentLift;
  // The limit itself passes: quality 10 is accepted and 9 raises, unless the impression is latent.
  // obtainRqM calls this for templates extracted from an image, not for rqm data that came with
  // the sample.
  if (latent || qualityA >= leastRidgeQualityC) return;
  raise("No fingerprint was found in the image: the finger engine rates its ridges at quality " +
            std::to_string(qualityA) + " of 100, and a fingerprint rates at least " +
            std::to_string(leastRidgeQualityC) + ".",
        functionA, false, minusOneC);
}

}  // namespace

namespace wtcva {

// What one creation call works with: the descriptor, the copied sources,
// the metadata, the timer, the rqm template and the blocks made so far.
struct FingerprintTemplateGenerator::Call {
  // The descriptor is held by reference, and the image and standard data by borrowed pointers, so
  // a Call must not outlive its descriptor. The two sources are copied, which lets
  // dropImageSources clear them for one sample without touching the generator's settings.
  Call(FingerprintDescriptor& descriptorA, KQuint32 rpbSourceA, KQuint32 angleSourceA)
      : descriptor(descriptorA),
        image(descriptorA.workingImage()),
        standard(descriptorA.inputStandardAuxData()),
        rpbSource(rpbSourceA),
        angleSource(angleSourceA),
        timing(CorvanaInformation::debugLevelS >= 5) {
    // The debug level is read once per call, so the timer started here and the later stepDone
    // calls agree even if the level changes meanwhile.
    if (timing) {
      timer.restart();
      kqntc::debug << std::string(75, '-') << "\n" << kqntc::notify;
    }
  }

  // Both sources count as 0 for a sample without image or given as a
  // standard template.
  void dropImageSources() {
    // Source 0 steers the later steps away from engine runs that need the image: addRpbBlock uses
    // the descriptor's classification, makeRqM reads it from the rqm template, and replacesAngle
    // answers false. This has to happen before any step looks at the sources.
    if (image == nullptr || standard != nullptr) {
      rpbSource = 0;
      angleSource = 0;
    }
  }

  // Takes the descriptor's values as they are at the start. makeRpv and makeRqM later change the
  // descriptor and these metadata together, so the two stay in step. It has to run before the
  // first block with metadata is added, as addBlock uses the bytes made here.
  void makeMetaData() {
    metaData.setImpressionType(descriptor.impressionType());
    metaData.setRotationAngle(descriptor.rotationAngle());
    metaData.setRotationAngleConfidence(static_cast<KQuint8>(descriptor.rotationAngleConfidence()));
    metaData.setRotationTolerance(descriptor.rotationTolerance());
    // The minutia limit belongs to extraction from an image, so it is 0 for a sample without one.
    // The next line likewise names a data source other than 0 only when there is no image.
    metaData.setMaxMinutiaCount(image != nullptr ? descriptor.maxMinutiaCount() : 0);
    metaData.setDataSource(image != nullptr ? 0 : dataSourceOf(standard));
    metaData.setImageWidth(static_cast<KQuint16>(width()));
    metaData.setImageHeight(static_cast<KQuint16>(height()));
    metaData.setQuality(rqmQualityOf(descriptor.rqmQuality()));
    serialise();
  }

  // Refreshes metaBytes from metaData. Setting a value in metaData does not change the bytes by
  // itself, so a change has to be followed by this call before the next addBlock, or the block
  // would carry the old values.
  void serialise() {
    unsigned char* bytes = nullptr;
    unsigned size = 0;
    metaData.createData(bytes, size);
    // The array from createData is owned before assign can allocate, so it is freed if that
    // throws.
    std::unique_ptr<unsigned char[]> owned(bytes);
    metaBytes.assign(bytes, bytes + size);
  }

  // Takes ownership of the block and keeps it until handOver. The record is not touched before
  // then, so a step that raises halfway leaves no partial set of blocks in it.
  void addBlock(std::unique_ptr<TemplateBlockImp> blockA, bool withMetaDataA) {
    if (withMetaDataA) blockA->setMetaData(metaBytes.data(), static_cast<unsigned>(metaBytes.size()));
    blocks.push_back(std::move(blockA));
  }

  // The step's timing line while the debug level asks for it; the next
  // step is timed from here.
  void stepDone(const char* textA) {
    // A null text restarts the timer without printing. Steps that ran but produced no block use
    // this, so their time is not counted in the next line.
    if (!timing) return;
    if (textA != nullptr) kqntc::debug << textA << timer.elapsedSec() << " s.\n" << kqntc::notify;
    timer.restart();
  }

  // Without an image both sizes are 0. rqfFromFG5 starts from these values and lets the conversion
  // of a standard template replace them.
  unsigned width() const { return image != nullptr ? image->width() : 0; }
  unsigned height() const { return image != nullptr ? image->height() : 0; }

  // The blocks, handed to the record in one step.
  void handOver(wtidy::IdRecordImp& recordA) {
    std::vector<TemplateBlockImp*> raw;
    // Reserving first means push_back cannot reallocate, and so cannot throw, between release and
    // storing the pointer; a block released and then not stored would leak.
    raw.reserve(blocks.size());
    for (std::unique_ptr<TemplateBlockImp>& block : blocks) raw.push_back(block.release());
    blocks.clear();
    // From here on the raw pointers are no longer owned by the Call, whose own list has just been
    // emptied.
    addGeneratedTemplateBlock(recordA, raw, descriptor, nullptr, 0);
  }

  FingerprintDescriptor& descriptor;
  const wtimg::Image* image;
  const AuxData* standard;
  // Where the classification comes from: 0 the rqm template, 1 the engine's rpb run, 2 the rpv
  // run.
  KQuint32 rpbSource;
  // Read through replacesAngle: 0 keeps the sample's angle, other values let the rpv run supply
  // it.
  KQuint32 angleSource;
  bool timing;
  kqutl::PerfCount timer;
  wtidy::TemplateMetaDataFinger metaData;
  // Serialised form of metaData, attached to blocks added with metadata.
  std::vector<unsigned char> metaBytes;
  // Stays empty until obtainRqM has run; addRqfForms takes an empty template as the sign to work
  // from FG5 or standard data.
  wtfpt::FingerprintTemplate rqm;
  // The quality as the engine gives it, not the tenth that goes into the metadata.
  unsigned rqmQuality = 0;
  int rqmMinutiaCount = 0;
  // Set by obtainRqM as its last act, so makeRqM does not extract the same template twice.
  bool rqmObtained = false;
  std::vector<std::unique_ptr<TemplateBlockImp>> blocks;
};

FingerprintTemplateGenerator::FingerprintTemplateGenerator() {
  // Every pair of impression and finger gets a default, so a lookup finds an entry even where the
  // configuration says nothing. readRqMSettings overwrites the live and nonlive, plain and rolled
  // impressions; the others keep version 0 and size factor 17. Both loops rely on the enumerators
  // being consecutive.
  for (int impression = wtidy::livePlain; impression <= wtidy::swipe; ++impression) {
    for (int instance = wtidy::fingerRightThumb; instance <= wtidy::fingerLeftLittle; ++instance) {
      const RqMSettingKey key(static_cast<wtidy::FingerImpressionType>(impression),
                              static_cast<wtidy::Instance>(instance));
      rqmExtractorVersionsM[key] = 0;
      rqmSizeFactorsM[key] = 17;
    }
  }
}

FingerprintTemplateGenerator::FingerprintTemplateGenerator(const FingerprintTemplateGenerator& otherA)
    : TemplateGenerator_Base(otherA),
      rpbSourceTechnologyM(otherA.rpbSourceTechnologyM),
      rpvAngleSourceM(otherA.rpvAngleSourceM),
      rqfConversionParameterM(otherA.rqfConversionParameterM),
      rqmExtractorVersionsM(otherA.rqmExtractorVersionsM),
      rqmSizeFactorsM(otherA.rqmSizeFactorsM) {
  // The engine itself is not shared or copied. A new one is built and prepared from the settings
  // copied above, which therefore have to be in place first. If the other generator has no engine,
  // neither has the copy.
  if (otherA.fingerEnginePtrM) {
    fingerEnginePtrM = std::make_unique<wtfpt::CldFinger>(kqutl::IniFile());
    prepareEngine();
  }
}

FingerprintTemplateGenerator& FingerprintTemplateGenerator::operator=(const FingerprintTemplateGenerator& otherA) {
  if (this == &otherA) return *this;
  // The copy, with its new engine, is built before anything here changes, so a failure while
  // preparing that engine leaves this object as it was. The members are then taken over from the
  // copy.
  FingerprintTemplateGenerator copy(otherA);
  TemplateGenerator_Base::operator=(copy);
  rpbSourceTechnologyM = copy.rpbSourceTechnologyM;
  rpvAngleSourceM = copy.rpvAngleSourceM;
  rqfConversionParameterM = copy.rqfConversionParameterM;
  rqmExtractorVersionsM.swap(copy.rqmExtractorVersionsM);
  rqmSizeFactorsM.swap(copy.rqmSizeFactorsM);
  fingerEnginePtrM = std::move(copy.fingerEnginePtrM);
  return *this;
}

FingerprintTemplateGenerator::~FingerprintTemplateGenerator() = default;

wtfpt::CldFinger& FingerprintTemplateGenerator::engine(const char* functionA) const {
  // There is no engine until init has run with at least one algorithm. The methods here reach the
  // engine through this check once init is done, and functionA lets the error name the public
  // method that was called.
  if (!fingerEnginePtrM) raise("Finger engine is not initialized.", functionA, false, minusOneC);
  return *fingerEnginePtrM;
}

void FingerprintTemplateGenerator::readRqMSettings() {
  // A row fills four entries in both maps: two impressions for each of two hands. The thumb roll
  // row, for example, sets live and nonlive rolled for the right and the left thumb.
  for (const RqMKeyRow& row : rqmKeysC) {
    const KQuint32 sizeFactor =
        static_cast<KQuint32>(CorvanaInformation::getIntFromConfigFile(blockC, row.sizeFactorKey));
    const KQuint32 version =
        static_cast<KQuint32>(CorvanaInformation::getIntFromConfigFile(blockC, row.extractorVersionKey));
    const wtidy::FingerImpressionType live = row.roll ? wtidy::liveRolled : wtidy::livePlain;
    const wtidy::FingerImpressionType nonlive = row.roll ? wtidy::nonliveRolled : wtidy::nonlivePlain;
    for (wtidy::FingerImpressionType impression : {live, nonlive}) {
      // Both list elements have to be of one type for the loop to compile. Adding the offset
      // already gives an int, hence the cast on the first one.
      for (int instance : {static_cast<int>(row.right), row.right + leftOffsetC}) {
        const RqMSettingKey key(impression, static_cast<wtidy::Instance>(instance));
        rqmSizeFactorsM[key] = sizeFactor;
        rqmExtractorVersionsM[key] = version;
      }
    }
  }
}

// The parts of the engine that the algorithm map and the sources call for.
void FingerprintTemplateGenerator::prepareEngine() {
  const auto holds = [this](wtidy::Algorithm algorithmA) { return algorithmMapContains(algorithmMapM, algorithmA); };
  const bool rpb = holds(wtidy::rpb), rqf = holds(wtidy::rqf), rqm = holds(wtidy::rqm), rpv = holds(wtidy::rpv),
             rqv = holds(wtidy::rqv);
  // rqf and rqv are made from an rqm template, and with source 0 the rpb classification is read
  // from one. So the rqm part is needed even when no rqm block is asked for.
  if (rqm || rqf || rqv || (rpb && rpbSourceTechnologyM == 0)) {
    // The engine has its own map type, so the entries are copied over pair by pair.
    wtfpt::RqMSettingMap versions, sizeFactors;
    for (const auto& entry : rqmExtractorVersionsM) versions[{entry.first.first, entry.first.second}] = entry.second;
    for (const auto& entry : rqmSizeFactorsM) sizeFactors[{entry.first.first, entry.first.second}] = entry.second;
    fingerEnginePtrM->initRqm(versions, sizeFactors);
  }
  // With source 1 the rqm template receives the classification found by the engine's rpb run, so
  // that part is needed for rqm alone too.
  if (rpb || (rqm && rpbSourceTechnologyM == 1)) fingerEnginePtrM->initRpb();
  if (rqf) fingerEnginePtrM->initRqf();
  // Besides the rpv block, the rpv run supplies the angle that rqm, rqf and rqv may take over, and
  // the classification with source 2. It is prepared for those algorithms whatever the angle
  // source is.
  if (rpv || rqm || rqf || rqv || (rpb && rpbSourceTechnologyM == 2)) fingerEnginePtrM->initRpv();
  if (rqv) fingerEnginePtrM->initRqv();
}

void FingerprintTemplateGenerator::init(KQuint64, TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA,
                                        unsigned countA) {
  try {
    // The accurate mode is the one accepted. These raises happen inside the try block, so the
    // handler below puts its lead text before them and keeps their code 1.
    if (modeA == TemplateCreationModeFastC) raise("TemplateCreationModeFastC not supported.", initC, true, 1);
    if (modeA == TemplateCreationModeAdaptationC) {
      raise("TemplateCreationModeAdaptationC not supported.", initC, true, 1);
    }
    if (modeA != TemplateCreationModeAccurateC) {
      raise("unknown TemplateGeneratorMode: " + std::to_string(static_cast<int>(modeA)), initC, true, 1);
    }
    // A list from the caller wins over the configuration. The defaults are read when the list is
    // null or its count is 0, and in both cases the algorithms are registered for gallery and
    // probe.
    if (algorithmsA != nullptr && countA > 0) {
      algorithmMapM = wtidy::Types::algorithmVector2Map(algorithmsA, countA, TemplateCreationTypeGalleryAndProbe);
    } else {
      if (CorvanaInformation::debugLevelS > 0) {
        kqntc::debug << "\nTemplateGeneration: Initializing default finger Algorithms.\n" << kqntc::notify;
      }
      std::vector<std::string> pieces;
      const std::string text = CorvanaInformation::getStringFromConfigFile(blockC, "defaultFingerAlgorithms");
      if (!text.empty()) kqutl::separateString(text, ",", pieces);
      std::vector<wtidy::Algorithm> algorithms;
      for (const std::string& piece : pieces) algorithms.push_back(wtidy::Types::text2Algorithm(piece.c_str()));
      algorithmMapM = algorithms.empty() ? wtidy::AlgorithmMap()
                                         : wtidy::Types::algorithmVector2Map(
                                               algorithms.data(), static_cast<unsigned>(algorithms.size()),
                                               TemplateCreationTypeGalleryAndProbe);
    }
    // With no algorithms there is nothing to prepare, so init ends normally without building an
    // engine or reading the sources.
    if (algorithmMapM.empty()) return;
    // The old engine is destroyed before the new one is built, so the two never exist side by
    // side. If building fails, the generator is left without an engine and engine() raises.
    fingerEnginePtrM.reset();
    fingerEnginePtrM = std::make_unique<wtfpt::CldFinger>(kqutl::IniFile());
    rpbSourceTechnologyM =
        static_cast<KQuint32>(CorvanaInformation::getIntFromConfigFile(blockC, "RpbSourceTechnology"));
    rpvAngleSourceM = static_cast<KQuint32>(CorvanaInformation::getIntFromConfigFile(blockC, "RpvAngleSource"));
    const auto holds = [this](wtidy::Algorithm algorithmA) { return algorithmMapContains(algorithmMapM, algorithmA); };
    // The same condition decides in prepareEngine whether initRqm is called. The two have to
    // change together, and the settings must be read first because prepareEngine passes them to
    // the engine.
    if (holds(wtidy::rqm) || holds(wtidy::rqf) || holds(wtidy::rqv) ||
        (holds(wtidy::rpb) && rpbSourceTechnologyM == 0)) {
      readRqMSettings();
    }
    prepareEngine();
  } catch (...) {
    raiseWrapped("Failed to initialize Template Generation.", initC, true, otherInitFailureC);
  }
}

// Runs the engine's rpv on the image and spreads its findings: the angle if the angle source
// allows it, and the classification with source 2. blockA tells whether the template is also
// wanted as a block; without it the run serves the later steps alone. The image must be present,
// as it is dereferenced without a check.
void FingerprintTemplateGenerator::makeRpv(Call& callA, bool blockA, const char* functionA) {
  FingerprintDescriptor& descriptor = callA.descriptor;
  wtfpt::FingerprintTemplate rpv;
  int angle = 0;
  int letters[4] = {'U', 'U', 'U', 'U'};
  float confidences[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  engine(functionA).createRpvTemplate(*callA.image, callA.width(), callA.height(), descriptor.xResolution(),
                                      descriptor.yResolution(), descriptor.unitResolution(), descriptor.instance(),
                                      rpv, angle, letters, confidences);
  // The sample's own angle and confidence stay unless replacesAngle allows the change, so writing
  // them back below has no effect in that case.
  KQint16 newAngle = descriptor.rotationAngle();
  FingerPalmAngleConfidence newConfidence = descriptor.rotationAngleConfidence();
  if (replacesAngle(callA.angleSource, newConfidence)) {
    // Keeps the low 16 bits and reads them as a signed value: an angle of 65526 and one of -10
    // both end up as -10.
    newAngle = static_cast<KQint16>(angle & 0xFFFF);
    newConfidence = static_cast<FingerPalmAngleConfidence>(1);
  }
  descriptor.setRotationAngle(newAngle, newConfidence);
  if (callA.rpbSource == 2) {
    descriptor.setClassification(static_cast<KQuint8>(letters[0]));
    descriptor.setClassificationConfidence(confidences[0]);
  }
  callA.metaData.setRotationAngle(newAngle);
  callA.metaData.setRotationAngleConfidence(static_cast<KQuint8>(newConfidence));
  // The block added next carries metadata, so the bytes must already hold the new angle.
  callA.serialise();
  if (blockA) {
    callA.addBlock(gallerySymmetricBlock(wtidy::rpv, rpv.featurePtr(), rpv.featureSize()), true);
    callA.stepDone("RpV template creation took: ");
  } else {
    callA.stepDone(nullptr);
  }
}

// The engine's rpb run on the working image; its first two bytes become
// the sample's classification.
wtfpt::FingerprintTemplate FingerprintTemplateGenerator::rpbFromEngine(Call& callA, const char* functionA) {
  wtfpt::FingerprintTemplate rpb;
  FingerprintDescriptor& descriptor = callA.descriptor;
  engine(functionA).createRpbTemplate(*callA.image, callA.width(), callA.height(), descriptor.xResolution(),
                                      descriptor.yResolution(), descriptor.unitResolution(), rpb);
  // The two reads below need at least two bytes, so a shorter template is refused first.
  if (rpb.featureSize() < 2) raise("RpB template holds no classification.", functionA, false, minusOneC);
  descriptor.setClassification(rpb.featurePtr()[0]);
  // Undoes the scaling of twoByteRpb: a byte of 87 gives 0.87.
  descriptor.setClassificationConfidence(static_cast<float>(rpb.featurePtr()[1]) / 100.0f);
  return rpb;
}

// The rpb block: the engine's template with classification source 1, else
// the two-byte form of the sample's classification.
void FingerprintTemplateGenerator::addRpbBlock(Call& callA, const char* functionA) {
  // For sources other than 1 the descriptor must already hold the classification. In
  // createTemplate, makeRpv has set it for source 2 and makeRqM for source 0; in createTemplateEx
  // it is used as the caller left it.
  if (callA.rpbSource == 1) {
    const wtfpt::FingerprintTemplate made = rpbFromEngine(callA, functionA);
    callA.addBlock(gallerySymmetricBlock(wtidy::rpb, made.featurePtr(), made.featureSize()), false);
    return;
  }
  const std::vector<unsigned char> bytes =
      twoByteRpb(callA.descriptor.classification(), callA.descriptor.classificationConfidence());
  // rpb blocks are added without metadata, as are rqv blocks.
  callA.addBlock(gallerySymmetricBlock(wtidy::rpb, bytes.data(), 2), false);
}

// The rqm template, its quality and minutia count, from the sample's rqm
// data or else extracted from its image.
void FingerprintTemplateGenerator::obtainRqM(Call& callA, const char* functionA) {
  // Results go into the Call at the very end, after the checks, so rqmObtained is never true for a
  // template that could not be read.
  FingerprintDescriptor& descriptor = callA.descriptor;
  wtfpt::CldFinger& finger = engine(functionA);
  const AuxData* rqmData = descriptor.inputRqmAuxData();
  wtfpt::RqMQuality measured;
  unsigned quality = 0;
  callA.rqm = wtfpt::FingerprintTemplate();
  // Rqm data supplied with the sample is preferred to its image, and data of another type is
  // ignored in favour of extraction.
  if (rqmData != nullptr && rqmData->dataType() == 2) {
    callA.rqm.setFeatures(rqmData->dataPtr(), rqmData->dataSize(), false);
    // Reads quality and minutia count and, at the same time, shows whether the supplied bytes are
    // a readable template at all.
    if (!finger.getQualityFromRqMTemplate(callA.rqm.featurePtr(), callA.rqm.featureSize(), measured)) {
      raise("RqM template cannot be read.", functionA, false, minusOneC);
    }
    quality = static_cast<unsigned>(measured.quality) & 0xFFu;
    // A supplied template was made without this descriptor, so its angle details are written in
    // afterwards. The extraction below gets the same three values as arguments instead.
    finger.storeAngleInfoToRqM(callA.rqm, descriptor.rotationAngle(), descriptor.rotationAngleConfidence(),
                               descriptor.rotationTolerance());
  } else {
    // Extraction is the last way left, so a sample with neither rqm data nor an image ends here.
    if (callA.image == nullptr) {
      raise("RqM template cannot be created because image is not present.", functionA, false, minusOneC);
    }
    unsigned char extracted = 0;
    finger.extractFeatures(*callA.image, callA.rqm, extracted, descriptor.rotationAngle(),
                           descriptor.rotationAngleConfidence(), descriptor.rotationTolerance(),
                           descriptor.xResolution(), descriptor.yResolution(), descriptor.unitResolution(),
                           descriptor.instance(), descriptor.impressionType());
    quality = extracted;
    if (!finger.getQualityFromRqMTemplate(callA.rqm.featurePtr(), callA.rqm.featureSize(), measured)) {
      raise("RqM template cannot be read.", functionA, false, minusOneC);
    }
    // Whatever module extracted it, a template without minutiae matches nothing.
    if (measured.minutiaCount <= 0) {
      raise("No usable fingerprint: the image yields no minutiae.", functionA, false, minusOneC);
    }
    requireRidges(quality, descriptor.impressionType(), functionA);
  }
  callA.rqmQuality = quality;
  callA.rqmMinutiaCount = measured.minutiaCount;
  callA.rqmObtained = true;
}

// The rqm template (obtained now unless it was already); the classification
// between it and the descriptor; the descriptor's and the metadata's quality.
void FingerprintTemplateGenerator::makeRqM(Call& callA, const char* functionA) {
  // addRpbAndRqM may have obtained the template earlier, before the engine's rpb run; in other
  // cases it is made now.
  if (!callA.rqmObtained) obtainRqM(callA, functionA);
  FingerprintDescriptor& descriptor = callA.descriptor;
  wtfpt::CldFinger& finger = engine(functionA);
  const unsigned quality = callA.rqmQuality;
  // The classification flows in opposite directions. With source 0 the rqm template is the origin
  // and the descriptor receives it. Otherwise the descriptor's classification is written into the
  // template, so the rpb or rpv run that finds it must come earlier.
  if (callA.rpbSource == 0) {
    int count = 0;
    unsigned char letter = 'U';
    float confidence = 0.0f;
    finger.getRpbInfoFromRqMTemplate(callA.rqm.featurePtr(), callA.rqm.featureSize(), count, letter, confidence);
    // When the template lists no classification, the letter 'U' with confidence 0 is stored, so no
    // older value stays in the descriptor.
    descriptor.setClassification(count > 0 ? letter : static_cast<KQuint8>('U'));
    descriptor.setClassificationConfidence(count > 0 ? confidence : 0.0f);
  } else {
    finger.setRpbInfoInRqMTemplate(callA.rqm, static_cast<int>(callA.rpbSource), 1, descriptor.classification(),
                                   descriptor.classificationConfidence());
  }
  descriptor.setRqmQuality(quality);
  descriptor.setMinutiaCount(static_cast<KQuint32>(callA.rqmMinutiaCount));
  // The descriptor keeps the full quality and the metadata a tenth of it, 64 and 6.4 for example.
  // Serialising afterwards lets the rqm block and a later rqf block carry the new value.
  callA.metaData.setQuality(static_cast<float>(quality) / 10.0f);
  callA.serialise();
}

// The rqf template from the sample's FG5 template, or else from its
// standard template (whose image size then counts).
wtfpt::FingerprintTemplate FingerprintTemplateGenerator::rqfFromFG5(Call& callA, bool probeA,
                                                                    const char* functionA) {
  const FingerprintDescriptor& descriptor = callA.descriptor;
  int width = static_cast<int>(callA.width());
  int height = static_cast<int>(callA.height());
  wtfpt::FingerprintTemplate fg5;
  // An FG5 template in the descriptor comes first. The standard template is converted only when
  // that one is missing or empty.
  if (descriptor.getFG5Template() != nullptr) fg5 = *descriptor.getFG5Template();
  if (fg5.empty() && callA.standard != nullptr) {
    engine(functionA).convertStandardTemplateToFG5(callA.standard->dataPtr(), callA.standard->dataSize(),
                                                   templateTypeOf(*callA.standard, functionA), fg5, width, height);
  }
  if (fg5.empty()) {
    raise("RqF template cannot be created, because rqm, fg5 or any standard template is not present.",
          functionA, false, minusOneC);
  }
  wtfpt::FingerprintTemplate rqf;
  // Angle and tolerance are passed along from the descriptor here, while rqfFromRqM passes the
  // minutia limit and no angle.
  engine(functionA).convertFG5TemplateToRqF(fg5, rqf, probeA, width, height, descriptor.rotationAngle(),
                                            descriptor.rotationTolerance(), 0, rqfConversionParameterM);
  return rqf;
}

// Takes plain bytes so that it serves both the template made in this call and the block found in a
// dependency record.
wtfpt::FingerprintTemplate FingerprintTemplateGenerator::rqfFromRqM(Call& callA, const unsigned char* rqmA,
                                                                    unsigned rqmSizeA, bool probeA,
                                                                    const char* functionA) {
  wtfpt::FingerprintTemplate rqf;
  engine(functionA).convertRqMTemplateToRqF(rqmA, rqmSizeA, rqf, probeA, static_cast<int>(callA.width()),
                                            static_cast<int>(callA.height()), callA.descriptor.maxMinutiaCount(),
                                            rqfConversionParameterM);
  return rqf;
}

// The rqv template made from sourceA, at the descriptor's angle when it has one.
void FingerprintTemplateGenerator::addRqvBlock(Call& callA, const wtfpt::FingerprintTemplate& sourceA,
                                               const char* functionA) {
  const FingerprintDescriptor& descriptor = callA.descriptor;
  // An angle of confidence 0 is not relied on and counts as 0. The cast below turns a negative
  // angle into its 16-bit form, so -10 is passed as 65526.
  const int angle = descriptor.rotationAngleConfidence() > 0 ? descriptor.rotationAngle() : 0;
  wtfpt::FingerprintTemplate made;
  engine(functionA).createRqvTemplate(sourceA, callA.width(), callA.height(), static_cast<unsigned short>(angle), made);
  callA.addBlock(gallerySymmetricBlock(wtidy::rqv, made.featurePtr(), made.featureSize()), false);
  callA.stepDone("RqV template creation took: ");
}

// The rpb and rqm templates, in the order the rpb source asks for.
void FingerprintTemplateGenerator::addRpbAndRqM(Call& callA, bool rpbA, bool rqmA, bool makesRqMA) {
  // The rqm template first when the engine's rpb follows: a module may
  // then classify from that extraction instead of extracting again.
  if (makesRqMA && callA.rpbSource == 1 && (rpbA || rqmA)) obtainRqM(callA, createC);

  // With source 1 or 2 the classification does not depend on the rqm template, so the block can be
  // made now. With source 0 it has to wait until makeRqM has filled the descriptor.
  if (rpbA && callA.rpbSource != 0) {
    addRpbBlock(callA, createC);
    callA.stepDone("RpB template creation took: ");
  } else if (rqmA && callA.rpbSource == 1) {
    // No rpb block is wanted, but the run is still needed: it sets the descriptor's
    // classification, which makeRqM then writes into the rqm template. The returned template is
    // dropped.
    rpbFromEngine(callA, createC);
    callA.stepDone(nullptr);
  }

  if (makesRqMA) {
    makeRqM(callA, createC);
    // Placed after makeRqM because, with source 0, that call is what sets the classification
    // stored in this block.
    if (rpbA && callA.rpbSource == 0) addRpbBlock(callA, createC);
    // The template may have been made just as a basis for rpb, rqf or rqv. It then stays in the
    // Call and gets no block of its own.
    if (rqmA) {
      callA.addBlock(gallerySymmetricBlock(wtidy::rqm, callA.rqm.featurePtr(), callA.rqm.featureSize()), true);
      callA.stepDone("RqM template creation took: ");
    } else {
      callA.stepDone(nullptr);
    }
  }
}

// Gallery and probe both wished: both forms, so that the block serves in
// either role and matches what the parallel path makes.
void FingerprintTemplateGenerator::addRqfForms(Call& callA, bool galleryA, bool probeA) {
  // An rqm template in the Call is preferred. For a sample given as a standard template none is
  // made, so the FG5 path is taken.
  const auto rqfForm = [&](bool probeFormA) {
    if (!callA.rqm.empty())
      return rqfFromRqM(callA, callA.rqm.featurePtr(), callA.rqm.featureSize(), probeFormA, createC);
    return rqfFromFG5(callA, probeFormA, createC);
  };
  const wtfpt::FingerprintTemplate probeForm = probeA ? rqfForm(true) : wtfpt::FingerprintTemplate();
  const wtfpt::FingerprintTemplate galleryForm = galleryA ? rqfForm(false) : wtfpt::FingerprintTemplate();
  if (!probeForm.empty() || !galleryForm.empty()) {
    callA.addBlock(rqfBlock(probeForm, galleryForm), true);
    callA.stepDone("RqF template creation took: ");
  } else {
    callA.stepDone(nullptr);
  }
}

void FingerprintTemplateGenerator::createTemplate(FingerprintDescriptor& descriptorA, wtidy::IdRecordImp& idRecordA,
                                                  const wtidy::AlgorithmMap& requestedA) {
  Call call(descriptorA, rpbSourceTechnologyM, rpvAngleSourceM);
  // An empty request means all algorithms set up by init. Otherwise the intersection leaves out
  // those the engine was not prepared for, without an error.
  const wtidy::AlgorithmMap work =
      requestedA.empty() ? algorithmMapM : createAlgorithmMapIntersection(algorithmMapM, requestedA);
  // Stands outside the try block, so this error keeps its plain message and does not get the lead
  // text of the handler below.
  if (!descriptorA.isValid()) raise("Invalid fingerprint descriptor", createC, true, 1);
  try {
    bool rpv = algorithmMapContains(work, wtidy::rpv);
    bool rpb = algorithmMapContains(work, wtidy::rpb);
    bool rqv = algorithmMapContains(work, wtidy::rqv);
    bool rqm = algorithmMapContains(work, wtidy::rqm);
    // For rqf the creation type matters, since its probe and gallery forms are made separately.
    // The other algorithms are looked up without regard to type.
    const bool rqfGallery = algorithmMapContains(work, wtidy::rqf, TemplateCreationTypeGallery);
    const bool rqfProbe = algorithmMapContains(work, wtidy::rqf, TemplateCreationTypeProbe);
    // rpv, rpb, rqv and rqm blocks are made here from an image. Without one, or when the sample is
    // a standard template, rqf is the one algorithm left.
    if (call.image == nullptr || call.standard != nullptr) rpv = rpb = rqv = rqm = false;
    call.dropImageSources();
    call.makeMetaData();
    if (CorvanaInformation::debugLevelS >= 6) reportMetaData(call.metaData, "on Entering... : \n");

    const bool replaces = replacesAngle(call.angleSource, descriptorA.rotationAngleConfidence());
    // The rpv run comes first because it can change the angle and classification that later steps
    // read. It may run without its block being wanted: with rqf alone, angle source 1 and a sample
    // angle of confidence 0, it is done just for the angle.
    if (rpv || ((rpb || rqm) && call.rpbSource == 2) || ((rqfGallery || rqfProbe || rqv || rqm) && replaces)) {
      if (CorvanaInformation::debugLevelS >= 9 && !rpv) kqntc::debug << "Creating RpV...\n" << kqntc::notify;
      makeRpv(call, rpv, createC);
    }

    // The rqm template is made for its own block, for the classification with source 0, for rqf
    // unless a standard template is given, and for rqv.
    const bool makesRqM =
        rqm || (rpb && call.rpbSource == 0) || ((rqfGallery || rqfProbe) && call.standard == nullptr) || rqv;
    addRpbAndRqM(call, rpb, rqm, makesRqM);

    if (rqv && call.rqm.empty()) {
      raise("FG5 template cannot be created, because rqm template is not present.", createC, false, minusOneC);
    }
    if (rqfGallery || rqfProbe) addRqfForms(call, rqfGallery, rqfProbe);
    if (rqv) addRqvBlock(call, call.rqm, createC);

    if (CorvanaInformation::debugLevelS >= 6) reportMetaData(call.metaData, "on Exit... : \n");
    // The record is changed here and nowhere earlier, once all the steps have succeeded.
    call.handOver(idRecordA);
  } catch (...) {
    raiseWrapped(createWrapC, createC, false, 0);
  }
}

// Probe asks for the probe form, GalleryAndProbe for both, anything else for
// the gallery form; from the dependency records' rqm template when given.
void FingerprintTemplateGenerator::addRqfFromDependency(Call& callA, TemplateCreationType creationTypeA,
                                                        const std::vector<wtidy::IdRecordImp*>& dependencyRecordsA,
                                                        const wtidy::TemplateKey& keyA) {
  const bool probeWanted =
      creationTypeA == TemplateCreationTypeProbe || creationTypeA == TemplateCreationTypeGalleryAndProbe;
  // Any creation type other than plain probe leads to a gallery form, so at least one form is
  // always asked for.
  const bool galleryWanted = creationTypeA != TemplateCreationTypeProbe;
  const TemplateBlockImp* rqm = nullptr;
  // An empty list means working from the sample's own FG5 or standard template. A list that was
  // given but holds no rqm block for this sample is an error, not a reason to fall back on that
  // path.
  if (!dependencyRecordsA.empty()) {
    rqm = dependencyRqM(dependencyRecordsA, keyA);
    if (rqm == nullptr) {
      raise("Dependency data not available for RqF template creation", createExC, false, minusOneC);
    }
  }
  const auto rqfForm = [&](bool probeA) {
    if (rqm == nullptr) return rqfFromFG5(callA, probeA, createExC);
    // The gallery part is read because gallerySymmetricBlock stores rqm data there.
    return rqfFromRqM(callA, rqm->galleryDataPtr(), rqm->gallerySize(), probeA, createExC);
  };
  const wtfpt::FingerprintTemplate probeForm = probeWanted ? rqfForm(true) : wtfpt::FingerprintTemplate();
  const wtfpt::FingerprintTemplate galleryForm = galleryWanted ? rqfForm(false) : wtfpt::FingerprintTemplate();
  callA.addBlock(rqfBlock(probeForm, galleryForm), true);
  callA.stepDone("RqF template creation took: ");
}

void FingerprintTemplateGenerator::addRqvFromDependency(Call& callA,
                                                        const std::vector<wtidy::IdRecordImp*>& dependencyRecordsA,
                                                        const wtidy::TemplateKey& keyA) {
  // Unlike rqf, rqv has no other source to start from here, so an empty list is an error as well.
  if (dependencyRecordsA.empty()) {
    raise("Dependency data not available for RqV template creation", createExC, false, minusOneC);
  }
  const TemplateBlockImp* rqm = dependencyRqM(dependencyRecordsA, keyA);
  if (rqm == nullptr) {
    raise("Dependency data not available for RqV template creation", createExC, false, minusOneC);
  }
  wtfpt::FingerprintTemplate source;
  // The stored bytes are put into a template object, the form addRqvBlock takes its source in.
  source.setFeatures(rqm->galleryDataPtr(), rqm->gallerySize(), false);
  addRqvBlock(callA, source, createExC);
}

void FingerprintTemplateGenerator::createTemplateEx(FingerprintDescriptor& descriptorA,
                                                    wtidy::IdRecordImp& idRecordA, wtidy::Algorithm algorithmA,
                                                    TemplateCreationType creationTypeA,
                                                    const std::vector<wtidy::IdRecordImp*>& dependencyRecordsA) {
  // The algorithm map is not consulted here, so the algorithm must be one init prepared the engine
  // for. Templates needed as a basis are taken from the dependency records and not made along the
  // way.
  Call call(descriptorA, rpbSourceTechnologyM, rpvAngleSourceM);
  if (!descriptorA.isValid()) raise("Invalid fingerprint descriptor", createExC, true, 1);
  try {
    call.dropImageSources();
    call.makeMetaData();
    // Finds this sample's blocks in the dependency records by finger and sample id.
    const wtidy::TemplateKey key(wtidy::fingerprint, descriptorA.instance(), descriptorA.sampleId());
    switch (algorithmA) {
      case wtidy::rpb:
        addRpbBlock(call, createExC);
        call.stepDone("RpB template creation took: ");
        break;
      case wtidy::rqf:
        addRqfFromDependency(call, creationTypeA, dependencyRecordsA, key);
        break;
      case wtidy::rqm:
        // With a classification source of 1 or 2 the descriptor's classification is written into
        // the template as it stands. To have it current, the rpb or rpv call for the same
        // descriptor has to come before this one.
        makeRqM(call, createExC);
        if (CorvanaInformation::debugLevelS >= 9) {
          kqntc::debug << "FingerprintTemplateGenerator::createTemplateEx() with "
                    << wtidy::Types::instance2Text(descriptorA.instance()) << " quality "
                    << descriptorA.rqmQuality() << "\n" << kqntc::notify;
        }
        call.addBlock(gallerySymmetricBlock(wtidy::rqm, call.rqm.featurePtr(), call.rqm.featureSize()), true);
        call.stepDone("RqM template creation took: ");
        break;
      case wtidy::rpv:
        // makeRpv dereferences the image, so its absence is turned into an error here. In
        // createTemplate the same is ensured by clearing the flags and sources of samples without
        // an image.
        if (call.image == nullptr) {
          raise("RpV template cannot be created because image is not present.", createExC, false, minusOneC);
        }
        makeRpv(call, true, createExC);
        break;
      case wtidy::rqv:
        addRqvFromDependency(call, dependencyRecordsA, key);
        break;
      default:
        break;
    }
    call.handOver(idRecordA);
  } catch (...) {
    raiseWrapped(createWrapC, createExC, false, 0);
  }
}

void FingerprintTemplateGenerator::convertTemplate(const wtidy::IdRecordImp* recordA, wtidy::Instance instanceA,
                                                   KQuint128 sampleIdA, wtidy::FingerTemplateType templateTypeA,
                                                   std::ostream& streamA) {
  // A null record is treated like one without this finger, which leads to the "instance is
  // missing" message. The loop below uses recordA only when there are keys, so it never reaches a
  // null pointer.
  const std::vector<wtidy::TemplateKey> keys =
      recordA != nullptr ? recordA->getTemplateKeys(wtidy::fingerprint, instanceA) : std::vector<wtidy::TemplateKey>();
  bool sampleFound = false;
  const TemplateBlockImp* rqm = nullptr;
  wtidy::FingerImpressionType impression = wtidy::latentImpression;
  for (const wtidy::TemplateKey& key : keys) {
    if (!(key.sampleId == sampleIdA)) continue;
    // Noted before the block is looked for, so the error can tell a missing sample from a sample
    // without usable rqm data.
    sampleFound = true;
    const wtidy::TemplateImp* found = recordA->getTemplateByKey(key);
    const auto block = found->templateBlockMap().find(wtidy::rqm);
    // Several keys can carry the same sample id, so the search goes on past a template whose rqm
    // block is absent or empty. The first one with data is used.
    if (block == found->templateBlockMap().end() || block->second->gallerySize() == 0) continue;
    impression = found->getImpressionType();
    // The block stays owned by the record; the pointer is used just until the conversion below is
    // done.
    rqm = block->second.get();
    break;
  }
  if (rqm == nullptr) {
    // The reasons run from the widest gap to the narrowest: no template for the finger, none for
    // the sample, or a sample without rqm data.
    const char* reason = keys.empty()      ? " as this instance is missing from the idRecord"
                         : !sampleFound    ? " as this sample is missing for this instance in the idRecord"
                                           : " for this sample and instance in the idRecord";
    raise(std::string("RqM template block not found") + reason, convertC, true, 1);
  }
  engine(convertC).convertTemplate(rqm->galleryDataPtr(), rqm->gallerySize(), instanceA, impression, templateTypeA,
                                   streamA);
}

void FingerprintTemplateGenerator::exportToVersion(const wtidy::TemplateImp& templateA, CvaVersion versionA,
                                                   unsigned char*& bufferA, int& sizeA) {
  if (templateA.numberOfTemplateBlocks() == 0) raise("Incoming sample is empty.", exportC, false, minusOneC);
  if (versionA != CvaVersion_8_5_3) {
    raise("Unsupported CvaVersion " + std::to_string(static_cast<int>(versionA)) + ".", exportC, false,
          minusOneC);
  }
  // The export is put together in a new template, and templateA is left unchanged.
  wtidy::TemplateImp exported;
  for (const auto& entry : templateA.templateBlockMap()) {
    const TemplateBlockImp& source = *entry.second;
    const wtidy::Algorithm algorithm = source.algorithm();
    // Tested as a range, so it depends on rpb and rqv being the first and last of the supported
    // enumerators.
    if (algorithm < wtidy::rpb || algorithm > wtidy::rqv) {
      raise("Unsupported algorithm " + std::to_string(static_cast<int>(algorithm)) + ".", exportC, false,
            minusOneC);
    }
    std::unique_ptr<TemplateBlockImp> block = newBlock(algorithm);
    // rqm data is the one kind whose content is converted for the older version; the other
    // algorithms keep their probe and gallery bytes. The engine is needed for this branch alone,
    // so a template without an rqm block can be exported before init.
    if (algorithm == wtidy::rqm) {
      wtfpt::FingerprintTemplate current, older;
      current.setFeatures(source.galleryDataPtr(), source.gallerySize(), false);
      engine(exportC).convertRqMTemplate_FG63toFG62(current, older);
      block->setData(nullptr, 0, older.featurePtr(), older.featureSize(), true);
    } else {
      block->setData(source.probeDataPtr(), source.probeSize(), source.galleryDataPtr(), source.gallerySize(), false);
    }
    // Blocks without metadata, such as rpb and rqv blocks made here, are exported without any.
    if (source.metaDataPtr() != nullptr) {
      const std::vector<unsigned char> metaData = metaData_8_5_3(source.metaDataPtr(), source.metaDataSize());
      block->setMetaData(metaData.data(), static_cast<unsigned>(metaData.size()));
    }
    exported.addTemplateBlock(block.get());
    // Ownership is given up after the add has returned. Until then the unique_ptr still holds the
    // block, so it is freed if adding it throws.
    block.release();
  }
  // The template's own metadata is separate from that of its blocks and is rewritten in the same
  // way.
  if (templateA.metaDataPtr() != nullptr) {
    const std::vector<unsigned char> metaData = metaData_8_5_3(templateA.metaDataPtr(), templateA.metaDataSize());
    exported.setMetaData(metaData.data(), static_cast<unsigned>(metaData.size()));
  }
  writeOlderLayout(exported, bufferA, sizeA);
}

}  // namespace wtcva
