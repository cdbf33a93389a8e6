/*
 * Carries out finger operations with the engine library named by engineLibraryC, loaded at run
 * time, and with the RqF converters of FylRqF7. engineFingerModule loads the library and resolves
 * its functions on first use, then hands the same module to later callers. Methods that need an
 * engine context borrow one from a pool through Lease, and templates whose size the engine is not
 * told go through Bounded or paddedCopy first. Matches answer 0 and many conversions false when a
 * template cannot be used; other engine errors are thrown. extractRqM remembers the classification
 * it finds so that createRpb on the same image can reuse it.
 */
#include "EngineFingerModule.h"
#include "RecentClassifications.h"

#include "platform/common/ByteOrder.h"
#include "platform/dl.h"

#include "FylRqF7.h"
#include "RqM.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace wtfpt::detail {
namespace {

constexpr const char* engineLibraryC = "Fylgor7";
constexpr int rqmTypeC = 0;
constexpr int fg5TypeC = 7;
constexpr int defaultResolutionC = 500;
// Generation-5 templates, 16-neighbour form: header and record sizes, and
// the most minutiae the RqF conversion takes.
constexpr int fg5HeaderC = 20;
// A template of n minutiae takes 20 + 108 n bytes: 4340 for 40 minutiae and 552872 for the largest
// count below, which still fits an int.
constexpr int fg5RecordC = 108;
constexpr int fg5MaxMinutiaeC = 5119;

// A finger minutiae record ("FMR") of a later version than 20 has another
// layout, which the engine does not read: refused by its version, not
// passed on as if there were no template.
void requireRecordVersion20(const unsigned char* dataA, unsigned sizeA) {
  // The literal needs its explicit length because the tag's fourth byte is a zero. Data that is
  // too short or has another tag returns quietly: only the version is judged here, the rest is
  // left to the engine.
  if (dataA == nullptr || sizeA < 8 || std::string(reinterpret_cast<const char*>(dataA), 4) != std::string("FMR\0", 4))
    return;
  std::string version(reinterpret_cast<const char*>(dataA) + 4, 3);
  // Version 20 is accepted padded with a space or with a zero.
  if (version == " 20" || version == "020") return;
  // These bytes come from the template and end up in the exception text, so unprintable ones are
  // replaced: the bytes 30 33 00 (hex) show as "03?".
  for (char& c : version)
    if (c < 0x20 || c > 0x7E) c = '?';
  throw std::invalid_argument("Standard template: finger minutiae record version '" + version +
                              "' is not read; records of version 20 (ANSI INCITS 378-2004, ISO/IEC 19794-2:2005) are");
}

// The engine exports the module calls.
struct Exports {
  // decltype takes the pointer types from the included declarations without linking to the
  // functions, so a changed signature shows up when compiling. loadEngineModule creates a module
  // only after all of these are resolved, which is why the calls need no null test.
  decltype(&RqMinitSDK) initSDK = nullptr;
  decltype(&RqMcloseSDK) closeSDK = nullptr;
  decltype(&RqMallocateTemplateFmt) templateSize = nullptr;
  decltype(&RqMprocess) process = nullptr;
  decltype(&RqMloadTemplate) loadTemplate = nullptr;
  decltype(&RqMprepareTemplate) prepare = nullptr;
  decltype(&RqMmatchPrepared) matchPrepared = nullptr;
  decltype(&RqMfreePrepared) freePrepared = nullptr;
  decltype(&RqMmatchExFg5) matchExFg5 = nullptr;
  decltype(&RqMgetTemplateInfo) templateInfo = nullptr;
  decltype(&RqMReadAngleOfstAndTol) readAngle = nullptr;
  decltype(&RqMStoreAngleOfstAndTol) storeAngle = nullptr;
  decltype(&RqMgetRpBClass) getRpBClass = nullptr;
  decltype(&RqMsetRpBClass) setRpBClass = nullptr;
  decltype(&RqMconvertTemplate) convertTemplate = nullptr;
  decltype(&RqMconvertFG63toFG62) fg63ToFg62 = nullptr;
};

// The answer of RqMprocess that extract reports with a text of its own, because it concerns the
// image and not the engine.
constexpr int noUsableFingerprintC = -8;

[[noreturn]] void engineFailed(const std::string& whatA, int codeA) {
  throw std::runtime_error("Finger engine: " + whatA + " failed with " + std::to_string(codeA));
}

// The library file beside this module; the bare name for the loader's
// search only when this module's own path is unknown.
std::string libraryFile() {
  // The function passes its own address, which lies inside this module and so tells LibraryBeside
  // which module to look beside.
  return platform::dl::LibraryBeside(reinterpret_cast<const void*>(&libraryFile), engineLibraryC);
}

// The first 8-bit channel of the view, rows packed (stride = width).
std::vector<std::uint8_t> greyRows(const FingerImage& imageA) {
  // The cast comes before the multiplication, so the product is formed in size_t and not in
  // unsigned.
  std::vector<std::uint8_t> grey(std::size_t(imageA.width) * imageA.height);
  // A channel count of 0 is taken as 1; with a step of 0 each pixel of a row would repeat its
  // first byte.
  const unsigned channels = std::max(1u, imageA.channels);
  for (unsigned y = 0; y < imageA.height; ++y) {
    // Stepping by rowBytes skips what lies to the right of the view. With 3 channels and a width
    // of 500, the bytes 0, 3, up to 1497 of each row are taken.
    const unsigned char* row = imageA.pixels + std::size_t(y) * imageA.rowBytes;
    for (unsigned x = 0; x < imageA.width; ++x) grey[std::size_t(y) * imageA.width + x] = row[x * channels];
  }
  return grey;
}

// Pixels per inch from the caller's resolution (unit 2: pixels per metre);
// none given counts as 500.
int pixelsPerInch(unsigned resolutionA, int unitA) {
  if (resolutionA == 0) return defaultResolutionC;
  // Rounding matters here: 19685 pixels per metre give 499.999, which becomes 500, while cutting
  // off would give 499.
  if (unitA == 2) return static_cast<int>(std::lround(resolutionA * 0.0254));
  // Any other unit value is taken to mean pixels per inch already.
  return static_cast<int>(resolutionA);
}

// The engine's finger position of an instance (101..110 -> 1..10, else 0).
int fingerPosition(int instanceA) { return instanceA >= 101 && instanceA <= 110 ? instanceA - 100 : 0; }

// Declared ahead because the two classes need each other: the gallery holds its module, and the
// module creates galleries. The gallery's constructor and destructor are therefore defined after
// the module class.
class EngineFingerModule;

// The engine's prepared template, freed through the module's library, which
// it keeps loaded.
class EnginePreparedGallery final : public PreparedRqMGallery {
public:
  // Takes over preparedA, which must come from the engine functions of moduleA, as the destructor
  // frees it through them.
  EnginePreparedGallery(std::shared_ptr<const EngineFingerModule> moduleA, RqMPreparedTemplate* preparedA);
  ~EnginePreparedGallery() override;
  const RqMPreparedTemplate* get() const { return preparedM; }

private:
  std::shared_ptr<const EngineFingerModule> moduleM;
  RqMPreparedTemplate* preparedM;  // owned
};

// Holds the loaded library, its function table and the contexts now idle. Must be owned by a
// shared_ptr, because prepareRqMGallery calls shared_from_this. The pool and the settings have a
// mutex each, and a context belongs to one Lease at a time.
class EngineFingerModule final : public FingerModule, public std::enable_shared_from_this<EngineFingerModule> {
public:
  EngineFingerModule(platform::dl::Library libraryA, const Exports& exportsA)
      : libraryM(std::move(libraryA)), rqmM(exportsA) {}
  ~EngineFingerModule() override {
    // Runs while the library is still loaded, since members are destroyed after this body. No
    // context is on lease by then: a Lease lasts no longer than the method that took it.
    for (RqMContext*& context : idleM) rqmM.closeSDK(&context);
  }

