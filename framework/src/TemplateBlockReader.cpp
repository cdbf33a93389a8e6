#include "framework/TemplateBlockReader.h"

#include "CvaFinger/CldFinger.h"
#include "FrameworkError.h"
#include "FylRqF7.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"
#include "platform/common/ByteOrder.h"
#include "recognition/FeatureSet.h"
#include "recognition/LFAEngine.h"
#include "recognition/ProbeImage.h"
#include "sta/STAConfig.h"
#include "sta/STATemplates.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr unsigned validationFailureC = 300;

using wtidy::TemplatePart;

// What a reader threw, as text.
std::string caughtText() {
  try {
    throw;
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() != nullptr ? e.getMessage() : "";
  } catch (const std::exception& e) {
    return e.what();
  } catch (const char* text) {
    return text != nullptr ? text : "";
  } catch (...) {
    return "unknown exception";
  }
}

std::string trimmed(std::string textA) {
  while (!textA.empty() && (textA.back() == '\n' || textA.back() == ' ')) textA.pop_back();
  return textA;
}

[[noreturn]] void readerNotAvailable(wtidy::Algorithm algorithmA, const std::string& causeA) {
  kqxcp::throwCodedError(
      "The " + wtidy::Types::algorithm2Text(algorithmA) + " template reader is not available: " + causeA, revisionC,
      17);
}

// A part's length is part of its format: bytes beyond what its layout
// states are refused as a template cut short is.
std::string extraBytes(std::size_t statedA, unsigned sizeA) {
  if (statedA >= sizeA) return {};
  return "its layout ends after " + std::to_string(statedA) + " bytes, " + std::to_string(sizeA - statedA) +
         " bytes follow";
}

// The face module's STA readers under its default configurations.
std::string unreadableSta(TemplatePart partA, const unsigned char* dataA, unsigned sizeA) {
  static const RD::STAConfigList configsS;
  std::size_t stated = 0;
  try {
    if (partA == TemplatePart::gallery) {
      RD::STAGalleryTemplate gallery;
      gallery.read(dataA, sizeA, configsS);
      stated = gallery.size();
    } else {
      stated = RD::STAProbeTemplate::checkLayout(dataA, sizeA, configsS);
    }
  } catch (...) {
    return trimmed(caughtText());
  }
  return extraBytes(stated, sizeA);
}

// One LFA engine per algorithm, made on first use.
const kqegm::LFAEngine& lfaEngine(wtidy::Algorithm algorithmA) {
  static std::mutex mutexS;
  static std::map<wtidy::Algorithm, std::unique_ptr<kqegm::LFAEngine>> enginesS;
  std::lock_guard<std::mutex> lock(mutexS);
  auto& engine = enginesS[algorithmA];
  if (!engine) {
    try {
      engine = std::make_unique<kqegm::LFAEngine>(static_cast<KQint32>(algorithmA));
    } catch (...) {
      readerNotAvailable(algorithmA, caughtText());
    }
  }
  return *engine;
}

std::string unreadableLfa(wtidy::Algorithm algorithmA, TemplatePart partA, const unsigned char* dataA,
                          unsigned sizeA) {
  const kqegm::LFAEngine& engine = lfaEngine(algorithmA);
  RD::BVector<float> a;
  RD::BVector<float> b;
  // What the engine writes of the template read is the length it states.
  std::ostringstream written(std::ios::binary);
  try {
    if (partA == TemplatePart::gallery) {
      std::unique_ptr<RD::CFeatureSet> gallery(engine.readGalleryFromBlob(dataA, sizeA, algorithmA, a, b));
      engine.write(gallery.get(), written, a, b);
    } else {
      std::unique_ptr<RD::CProbeImage> probe(engine.readProbeFromBlob(dataA, sizeA, algorithmA, a, b));
      if (probe->featureSets.empty()) return "the probe holds no feature sets";
      engine.write(probe.get(), written, a, b);
    }
  } catch (...) {
    return trimmed(caughtText());
  }
  return extraBytes(written.str().size(), sizeA);
}

