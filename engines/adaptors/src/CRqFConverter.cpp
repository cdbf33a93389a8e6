/*
 * Gives the RqF_7 converter classes their bodies, most of which forward to rqf functions and add
 * the object's own pruning settings, circle list or work buffers. The FG7 conversion does more
 * here: it unpacks the envelope through the engine, lays a bounded view over the unpacked bytes,
 * gathers side facts from the envelope and hands everything to the rqf writer. That view points
 * into the object's buffer, so the buffer must stay unchanged until the writer returns. Since the
 * work buffers belong to the object, two conversions on one object must not overlap.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "EngineExports.h"
#include "FylRqF7.h"
#include "rqf/CircumCircles.h"
#include "rqf/Fg5Conversion.h"
#include "rqf/Fg5Format.h"
#include "rqf/Fg7Conversion.h"
#include "rqf/GalleryOperations.h"
#include "rqf/ReverseConversion.h"
#include "rqf/RqFFormat.h"
#include "rqf/TemplateLogs.h"

namespace RqF_7 {

namespace {

// Both the allocation for one unpacked template and the size offered to the engine, so the two
// must stay equal.
constexpr int kUnpackedCapacity = 151057;
// Bytes that must remain after the last minutia before the engine is asked for the quality map.
constexpr int kMapHeaderSize = 4;

// The integrals and minutiae of an unpacked template of `size` bytes; counts
// that would reach past it are cut to what it holds.
rqf::VuntaView ViewOf(const detail::EngineExports& engine, std::uint8_t* unpacked, int size) {
  // The sections are looked up in order, and a count that had to be cut ends the walk: whatever
  // would follow it is not searched for and keeps its default of zero.
  rqf::VuntaView view;
  short integrals = 0, minutiae = 0, across = 0, down = 0;
  const auto room = [&](const std::uint8_t* from, std::size_t recordSize) {
    // Whole records that fit between `from` and the end of the template: with 30 bytes left,
    // 14-byte integrals give 2. A pointer at or past the end gives 0.
    const std::ptrdiff_t left = unpacked + size - from;
    return left > 0 ? int(std::size_t(left) / recordSize) : 0;
  };
  view.integrals = engine.integrals(unpacked, &integrals);
  view.integralCount = std::clamp(int(integrals), 0, room(view.integrals, rqf::kVuntaIntegralSize));
  // Also taken for a negative count, which the clamp turned into 0. The view then has no minutiae,
  // and TemplateFromFG7 answers -102.
  if (view.integralCount != integrals) return view;
  view.minutiae = engine.minutiae(unpacked, &minutiae);
  // Only the upper side is bounded here. A negative count stays negative and is refused by the
  // caller's `<= 0` test.
  view.minutiaCount = std::min({int(minutiae), room(view.minutiae, rqf::kVuntaMinutiaSize), rqf::kVuntaMaxMinutiae});
  // The map is read only when the minutia count was kept as it stood and its header still fits
  // behind the records. The max keeps a negative count from moving the pointer backwards.
  if (view.minutiaCount == minutiae &&
      room(view.minutiae + std::size_t(std::max(0, int(minutiae))) * rqf::kVuntaMinutiaSize, 1) >= kMapHeaderSize) {
    engine.qualityMap(unpacked, &across, &down);
    view.mapColumns = across, view.mapRows = down;
  }
  return view;
}

// Crop and class are optional: each is stored only if its reader returns 0 and reports something
// present, otherwise the defaults of EnvelopeFacts remain. Of several classes the first letter is
// kept, along with the full count.
rqf::EnvelopeFacts FactsOf(const detail::EngineExports& engine, const unsigned char* envelope) {
  rqf::EnvelopeFacts f;
  engine.readAngle(nullptr, envelope, &f.angleUsed, &f.angleOffset, &f.angleTolerance, &f.angleConfidence);
  static const int kFlag = 1;
  int present = 0, x = 0, y = 0;
  if (engine.cropOffset(&kFlag, 0, envelope, &present, &x, &y) == 0 && present)
    f.hasCrop = true, f.cropX = x, f.cropY = y;
  int count = 0;
  char letters[8] = {};
  float confidence = 0;
  if (engine.rpbClass(1, envelope, &count, letters, &confidence) == 0 && count > 0)
    f.classCount = count, f.classLetter = letters[0], f.classConfidence = confidence;
  return f;
}

}  // namespace

int GetMinutiaLimitForFlavor(int flavor) { return rqf::GetMinutiaLimitForFlavor(flavor); }
int GetProbeTemplateSize(int flavor, int n) { return rqf::GetProbeTemplateSize(flavor, n); }
int GetGalleryTemplateSize(int flavor, int n) { return rqf::GetGalleryTemplateSize(flavor, n); }
int AngThresholdsAndPreRotSamplesFromFlavor(int flavor, int& narrow, int& wide, int& samples) {
  return rqf::AngThresholdsAndPreRotSamplesFromFlavor(flavor, narrow, wide, samples);
}
unsigned char CalculateProbeChecksum(const unsigned char* sample) { return rqf::CalculateProbeChecksum(sample); }
unsigned char CalculateGalleryChecksum(const unsigned char* templ) { return rqf::CalculateGalleryChecksum(templ); }

// Scratch space kept between calls, so that the large unpacking buffer is allocated once per
// converter and not once per conversion.
struct CRqFConverter::Buffers {
  rqf::Fg5Work fg5;
  std::vector<std::uint8_t> unpacked = std::vector<std::uint8_t>(kUnpackedCapacity);
  rqf::Fg7Work fg7;
};

CRqFConverter::CRqFConverter() : buffers_(std::make_unique<Buffers>()) {}

// Copies settings and circles but allocates new buffers, so a copy can convert independently of
// its source.
CRqFConverter::CRqFConverter(const CRqFConverter& other)
    : buffers_(std::make_unique<Buffers>()),
      distanceKind_(other.distanceKind_),
      qualityWeight_(other.qualityWeight_),
      distanceBase_(other.distanceBase_),
      circumcircles_(other.circumcircles_) {}

// The target keeps its own buffers, as their contents are not part of a converter's value.
CRqFConverter& CRqFConverter::operator=(const CRqFConverter& other) {
  distanceKind_ = other.distanceKind_;
  qualityWeight_ = other.qualityWeight_;
  distanceBase_ = other.distanceBase_;
  circumcircles_ = other.circumcircles_;
  return *this;
}

// Defaulted here and not in the class because unique_ptr needs the complete Buffers type to
// destroy it.
CRqFConverter::~CRqFConverter() = default;

// Returns -101, -103 or -104 for a null argument, -1 for a flavour outside 0..12, 101 plus the
// engine's code when unpacking fails, 100 when it yields no bytes, -102 without minutiae, and
// otherwise the writer's result. `*size` is untouched until unpacking has succeeded.
int CRqFConverter::TemplateFromFG7(const unsigned char* envelope, unsigned char* out, int* size, int flavor, bool probe,
                                   unsigned short maxMinutiae, int width, int height) {
  if (!envelope) return -101;
  if (!out) return -103;
  if (!size) return -104;
  if (flavor < 0 || flavor > 12) return -1;
  const detail::EngineExports& engine = detail::Engine();
  const int limit = rqf::GetMinutiaLimitForFlavor(flavor);
  // Bounded by the flavour's limit, so a large request such as 65535 does not clear more than the
  // largest template of that flavour.
  const int cleared = std::min(int(maxMinutiae), limit);
  const int clearSize =
      probe ? rqf::GetProbeTemplateSize(flavor, cleared) : rqf::GetGalleryTemplateSize(flavor, cleared);
  // The output is cleared before unpacking, so it is already zeroed when the engine refuses the
  // envelope. The test matters because a negative size would become huge as size_t.
  if (clearSize > 0) std::memset(out, 0, std::size_t(clearSize));

  // Goes in as the buffer's capacity and comes back as the unpacked size, which is capped again
  // below before it bounds the view.
  int unpackedSize = kUnpackedCapacity;
  const int c = engine.decompress(envelope, buffers_->unpacked.data(), &unpackedSize);
  if (c != 0) return 101 + c;
  if (unpackedSize <= 0) return 100;
  *size = 0;

  const rqf::VuntaView view = ViewOf(engine, buffers_->unpacked.data(), std::min(unpackedSize, kUnpackedCapacity));
  if (view.minutiaCount <= 0) return -102;
  const rqf::EnvelopeFacts facts = FactsOf(engine, envelope);
  // The request is raised to at least 3 minutiae and held to the flavour's limit: 0 becomes 3.
  const rqf::Fg7Request request{flavor, probe, std::clamp(int(maxMinutiae), 3, limit), width, height};
  return rqf::WriteRqFFromVunta(view, facts, request, {distanceKind_, qualityWeight_, distanceBase_}, buffers_->fg7,
                                out, size);
}

int CRqFConverter::TemplateFromFG5(const unsigned char* fg5, unsigned char* out, int* size, int flavor, bool probe,
                                   unsigned short maxMinutiae, short angleOffset, unsigned char angleMark, int width,
                                   int height) {
  return rqf::TemplateFromFG5(fg5, {flavor, probe, maxMinutiae, angleOffset, angleMark, width, height}, buffers_->fg5,
                              out, size);
}

void CRqFConverter::TrimFG5(const unsigned char* in, unsigned char* out, int dx, int dy, int maxMinutiae, int method,
                            bool palm) {
  rqf::TrimFG5(in, out, dx, dy, maxMinutiae, method, palm);
}

int CRqFConverter::CalculateQuality(const unsigned char* fg5, int* spacing) {
  // A negative count is treated as 0, and the count is checked before it sizes the scratch array.
  // The array's extra element keeps its data pointer usable when there are no minutiae.
  const int n = std::max<int>(rqf::ReadI16(fg5 + rqf::kFg5CountAt), 0);
  rqf::RequireMinutiaCount("FG5 template quality", n, rqf::kFg5MaxMinutiae);
  std::vector<std::int64_t> wide(std::size_t(n) + 1);
  rqf::CalculateFg5Quality(fg5, wide.data());
  // The shared routine works in 64 bits while this interface returns int, so `spacing` needs room
  // for n values.
  for (int i = 0; i < n; ++i) spacing[i] = int(wide[std::size_t(i)]);
  return 0;
}

int CRqFConverter::ConvertGalleryToProbe(const unsigned char* gallery, int flavor, unsigned char* probe, int* size) {
  return rqf::ConvertGalleryToProbe(gallery, flavor, probe, size);
}

int CRqFConverter::TrimRqFTemplate(const unsigned char* gallery, int maxMinutiae, unsigned char* out, int* size) {
  return rqf::TrimRqFTemplate(gallery, maxMinutiae, out, size);
}

int CRqFConverter::LogGalleryTemplateToFile(const char* path, const unsigned char* gallery) {
  return rqf::LogGalleryTemplateToFile(path, gallery);
}

int CRqFConverter::LogProbeTemplateToFile(const char* path, const unsigned char* probe, int flavor) {
  return rqf::LogProbeTemplateToFile(path, probe, flavor);
}

int CRqFConverter::LogGalleryTemplateToFile(const char* path, const unsigned char* gallery, std::size_t length) {
  return rqf::LogGalleryTemplateToFile(path, gallery, length);
}

int CRqFConverter::LogProbeTemplateToFile(const char* path, const unsigned char* probe, int flavor,
                                          std::size_t length) {
  return rqf::LogProbeTemplateToFile(path, probe, flavor, length);
}

// Replaces this object's circle list, while the AddCircumCircle methods append to it.
int CRqFConverter::CreateCircumCircles(const unsigned char* minutiae, int n, int window, int largestRadius,
                                       int smallestRadius) {
  return rqf::CreateCircumCircles(circumcircles_, minutiae, n, window, largestRadius, smallestRadius);
}

int CRqFConverter::AddCircumCircle(int x1, int y1, int x2, int y2, int x3, int y3, float angle, int largestRadius,
                                   int smallestRadius) {
  return rqf::AddCircumCircle(circumcircles_, x1, y1, x2, y2, x3, y3, angle, largestRadius, smallestRadius);
}

int CRqFConverter::AddCircumCircle(float x, float y, float radius, float angle) {
  return rqf::AddCircumCircle(circumcircles_, x, y, radius, angle);
}

// Uses no state of the object, so it is independent of the circle list.
int CRqFConverter::BuildMntNbrDescriptor(int cx, int cy, int referenceAngle, const unsigned char* minutiae, int n,
                                         int area, int cells, int bins, unsigned char* bitmap, int& count) {
  return rqf::BuildMntNbrDescriptor(cx, cy, referenceAngle, minutiae, n, area, cells, bins, bitmap, count);
}

int CRqFReverseConverter::FG5_from_RqF_16Nbrs_16BitNbrIndices(const unsigned char* rqf, int flavor, bool probe,
                                                              unsigned char* out, unsigned int* size) {
  return rqf::FG5_from_RqF_16Nbrs_16BitNbrIndices(rqf, flavor, probe, out, size);
}

}  // namespace RqF_7