  // Both templates are read within their sizes, so neither is copied: the
  // gallery is prepared for this one match.
  float matchRqM(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                 unsigned gallerySizeA, const FingerMatchParameters&) override {
    // A score of 0 stands for an empty template and for a gallery the engine cannot prepare as
    // well as for no similarity; the caller cannot tell these apart.
    if (probeSizeA == 0 || gallerySizeA == 0) return 0.0f;
    Lease context(*this);
    RqMPreparedTemplate* prepared = nullptr;
    if (rqmM.prepare(context.get(), rqmTypeC, galleryA, gallerySizeA, &prepared) != 0) return 0.0f;
    const float fused = matchPrepared(context.get(), probeA, probeSizeA, prepared);
    rqmM.freePrepared(&prepared);
    return fused;
  }

  std::shared_ptr<const PreparedRqMGallery> prepareRqMGallery(const unsigned char* dataA, unsigned sizeA) override {
    RqMPreparedTemplate* prepared = nullptr;
    // An empty template gets a failure code without the engine being asked, so it ends in the same
    // exception as a failed preparation: "RqMprepareTemplate of 0 bytes failed with -4".
    int result = sizeA == 0 ? -4 : 0;
    if (result == 0) {
      // The block returns the context to the pool as soon as the preparing is done; the prepared
      // template is used later with whichever context the match leases.
      Lease context(*this);
      result = rqmM.prepare(context.get(), rqmTypeC, dataA, sizeA, &prepared);
    }
    if (result != 0) engineFailed("RqMprepareTemplate of " + std::to_string(sizeA) + " bytes", result);
    // The gallery receives a share of this module, so it stays usable after the other owners have
    // let the module go.
    return std::make_shared<const EnginePreparedGallery>(shared_from_this(), prepared);
  }

  float matchPreparedRqM(const unsigned char* probeA, unsigned probeSizeA, const PreparedRqMGallery& galleryA,
                         const FingerMatchParameters&) override {
    // A gallery of another module's type gives null here and is refused, because it holds no
    // engine template to pass on.
    const auto* gallery = dynamic_cast<const EnginePreparedGallery*>(&galleryA);
    if (gallery == nullptr) throw std::invalid_argument("matchPreparedRqM: the gallery was prepared by another module");
    if (probeSizeA == 0) return 0.0f;
    Lease context(*this);
    return matchPrepared(context.get(), probeA, probeSizeA, gallery->get());
  }

  // Const because a gallery holds its module as const. The engine is given the address of the
  // caller's own pointer, hence the reference.
  void freePrepared(RqMPreparedTemplate*& preparedA) const { rqmM.freePrepared(&preparedA); }

  bool qualityFromRqM(const unsigned char* dataA, unsigned sizeA, RqMQuality& outA) override {
    if (sizeA == 0) return false;
    // RqMgetTemplateInfo is not told how many bytes there are, so a short template must first be
    // padded to the type's full size.
    const Bounded data(*this, dataA, sizeA, rqmTypeC);
    int mask = 0, position = 0, impression = 0, width = 0, height = 0, resolution = 0, quality = 0, count = 0;
    char patternClass = 0;
    if (rqmM.templateInfo(data.data(), rqmTypeC, &mask, &position, &impression, &width, &height, &resolution,
                          &quality, &count, &patternClass) != 0)
      return false;
    // Of the values the engine fills in, just these three are handed on, in the member order of
    // RqMQuality.
    outA = {quality, count, impression};
    return true;
  }