// RqF layout: a header of 36 bytes (gallery) or 772 bytes (probe sample)
// stating the version bits at byte 0, the checksum at byte 1, the minutia
// count at byte 2 and the pad at byte 31, then 12 bytes per minutia, the
// pad and an 8-byte tail. A probe holds one sample or 45 pre-rotated ones.
std::string unreadableRqfSide(const unsigned char* dataA, unsigned sizeA, bool probeA, int expectedCountA) {
  constexpr unsigned versionProbeC = 8, versionPalmC = 2, padAtC = 31;
  const unsigned header = probeA ? 780u : 44u;
  if (sizeA < header) return "shorter than the " + std::to_string(header) + "-byte header";
  const unsigned version = dataA[0];
  if (probeA && (version & versionProbeC) == 0) return "its header does not mark a probe";
  if (!probeA && (version & versionProbeC) != 0 && (version & versionPalmC) == 0) return "its header marks a probe";
  const unsigned count = platform::bytes::readU16(dataA + 2);
  if (count > 250) return "its header states " + std::to_string(count) + " minutiae, more than 250";
  if (expectedCountA >= 0 && count != unsigned(expectedCountA)) return "its samples state different minutia counts";
  if (dataA[padAtC] >= 16) return "its header states a pad of " + std::to_string(dataA[padAtC]) + " bytes";
  const unsigned stated = header + 12u * count + dataA[padAtC];
  if (stated > sizeA) return "its header states " + std::to_string(stated) + " bytes";
  if (count == 0) return "its header states no minutiae";
  const unsigned char checksum = probeA ? RqF_7::CalculateProbeChecksum(dataA) : RqF_7::CalculateGalleryChecksum(dataA);
  if (checksum != dataA[1]) return "its checksum does not match its bytes";
  return {};
}

std::string unreadableRqf(TemplatePart partA, const unsigned char* dataA, unsigned sizeA) {
  // A probe part may hold the gallery form, which the finger stages turn into a probe.
  constexpr unsigned versionProbeC = 8;
  constexpr unsigned padAtC = 31;
  if (partA == TemplatePart::gallery || (dataA[0] & versionProbeC) == 0) {
    const std::string reason = unreadableRqfSide(dataA, sizeA, false, -1);
    return reason.empty() ? extraBytes(44u + 12u * platform::bytes::readU16(dataA + 2) + dataA[padAtC], sizeA) : reason;
  }
  if (sizeA < 40) return "shorter than the 40-byte sample head";
  // Pre-rotated probes count their samples down from 45 at byte 38.
  constexpr unsigned countdownAtC = 38, preRotatedC = 45;
  const unsigned count = platform::bytes::readU16(dataA + 2);
  const unsigned long long stride = 796ull + 12ull * count;
  const bool preRotated = platform::bytes::readU16(dataA + countdownAtC) == preRotatedC;
  if (preRotated && preRotatedC * stride > sizeA) {
    return "its " + std::to_string(sizeA) + " bytes do not hold the 45 pre-rotated samples of " +
           std::to_string(stride) + " bytes its head states";
  }
  const unsigned samples = preRotated ? preRotatedC : 1u;
  for (unsigned k = 0; k < samples; ++k) {
    const unsigned char* sample = dataA + k * stride;
    std::string reason = unreadableRqfSide(sample, unsigned(sizeA - k * stride), true, preRotated ? int(count) : -1);
    if (reason.empty() && preRotated && platform::bytes::readU16(sample + countdownAtC) != preRotatedC - k) {
      reason = "its sample count does not run down";
    }
    if (!reason.empty()) return preRotated ? "probe sample " + std::to_string(k) + ": " + reason : reason;
  }
  return extraBytes(preRotated ? preRotatedC * stride : 780u + 12u * count + dataA[padAtC], sizeA);
}

// The bytes an rqm template states: the 8-byte envelope ("FG", version 6)
// and the payload whose length opens it, then the 32-byte trailer when one
// follows (marked 8). Other layouts state none and are taken whole.
std::size_t rqmStatedSize(const unsigned char* dataA, unsigned sizeA) {
  constexpr std::size_t envelopeC = 8, trailerC = 32;
  if (sizeA < envelopeC + 4 || dataA[0] != 'F' || dataA[1] != 'G' || dataA[2] != 6) return sizeA;
  const std::size_t payloadEnd = envelopeC + platform::bytes::readU32(dataA + envelopeC);
  if (payloadEnd > sizeA) return sizeA;
  const bool trailer = payloadEnd + trailerC <= sizeA && platform::bytes::readU16(dataA + payloadEnd) == 8;
  return trailer ? payloadEnd + trailerC : payloadEnd;
}

// The finger engine's gallery preparation reads rqm templates; a module
// without a prepared form (a host's own) reads none.
std::string unreadableRqm(const unsigned char* dataA, unsigned sizeA) {
  std::shared_ptr<wtfpt::FingerModule> module;
  try {
    module = wtfpt::registeredFingerModule();
  } catch (...) {
    readerNotAvailable(wtidy::rqm, caughtText());
  }
  try {
    std::ignore = module->prepareRqMGallery(dataA, sizeA);
  } catch (...) {
    return trimmed(caughtText());
  }
  return extraBytes(rqmStatedSize(dataA, sizeA), sizeA);
}

// Iris codes: halves of 256 code and 256 mask bytes; a half whose mask
// marks no usable bit cannot be compared. Codes of the older layout are
// checked by length only.
std::string unreadableIris(KQuint16 algorithmVersionA, const unsigned char* dataA, unsigned sizeA) {
  constexpr unsigned halfC = 512;
  if (sizeA != halfC && sizeA != 2 * halfC) return "an iris code has 512 or 1024 bytes";
  if (algorithmVersionA == 1) return {};
  for (unsigned half = 0; half < sizeA / halfC; ++half) {
    const unsigned char* mask = dataA + half * halfC + halfC / 2;
    if (std::all_of(mask, mask + halfC / 2, [](unsigned char byteA) { return byteA == 0; })) {
      return "the mask of half " + std::to_string(half) + " marks no usable bit";
    }
  }
  return {};
}

// The formats in which a part of one repeated byte is never a template. Iris
// codes are bit fields of any value: a zero-filled one fails the mask rule.
bool repeatedByteIsCorrupt(wtidy::Algorithm algorithmA) {
  switch (algorithmA) {
    case wtidy::sta:
    case wtidy::lfa:
    case wtidy::lfaLowRes:
    case wtidy::lfaIlmSb:
    case wtidy::rqf:
    case wtidy::rqm: return true;
    default: return false;
  }
}

std::string byteText(unsigned char byteA) {
  constexpr const char* digitsC = "0123456789ABCDEF";
  return std::string("0x") + digitsC[byteA >> 4] + digitsC[byteA & 15];
}

const char* partName(TemplatePart partA) { return partA == TemplatePart::gallery ? "gallery" : "probe"; }

}  // namespace

namespace wtidy {

std::string unreadableTemplate(Algorithm algorithmA, KQuint16 algorithmVersionA, TemplatePart partA,
                               const unsigned char* dataA, unsigned sizeA) {
  if (dataA == nullptr || sizeA == 0) return "it is empty";
  if (repeatedByteIsCorrupt(algorithmA) && std::all_of(dataA, dataA + sizeA, [&](unsigned char byteA) { return byteA == dataA[0]; }))
    return "its bytes are all " + byteText(dataA[0]) + ", as a failed write leaves them";
  switch (algorithmA) {
    case sta: return unreadableSta(partA, dataA, sizeA);
    case lfa:
    case lfaLowRes:
    case lfaIlmSb: return unreadableLfa(algorithmA, partA, dataA, sizeA);
    case rqf: return unreadableRqf(partA, dataA, sizeA);
    case rqm: return unreadableRqm(dataA, sizeA);
    case cldIrisHalvekSdk: return unreadableIris(algorithmVersionA, dataA, sizeA);
    default: return {};
  }
}

void requireReadableBlock(const TemplateBlockImp& blockA, TemplatePart partA, const std::string& whereA) {
  TemplatePart part = partA;
  if (part == TemplatePart::probe && blockA.probeSize() == 0) part = TemplatePart::gallery;
  const unsigned char* data = part == TemplatePart::gallery ? blockA.galleryDataPtr() : blockA.probeDataPtr();
  const unsigned size = part == TemplatePart::gallery ? blockA.gallerySize() : blockA.probeSize();
  if (data == nullptr || size == 0) return;
  const std::string reason = unreadableTemplate(blockA.algorithm(), blockA.algorithmVersion(), part, data, size);
  if (reason.empty()) return;
  kqxcp::throwCodedError("Corrupt " + Types::algorithm2Text(blockA.algorithm()) + " template block in the " + whereA +
                             ": its " + partName(part) + " part of " + std::to_string(size) + " bytes does not read (" +
                             reason + ")",
                         revisionC, validationFailureC);
}

void requireReadableRecord(const IdRecordImp& recordA, TemplatePart partA, const std::string& whereA) {
  for (const TemplateKey& key : recordA.getTemplateKeys(anyModality, Instance(0xFFFF))) {
    const TemplateImp* templ = recordA.getTemplateByKey(key);
    if (templ == nullptr) continue;
    for (const auto& [algorithm, block] : templ->templateBlockMap()) {
      if (block) {
        requireReadableBlock(*block, partA,
                             whereA + " (" + Types::modality2Text(key.modality) + ", " +
                                 Types::instance2Text(key.instance) + ")");
      }
    }
  }
}

}  // namespace wtidy