  bool angleInfoFromRqM(const unsigned char* dataA, unsigned sizeA, RqMAngleInfo& outA) override {
    if (sizeA == 0) return false;
    const Bounded data(*this, dataA, sizeA, rqmTypeC);
    std::uint8_t present = 0, tolerance = 0, confidence = 0;
    std::int16_t offset = 0;
    if (rqmM.readAngle(nullptr, data.data(), &present, &offset, &tolerance, &confidence) != 0) return false;
    // A readable template without stored angle data still answers true, with a default
    // RqMAngleInfo; false is kept for one that cannot be read.
    outA = present != 0 ? RqMAngleInfo{offset, confidence, tolerance} : RqMAngleInfo{};
    return true;
  }

  float matchFG5(const FingerprintTemplate& probeA, const FingerprintTemplate& galleryA,
                 const FingerMatchParameters&) override {
    if (probeA.empty() || galleryA.empty()) return 0.0f;
    const Bounded probe(*this, probeA.featurePtr(), probeA.featureSize(), fg5TypeC);
    const Bounded gallery(*this, galleryA.featurePtr(), galleryA.featureSize(), fg5TypeC);
    Lease context(*this);
    float score = 0;
    // The gallery is loaded into the context, and the next call compares the probe with what that
    // context holds. Both calls must therefore use the same lease, in this order.
    if (rqmM.loadTemplate(context.get(), fg5TypeC, gallery.data()) != 0) return 0.0f;
    rqmM.matchExFg5(context.get(), probe.data(), fg5TypeC, &score);
    return score;
  }

  // The RqF converter of FylRqF7, one per call; the buffer holds what the
  // converter clears and writes for the flavour and minutia limit.
  bool convertRqMToRqF(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA, bool probeFormA,
                       int imageWidthA, int imageHeightA, int maxMinutiaeA, int flavourA) override {
    if (sizeA == 0) return false;
    const Bounded data(*this, dataA, sizeA, rqmTypeC);
    const int limit = RqF_7::GetMinutiaLimitForFlavor(flavourA);
    // The converter takes the count as unsigned short. Without the clamp, 65546 would wrap around
    // to 10.
    const int maxMinutiae = std::clamp(maxMinutiaeA, 0, 65535);
    const auto sizeFor = [&](int countA) {
      return std::max({probeFormA ? RqF_7::GetProbeTemplateSize(flavourA, countA)
                                  : RqF_7::GetGalleryTemplateSize(flavourA, countA),
                       RqF_7::GetProbeTemplateSize(0, countA)});
    };
    // A maxMinutiae of 0 gives the counts 0 and 3, and one above the limit gives the limit twice.
    // The larger size is used, so there is room for three minutiae even when fewer are asked for.
    std::vector<std::uint8_t> rqf(
        std::size_t(std::max(sizeFor(std::min(maxMinutiae, limit)), sizeFor(std::clamp(maxMinutiae, 3, limit)))));
    int size = 0;
    RqF_7::CRqFConverter converter;
    if (converter.TemplateFromFG7(data.data(), rqf.data(), &size, flavourA, probeFormA,
                                  static_cast<unsigned short>(maxMinutiae), imageWidthA, imageHeightA) != 0)
      return false;
    // The buffer was sized for the largest result and is now cut to what was written. The clamp
    // keeps a negative size from turning into a huge one and the vector from growing beyond its
    // bytes. The other conversions end the same way.
    rqf.resize(std::size_t(std::clamp(size, 0, static_cast<int>(rqf.size()))));
    outA = FingerprintTemplate(std::move(rqf));
    return true;
  }

  // A stored gallery as a probe of the flavour.
  bool convertRqFGalleryToRqFProbe(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA,
                                   int flavourA) override {
    // The converter gets no length, so the count and the bytes it implies are checked here before
    // it reads anything.
    const int n = galleryCount(dataA, sizeA);
    if (n < 0) return false;
    // For 50 minutiae oneSampleCapacity gives 780 + 600 + 16 = 1396 bytes, the least this buffer
    // holds even if the flavour's own size is smaller.
    std::vector<std::uint8_t> probe(
        std::size_t(std::max(RqF_7::GetProbeTemplateSize(flavourA, n), oneSampleCapacity(n))));
    int size = 0;
    RqF_7::CRqFConverter converter;
    if (converter.ConvertGalleryToProbe(dataA, flavourA, probe.data(), &size) != 0) return false;
    probe.resize(std::size_t(std::clamp(size, 0, static_cast<int>(probe.size()))));
    outA = FingerprintTemplate(std::move(probe));
    return true;
  }

  // A gallery cut to its first minutiae; probes are not trimmed.
  bool trimRqF(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA, int maxMinutiaeA, int,
               bool probeFormA) override {
    const int n = galleryCount(dataA, sizeA);
    if (probeFormA || n < 0) return false;
    // Asking for more minutiae than the gallery has keeps them all, and a negative number keeps
    // none.
    const int kept = std::clamp(maxMinutiaeA, 0, n);
    // The gallery layout that galleryCount checks, with 16 bytes allowed for the pad: keeping 30
    // minutiae reserves 44 + 360 + 16 = 420 bytes.
    std::vector<std::uint8_t> trimmed(std::size_t(44 + 12 * kept + 16));
    int size = 0;
    RqF_7::CRqFConverter converter;
    if (converter.TrimRqFTemplate(dataA, kept, trimmed.data(), &size) != 0) return false;
    trimmed.resize(std::size_t(std::clamp(size, 0, static_cast<int>(trimmed.size()))));
    outA = FingerprintTemplate(std::move(trimmed));
    return true;
  }

  // RqM to the 16-neighbour FG5 form the RqF conversion reads (type 7).
  bool convertRqMToFG5(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA) override {
    if (sizeA == 0) return false;
    const Bounded data(*this, dataA, sizeA, rqmTypeC);
    std::vector<std::uint8_t> fg5;
    if (convert(data.data(), rqmTypeC, fg5TypeC, fg5) != 0) return false;
    outA = FingerprintTemplate(std::move(fg5));
    return true;
  }

  // RqF (a gallery, or the unrotated sample of a probe) back to FG5.
  bool convertRqFToFG5(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA, bool probeFormA,
                       int flavourA) override {
    // The count also proves that the bytes suffice for the form named by probeFormA, since the
    // converter is given no length.
    const int n = probeFormA ? probeSourceCount(dataA, sizeA, flavourA) : galleryCount(dataA, sizeA);
    if (n < 0) return false;
    std::vector<std::uint8_t> fg5(std::size_t(fg5HeaderC + fg5RecordC * n));
    unsigned size = 0;
    RqF_7::CRqFReverseConverter reverse;
    // Unlike the RqF buffers this one is exact, 1100 bytes for 10 minutiae. Any other size
    // reported means that the converter saw a different count than the one read here, and the
    // result is dropped.
    if (reverse.FG5_from_RqF_16Nbrs_16BitNbrIndices(dataA, flavourA, probeFormA, fg5.data(), &size) != 0 ||
        size != fg5.size())
      return false;
    outA = FingerprintTemplate(std::move(fg5));
    return true;
  }

  // FG5 (16-neighbour form) to RqF: the angle and tolerance become the
  // conversion's angle offset and mark (255 and 255: the template's own),
  // reservedA its minutia limit (0: 250).
  bool convertFG5ToRqF(const FingerprintTemplate& fg5A, FingerprintTemplate& outA, bool probeFormA, int widthA,
                       int heightA, int angleA, int toleranceA, int reservedA, int flavourA) override {
    const unsigned char* fg5 = fg5A.featurePtr();
    // Also turns away an empty template, whose pointer is null, before the count is read. That
    // count fills the last two bytes of the 20-byte header, at offset 18.
    if (fg5A.featureSize() < unsigned(fg5HeaderC)) return false;
    const int n = platform::bytes::readI16(fg5 + 18);
    // The order matters: the count is known to lie between 0 and the maximum before it enters the
    // size product, so the product can neither be negative nor overflow.
    if (n < 0 || n > fg5MaxMinutiaeC || fg5A.featureSize() < unsigned(fg5HeaderC + fg5RecordC * n)) return false;
    const int limit = RqF_7::GetMinutiaLimitForFlavor(flavourA);
    const int maxMinutiae = std::clamp(reservedA, 0, 65535);
    // Only the buffer is sized from this; the converter is passed maxMinutiae itself. A reservedA
    // of 0 sizes for 250, or for the flavour's limit if that is lower, and a reservedA of 1 sizes
    // for 3.
    const int kept = std::clamp(maxMinutiae == 0 ? 250 : maxMinutiae, 3, limit);
    std::vector<std::uint8_t> rqf(std::size_t(std::max(
        probeFormA ? RqF_7::GetProbeTemplateSize(flavourA, kept) : RqF_7::GetGalleryTemplateSize(flavourA, kept),
        oneSampleCapacity(kept))));
    int size = 0;
    RqF_7::CRqFConverter converter;
    // The angle and tolerance are narrowed to short and unsigned char, so both are clamped first:
    // a tolerance of 300 becomes 255, where the bare cast would make it 44.
    if (converter.TemplateFromFG5(fg5, rqf.data(), &size, flavourA, probeFormA, static_cast<unsigned short>(maxMinutiae),
                                  static_cast<short>(std::clamp(angleA, -32768, 32767)),
                                  static_cast<unsigned char>(std::clamp(toleranceA, 0, 255)), widthA, heightA) != 0)
      return false;
    rqf.resize(std::size_t(std::clamp(size, 0, static_cast<int>(rqf.size()))));
    outA = FingerprintTemplate(std::move(rqf));
    return true;
  }

  void prepareRqm(const RqMSettingMap& extractorVersionsA, const RqMSettingMap& sizeFactorsA) override {
    // The lock makes the two maps change together when several users of the shared module prepare
    // it at once.
    const std::lock_guard<std::mutex> lock(settingsMutexM);
    extractorVersionsM = extractorVersionsA;
    sizeFactorsM = sizeFactorsA;
  }
  void prepareRpb() override {}
  // Callers prepare RpV along with RqM; creating one is what is refused.
  void prepareRpv() override {}
  // Refused already when preparing, unlike RpV above, so a caller that prepares RqV gets the
  // exception before it has an image or template to work on.
  void prepareRqv() override { notOfferedCreation("RqV"); }

  void extractRqM(const FingerImage& imageA, FingerprintTemplate& outA, unsigned char& qualityA, int angleA,
                  int angleConfidenceA, int toleranceA, unsigned xResolutionA, unsigned, int unitA, int instanceA,
                  int impressionTypeA) override {
    // The engine takes a single resolution, so the horizontal one is used for both directions and
    // the vertical one is ignored.
    const int resolution = pixelsPerInch(xResolutionA, unitA);
    std::vector<std::uint8_t> grey = greyRows(imageA);
    std::vector<std::uint8_t> rqm =
        extract(grey, imageA.width, imageA.height, resolution, fingerPosition(instanceA), impressionTypeA, qualityA);
    // An unreadable classification is no failure of the extraction; there is then nothing to
    // remember. The pixels are moved away here, so this must come after extract has used them.
    if (const std::optional<RqMClassification> found = classificationIfReadable(rqm.data()))
      recentM.remember(std::move(grey), imageA.width, imageA.height, resolution, *found);
    // The remainder keeps the sign of the angle in C++, hence the second step that brings it into
    // 0 to 359: -30 becomes 330 and 725 becomes 5.
    const unsigned offset = static_cast<unsigned>(((angleA % 360) + 360) % 360);
    const int result = rqmM.storeAngle(nullptr, offset, static_cast<std::uint8_t>(std::clamp(toleranceA, 0, 255)),
                                       angleConfidenceA, rqm.data());
    if (result != 0) engineFailed("RqMStoreAngleOfstAndTol", result);
    // Assigned last, so a failure leaves the caller's template as it was. qualityA, however, is
    // written as soon as the extraction itself has succeeded.
    outA = FingerprintTemplate(std::move(rqm));
  }

  void createRpv(const FingerImage&, unsigned, unsigned, int, int, FingerprintTemplate&, RpvFindings&) override {
    notOfferedCreation("RpV");
  }
  void createRqv(const unsigned char*, unsigned, unsigned, unsigned, unsigned, FingerprintTemplate&) override {
    notOfferedCreation("RqV");
  }

  void createRpb(const FingerImage& imageA, unsigned xResolutionA, unsigned, int unitA,
                 FingerprintTemplate& outA) override {
    const int resolution = pixelsPerInch(xResolutionA, unitA);
    const std::vector<std::uint8_t> grey = greyRows(imageA);
    // Looks for what extractRqM remembered, by pixels, size and resolution, to spare a second
    // extraction. The resolution must be derived exactly as it is there, or the same image would
    // not be found again.
    std::optional<RqMClassification> found = recentM.take(grey, imageA.width, imageA.height, resolution);
    if (!found) {
      unsigned char quality = 0;
      // Otherwise the image is extracted just for its classification, without a finger position
      // and with impression 0; the quality is dropped. The template is a temporary that lives
      // until classification has returned.
      found = classification(extract(grey, imageA.width, imageA.height, resolution, 0, 0, quality).data());
    }
    // Two bytes make up the template: the letter, then the confidence in hundredths, limited to
    // 255. A confidence of 0.87 is stored as 87.
    outA = FingerprintTemplate(
        {found->letter, static_cast<std::uint8_t>(std::clamp(std::lround(found->confidence * 100.0f), 0L, 255L))});
  }

  void storeAngleInfoInRqM(FingerprintTemplate& rqmA, int angleA, int angleConfidenceA, int toleranceA) override {
    // The engine writes into the template without being told its length, so it works on a copy of
    // the type's full size.
    std::vector<std::uint8_t> rqm = paddedCopy(rqmA.featurePtr(), rqmA.featureSize(), rqmTypeC);
    const unsigned offset = static_cast<unsigned>(((angleA % 360) + 360) % 360);
    const int result = rqmM.storeAngle(nullptr, offset, static_cast<std::uint8_t>(std::clamp(toleranceA, 0, 255)),
                                       angleConfidenceA, rqm.data());
    if (result != 0) engineFailed("RqMStoreAngleOfstAndTol", result);
    // Copies back as many bytes as the template had, so its length does not change and the padding
    // is dropped. The buffer belongs to the vector, so it must not be adopted.
    rqmA.setFeatures(rqm.data(), rqmA.featureSize(), false);
  }

  void rpbInfoFromRqM(const unsigned char* dataA, unsigned sizeA, RqMClassification& outA) override {
    // Throws where the quality and angle readers answer false, because this method has no result
    // by which to report it.
    if (sizeA == 0) engineFailed("RqMgetRpBClass of an empty template", -4);
    const Bounded data(*this, dataA, sizeA, rqmTypeC);
    outA = classification(data.data());
  }

  void setRpbInfoInRqM(FingerprintTemplate& rqmA, const RqMClassification& classificationA) override {
    // The engine is given the count along with an array of a single letter, so a larger count
    // would make it read past the array. A count of 0 passes.
    if (classificationA.count > 1)
      throw std::invalid_argument("setRpbInfoInRqM: one letter given for a count of " +
                                  std::to_string(classificationA.count));
    std::vector<std::uint8_t> rqm = paddedCopy(rqmA.featurePtr(), rqmA.featureSize(), rqmTypeC);
    const char letters[1] = {static_cast<char>(classificationA.letter)};
    float confidence = classificationA.confidence;
    Lease context(*this);
    const int result = rqmM.setRpBClass(context.get(), classificationA.algorithm, rqm.data(), classificationA.count,
                                        letters, &confidence);
    if (result != 0) engineFailed("RqMsetRpBClass", result);
    rqmA.setFeatures(rqm.data(), rqmA.featureSize(), false);
  }

  bool convertStandardToFG5(const unsigned char* dataA, unsigned sizeA, int templateTypeA, FingerprintTemplate& outA,
                            int& widthA, int& heightA) override {
    // Checked before the size, so an unknown template type throws even for an empty template,
    // while an empty template of a known type answers false.
    const int source = standardType(templateTypeA);
    if (sizeA == 0) return false;
    requireRecordVersion20(dataA, sizeA);
    const Bounded data(*this, dataA, sizeA, source);
    int mask = 0, position = 0, impression = 0, width = 0, height = 0, resolution = 0, quality = 0, count = 0;
    char patternClass = 0;
    // Asked of the source template because convert does not report the image size, which the
    // caller needs beside the FG5 result.
    if (rqmM.templateInfo(data.data(), source, &mask, &position, &impression, &width, &height, &resolution, &quality,
                          &count, &patternClass) != 0)
      return false;
    std::vector<std::uint8_t> fg5;
    if (convert(data.data(), source, fg5TypeC, fg5) != 0) return false;
    outA = FingerprintTemplate(std::move(fg5));
    // Written only after both engine calls have succeeded, so an answer of false leaves the
    // caller's size alone.
    widthA = width;
    heightA = height;
    return true;
  }

  void convertRqMToStandard(const unsigned char* dataA, unsigned sizeA, int instanceA, int impressionTypeA,
                            int templateTypeA, std::ostream& outA) override {
    const int target = standardType(templateTypeA);
    if (sizeA == 0) engineFailed("RqMconvertTemplate of an empty template", -4);
    const Bounded data(*this, dataA, sizeA, rqmTypeC);
    std::vector<std::uint8_t> converted;
    // These replace what the source template states: instance 103 gives position 3. An instance
    // outside 101 to 110 replaces it too, with position 0.
    int position = fingerPosition(instanceA), impression = impressionTypeA;
    const int result = convert(data.data(), rqmTypeC, target, converted, &position, &impression);
    if (result != 0) engineFailed("RqMconvertTemplate to type " + std::to_string(target), result);
    // The whole result is ready before the first byte is written, so a failed conversion leaves
    // the stream untouched.
    outA.write(reinterpret_cast<const char*>(converted.data()), static_cast<std::streamsize>(converted.size()));
  }

  void convertRqMToOlderEnvelope(const FingerprintTemplate& rqmA, FingerprintTemplate& outA) override {
    // The output has as much room as the input has bytes, and the result is cut to the length the
    // engine reports.
    std::vector<std::uint8_t> older(rqmA.featureSize());
    int length = 0;
    const int result = rqmA.empty() ? -4
                                     : rqmM.fg63ToFg62(nullptr, rqmA.featurePtr(), rqmA.featureSize(), older.data(),
                                                       &length);
    if (result != 0) engineFailed("RqMconvertFG63toFG62", result);
    older.resize(static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(older.size()))));
    outA = FingerprintTemplate(std::move(older));
  }

private:
  // The fused score of the probe against the prepared gallery; 0 when the
  // match fails.
  float matchPrepared(RqMContext* contextA, const unsigned char* probeA, unsigned probeSizeA,
                      const RqMPreparedTemplate* galleryA) const {
    // The engine fills three scores and only the fused one is returned. It starts at 0, so a call
    // that writes no score counts as no match.
    float vunta = 0, minutiae = 0, fused = 0;
    // The probe's size goes along here, so the probe needs no padding, unlike the templates that
    // pass through Bounded.
    rqmM.matchPrepared(contextA, galleryA, probeA, rqmTypeC, probeSizeA, &vunta, &minutiae, &fused);
    return fused;
  }

  // A caller's template the engine may read up to its type's full size
  // from: the caller's bytes when they are that long, else a zero-padded
  // copy.
  class Bounded {
  public:
    Bounded(const EngineFingerModule& moduleA, const unsigned char* bytesA, unsigned sizeA, int typeA) {
      const std::size_t full = moduleA.typeSize(typeA);
      // For a type of, say, 1000 bytes, 1200 given bytes are used in place, while 400 are copied
      // and followed by 600 zeros. Bytes used in place are borrowed and must outlive this object.
      // When the engine names no size, the bytes are copied as they are.
      if (bytesA != nullptr && sizeA >= full && full > 0) {
        bytesM = bytesA;
        return;
      }
      copyM = moduleA.paddedCopy(bytesA, sizeA, typeA);
    }
    // bytesM stays null exactly when the copy is in use.
    const unsigned char* data() const { return bytesM != nullptr ? bytesM : copyM.data(); }

  private:
    const unsigned char* bytesM = nullptr;
    std::vector<std::uint8_t> copyM;
  };

  // An engine context of the pool for the lifetime of the lease.
  class Lease {
  public:
    // When acquire throws, the lease does not come into being and its destructor does not run, so
    // nothing is returned to the pool.
    explicit Lease(EngineFingerModule& moduleA) : moduleM(moduleA), contextM(moduleA.acquire()) {}
    ~Lease() { moduleM.release(contextM); }
    // A copied lease would return the same context twice, and two later leases could then share
    // it.
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    RqMContext* get() const { return contextM; }

  private:
    EngineFingerModule& moduleM;
    RqMContext* contextM;
  };

  // Hands out the context returned last, or opens a new one when none is idle. The pool thus grows
  // to the largest number of leases held at the same time.
  RqMContext* acquire() {
    {
      const std::lock_guard<std::mutex> lock(poolMutexM);
      if (!idleM.empty()) {
        RqMContext* context = idleM.back();
        idleM.pop_back();
        return context;
      }
    }
    // The lock has been left by now, so other threads can take and return contexts while this one
    // is being opened.
    RqMContext* context = nullptr;
    const int result = rqmM.initSDK(&context);
    if (result != 0 || context == nullptr) engineFailed("RqMinitSDK", result);
    return context;
  }
  void release(RqMContext* contextA) {
    const std::lock_guard<std::mutex> lock(poolMutexM);
    // Contexts are kept open for reuse and closed only when the module is destroyed.
    idleM.push_back(contextA);
  }

  // The bytes followed by zeros up to the type's full size.
  std::vector<std::uint8_t> paddedCopy(const unsigned char* bytesA, unsigned sizeA, int typeA) const {
    // The larger of both sizes is taken, so bytes beyond the type's size are kept and not cut off.
    // Null bytes give zeros only.
    std::vector<std::uint8_t> copy(std::max<std::size_t>(typeSize(typeA), sizeA), 0);
    if (bytesA != nullptr) std::copy(bytesA, bytesA + sizeA, copy.begin());
    return copy;
  }

  std::size_t typeSize(int typeA) const {
    // The engine function is called with null pointers just for its answer, the size in bytes. An
    // answer of 0 or below counts as 0, on which Bounded falls back to a copy.
    const int size = rqmM.templateSize(nullptr, nullptr, static_cast<unsigned>(typeA));
    return size > 0 ? static_cast<std::size_t>(size) : 0;
  }

  // Engine type of a standard template type 0..3 (see CldFinger.h).
  static int standardType(int templateTypeA) {
    // The index is the caller's template type, for example 2 for engine type 16. The order is part
    // of the interface, and the range check below must follow the table's length.
    static constexpr int engineTypes[] = {2, 3, 16, 10};
    if (templateTypeA < 0 || templateTypeA > 3)
      throw std::invalid_argument("Standard template type " + std::to_string(templateTypeA) + " is not 0 to 3");
    return engineTypes[templateTypeA];
  }

  // The type-0 template of a packed grey image.
  std::vector<std::uint8_t> extract(const std::vector<std::uint8_t>& greyA, unsigned widthA, unsigned heightA,
                                    int resolutionA, int positionA, int impressionA, unsigned char& qualityA) {
    // The engine is not told the buffer's capacity, so the buffer must have the full size of the
    // type before the call.
    std::vector<std::uint8_t> out(typeSize(rqmTypeC));
    int length = 0;
    std::uint8_t quality = 0;
    Lease context(*this);
    const int result = rqmM.process(context.get(), greyA.data(), static_cast<int>(widthA), static_cast<int>(heightA),
                                    resolutionA, positionA, impressionA, rqmTypeC, out.data(), &length, &quality);
    if (result == noUsableFingerprintC)
      throw std::runtime_error("Finger engine: no usable fingerprint in the image (RqMprocess answered " +
                               std::to_string(result) + ")");
    if (result != 0) engineFailed("RqMprocess", result);
    out.resize(static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(out.size()))));
    // Set only on success; after an exception the caller's quality is unchanged.
    qualityA = quality;
    return out;
  }

  RqMClassification classification(const unsigned char* rqmA) const {
    int result = 0;
    // Uses the same reading as classificationIfReadable but turns a missing answer into an
    // exception that carries the engine's code.
    const std::optional<RqMClassification> found = classificationIfReadable(rqmA, &result);
    if (!found) engineFailed("RqMgetRpBClass", result);
    return *found;
  }

  // The template's classification; none, with the engine's answer in
  // resultA when given, when the engine cannot read one.
  std::optional<RqMClassification> classificationIfReadable(const unsigned char* rqmA, int* resultA = nullptr) const {
    int count = 0;
    char letters[8] = {};
    float confidence = 0;
    const int result = rqmM.getRpBClass(1, rqmA, &count, letters, &confidence);
    if (resultA != nullptr) *resultA = result;
    if (result != 0) return std::nullopt;
    RqMClassification found;
    found.count = count;
    // A count of 0 is still a valid answer: the letter and confidence then keep their defaults.
    // With several letters only the first is kept.
    if (count > 0) {
      found.letter = static_cast<unsigned char>(letters[0]);
      found.confidence = confidence;
    }
    return found;
  }

  // The engine's result; outA holds the converted template on 0. Only the
  // given position and impression override what the source states.
  int convert(const unsigned char* sourceA, int sourceTypeA, int targetTypeA, std::vector<std::uint8_t>& outA,
              int* positionA = nullptr, int* impressionA = nullptr) {
    int length = 0;
    // The buffer gets the target type's full size. On failure it keeps that size, filled with
    // whatever is there, so callers must test the result before they use it.
    outA.assign(typeSize(targetTypeA), 0);
    const int result = rqmM.convertTemplate(sourceA, sourceTypeA, positionA, impressionA, nullptr, nullptr, nullptr,
                                            nullptr, targetTypeA, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            outA.data(), &length);
    if (result == 0) outA.resize(static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(outA.size()))));
    return result;
  }

  // The minutia count of a gallery whose bytes hold what its header
  // states (44 + 12 n + pad); -1 when they do not.
  // The largest count of any RqF template (the palm flavour's).
  static int rqfCountLimit() { return RqF_7::GetMinutiaLimitForFlavor(7); }

  static int galleryCount(const unsigned char* dataA, unsigned sizeA) {
    // The first 36 bytes cover both header fields read here, the count at offset 2 and the pad
    // length at offset 31.
    if (dataA == nullptr || sizeA < 36) return -1;
    const int n = platform::bytes::readU16(dataA + 2);
    // With 50 minutiae and a pad byte of 4, at least 44 + 600 + 4 = 648 bytes must be there; more
    // are accepted.
    return n <= rqfCountLimit() && sizeA >= unsigned(44 + 12 * n + dataA[31]) ? n : -1;
  }

  // The count of the probe sample the reverse conversion reads (sample 22
  // of a 45-sample flavour, else sample 0) when its records lie inside the
  // bytes and within the counts the adaptor accepts; -1 otherwise.
  static int probeSourceCount(const unsigned char* dataA, unsigned sizeA, int flavourA) {
    if (dataA == nullptr || sizeA < 36) return -1;
    // The first sample's count sets the distance between samples, so it is limited before it is
    // used to find another one.
    const int first = platform::bytes::readU16(dataA + 2);
    if (first > rqfCountLimit()) return -1;
    std::size_t at = 0;
    // Samples lie 12 first + 796 bytes apart. With a first count of 50 that is 1396 bytes, so
    // sample 22 starts at 22 * 1396 = 30712.
    if ((flavourA >= 2 && flavourA <= 7) || (flavourA >= 10 && flavourA <= 12)) at = 22 * std::size_t(12 * first + 796);
    // The start of the chosen sample must lie inside the bytes before its own count is read.
    if (at + 36 > sizeA) return -1;
    const int n = platform::bytes::readU16(dataA + at + 2);
    // Continuing that example, a count of 40 needs 30712 + 772 + 160 = 31644 bytes. A count above
    // the first sample's is refused.
    return n <= first && at + 772 + 4 * std::size_t(n) <= sizeA ? n : -1;
  }

  // One probe sample of n minutiae with its largest pad.
  static int oneSampleCapacity(int nA) { return 780 + 12 * nA + 16; }

  [[noreturn]] static void notOfferedCreation(const char* kindA) {
    throw std::runtime_error(std::string(kindA) +
                             " template creation is not offered: no fingerprint engine provides it");
  }

  // Declared first and so destroyed last: the function pointers in rqmM are valid only while the
  // library is loaded.
  platform::dl::Library libraryM;
  const Exports rqmM;
  std::mutex poolMutexM;
  // Holds only contexts that are not on lease; guarded by poolMutexM.
  std::vector<RqMContext*> idleM;
  RecentClassifications recentM;
  std::mutex settingsMutexM;
  RqMSettingMap extractorVersionsM;
  RqMSettingMap sizeFactorsM;
};

// The base class is initialised before the members, so *moduleA is still valid there although
// moduleM then takes the pointer by move.
EnginePreparedGallery::EnginePreparedGallery(std::shared_ptr<const EngineFingerModule> moduleA,
                                             RqMPreparedTemplate* preparedA)
    : PreparedRqMGallery(*moduleA), moduleM(std::move(moduleA)), preparedM(preparedA) {}

// The module's share is released after this body, so the library is still loaded when the engine
// frees the template.
EnginePreparedGallery::~EnginePreparedGallery() { moduleM->freePrepared(preparedM); }

// Does nothing once errorA is set. The loader can thus resolve all functions in a row and test
// once at the end, and the text names the first one that failed.
template <class F>
void resolve(const platform::dl::Library& libraryA, const char* nameA, F& functionA, std::string& errorA) {
  if (!errorA.empty()) return;
  platform::SysResult<F> found = libraryA.Function<F>(nameA);
  if (found.ok())
    functionA = found.value();
  else
    errorA = found.error().Text();
}

std::shared_ptr<FingerModule> loadEngineModule() {
  const std::string file = platform::dl::LibraryFileName(engineLibraryC);
  // Returns the exception without throwing it, so that the throw stands where the control flow
  // ends.
  const auto failed = [&](const std::string& textA) {
    return std::runtime_error("Finger engine not available: " + file + ": " + textA);
  };
  platform::SysResult<platform::dl::Library> loaded = platform::dl::Library::Load(libraryFile());
  if (!loaded.ok()) throw failed(loaded.error().Text());
  Exports exports;
  std::string error;
  resolve(loaded.value(), "RqMinitSDK", exports.initSDK, error);
  resolve(loaded.value(), "RqMcloseSDK", exports.closeSDK, error);
  resolve(loaded.value(), "RqMallocateTemplateFmt", exports.templateSize, error);
  resolve(loaded.value(), "RqMprocess", exports.process, error);
  resolve(loaded.value(), "RqMloadTemplate", exports.loadTemplate, error);
  resolve(loaded.value(), "RqMprepareTemplate", exports.prepare, error);
  resolve(loaded.value(), "RqMmatchPrepared", exports.matchPrepared, error);
  resolve(loaded.value(), "RqMfreePrepared", exports.freePrepared, error);
  resolve(loaded.value(), "RqMmatchExFg5", exports.matchExFg5, error);
  resolve(loaded.value(), "RqMgetTemplateInfo", exports.templateInfo, error);
  resolve(loaded.value(), "RqMReadAngleOfstAndTol", exports.readAngle, error);
  resolve(loaded.value(), "RqMStoreAngleOfstAndTol", exports.storeAngle, error);
  resolve(loaded.value(), "RqMgetRpBClass", exports.getRpBClass, error);
  resolve(loaded.value(), "RqMsetRpBClass", exports.setRpBClass, error);
  resolve(loaded.value(), "RqMconvertTemplate", exports.convertTemplate, error);
  resolve(loaded.value(), "RqMconvertFG63toFG62", exports.fg63ToFg62, error);
  // A library that lacks even one of the functions is refused as a whole, so a module that exists
  // can carry out all its engine calls.
  if (!error.empty()) throw failed(error);
  return std::make_shared<EngineFingerModule>(std::move(loaded.value()), exports);
}

}  // namespace

std::shared_ptr<FingerModule> engineFingerModule() {
  static std::mutex mutex;
  static std::shared_ptr<FingerModule> module;
  // Held while loading as well, so threads that arrive together wait for one load and do not each
  // start their own.
  const std::lock_guard<std::mutex> lock(mutex);
  // When loading throws, module stays null and the next call tries again; a failure is not
  // remembered.
  if (!module) module = loadEngineModule();
  return module;
}

}  // namespace wtfpt::detail
