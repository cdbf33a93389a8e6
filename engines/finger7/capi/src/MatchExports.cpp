// Loading a gallery template and matching probes against it: the engine
// comparator's score, the pair matcher's score and their fusion. Caller
// templates are only read; an angle offset that is not to be used is cleared
// in a copy.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Context.h"
#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"
#include "finger7/MatchScores.h"
#include "finger7/MinutiaSet.h"
#include "finger7/TemplateConversion.h"

using namespace finger7;
using namespace finger7::capi;

namespace {

constexpr std::size_t kOffsetByte = 8, kImpressionByte = 10, kCountByte = 11, kUnflaggedByte = 13;
constexpr std::size_t kAngleByte = 20, kWidthByte = 52, kHeightByte = 54;
constexpr float kRerunAbove = 2.0f;
constexpr std::size_t kMaxListedPairs = 2560;

bool EngineType(unsigned type) { return type == 0 || type == 14; }

// An engine template inside its envelope: a copy of the template (header and
// finger part) and the header fields the match reads.
struct EngineTemplate {
  std::vector<std::uint8_t> bytes;
  std::span<const std::uint8_t> envelope;
  std::uint8_t impression = 0, angle = 0, offset = 0;
  std::int16_t count = 0, unflagged = 0;
  int width = 0, height = 0;
};

// False when the envelope or the template length is not valid.
bool ReadEngineTemplate(std::span<const std::uint8_t> bytes, EngineTemplate& t) {
  t.envelope = bytes;
  int version = 0, subVersion = 0;
  const std::uint8_t* payload = FindFG6PayloadVersion(t.envelope, &version, &subVersion);
  if (!payload) return false;
  const std::uint32_t length = ReadU32(payload);
  if (length < 56 || length > kMaxTemplateLength || length > t.envelope.size() - kEnvelopeSize) return false;
  t.bytes.assign(payload, payload + length);
  t.impression = payload[subVersion == 3 ? kImpressionByte : kAngleByte];
  t.angle = payload[subVersion == 3 ? kAngleByte : kImpressionByte];
  t.offset = payload[kOffsetByte];
  t.count = ReadI16(payload + kCountByte);
  t.unflagged = payload[kUnflaggedByte];
  t.width = ReadU16(payload + kWidthByte);
  t.height = ReadU16(payload + kHeightByte);
  return true;
}

AngleRules Rules(const RqMContext* ctx) {
  return {ctx->useAngleOffsetAndTolerance != 0, ctx->rotationTolerance, ctx->angleOffsetConfidence};
}

// Whether the context uses the offset a template of this angle byte stores.
bool OffsetUsed(const RqMContext* ctx, std::uint8_t angle) {
  return ctx->useAngleOffsetAndTolerance && (angle & 0x80) && ((angle >> 5) & 3) >= ctx->angleOffsetConfidence;
}

// Clears the offset byte of the copy unless the stored offset is to be used.
void ApplyOffsetRule(const RqMContext* ctx, EngineTemplate& t) {
  if (!OffsetUsed(ctx, t.angle)) t.bytes[kOffsetByte] = 0;
}

// Any type as a type-7 record (bytes). 0 or the conversion's code.
int ToSetRecord(std::span<const std::uint8_t> bytes, unsigned type, std::vector<std::uint8_t>& out) {
  MinutiaSet set;
  if (type == 1) {
    if (FG5ToMinutiaSet(SkipFG54Envelope(bytes), set) != 0) return kEngineFailed;
    out = WriteMinutiaSet(set);
    return 0;
  }
  if (type == 7) {
    if (ReadMinutiaSet(bytes, set) != 0) return kBadArgument;
    out.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(kSetHeaderSize + kSetEntrySize * set.entries.size()));
    return 0;
  }
  TemplateFields given, used;
  return ConvertTemplate(bytes, int(type), given, 7, used, out);
}

std::vector<SetEntry> Entries(const std::vector<std::uint8_t>& record) {
  MinutiaSet set;
  if (ReadMinutiaSet(record, set) != 0) return {};
  return set.entries;
}

int RecordCount(const std::vector<std::uint8_t>& record) {
  return record.size() >= kSetHeaderSize ? int((record.size() - kSetHeaderSize) / kSetEntrySize) : 0;
}

// The probe's image size: its envelope's for the engine's types, else what
// its record states; 0 x 0 when unknown.
std::pair<int, int> ProbeImageSize(const void* probe, unsigned type) {
  int mask = 0, v[7] = {};
  char pattern = 0;
  if (RqMgetTemplateInfo(probe, type, &mask, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &pattern) != 0)
    return {0, 0};
  if (!(mask & RQM_INFO_WIDTH) || !(mask & RQM_INFO_HEIGHT)) return {0, 0};
  return {v[2], v[3]};
}

// The search region of the context and the probe's size: an active region
// needs a known size, else the probe is matched whole.
struct RegionScope {
  RegionScope(RqMContext* c, std::pair<int, int> size) : ctx(c) {
    ctx->matcher->SetImageSize(size.first, size.second);
    const auto& r = ctx->engine->HasComparator() ? ctx->engine->Comparator()->switches() : ComparatorSwitches{};
    active = r.roiOn && size.first > 0 && size.second > 0;
    suspended = r.roiOn && !active;
    if (suspended) ctx->matcher->SetRegion(false, 0, 0, 100, 100);
    if (r.roiOn) box = {r.roi[0] * size.first / 100, r.roi[2] * size.first / 100, r.roi[1] * size.second / 100,
                        r.roi[3] * size.second / 100};
    roi = r.roi;
  }
  ~RegionScope() {
    if (suspended) ctx->matcher->SetRegion(true, roi[0], roi[1], roi[2], roi[3]);
  }
  RqMContext* ctx;
  bool active = false, suspended = false;
  std::array<std::uint8_t, 4> roi{};
  Box box{-32768, 32767, -32768, 32767};
};

// The comparator's decoded map of a side as the matcher's map of `side`.
void CopyComparatorMap(CMinutiaMatcher& m, MapSide side, const ComparisonSide* from, int width, int height) {
  const int columns = (width + 7) / 8, rows = (height + 7) / 8;
  if (from && from->map.size() >= std::size_t(columns) * std::size_t(rows))
    m.SetMap(side, columns, rows, from->map);
  else
    m.SetMap(side, 0, 0, {});
}

// Two-way pair match against the gallery copy: max of the directions that
// succeeded, with the maps exchanged for the reverse one. `forward` false
// skips the first direction (counted as 0 and successful).
MatchResult TwoWay(CMinutiaMatcher& m, const std::vector<std::uint8_t>& gallery,
                   const std::vector<std::uint8_t>& probe, bool forward = true, bool reverse = true) {
  MatchResult f{kMatchOk, 0}, b{kMatchOk, 0};
  if (forward) f = m.MatchPair(gallery, probe);
  if (!reverse) return f;
  m.ExchangeMaps();
  b = m.MatchPair(probe, gallery);
  m.ExchangeMaps();
  if (f.code == kMatchOk && b.code == kMatchOk) return {kMatchOk, std::max(f.score, b.score)};
  if (f.code == kMatchOk) return f;
  if (b.code == kMatchOk) return b;
  return {f.code, 0};
}

// The pending type-0 gallery's record (a prepared one's, else written from
// the set now), into the pair matcher (as its load would have put it) and
// the two-way copy.
void WritePendingGallery(RqMContext* ctx) {
  if (!ctx->galleryRecordPending) return;
  const std::vector<std::uint8_t>* record = ctx->pendingRecord;
  if (!record) {
    BuildSectorNeighbours(ctx->pendingGallerySet);
    ctx->gallerySetSource.clear();
    ctx->gallerySetRecord = WriteMinutiaSet(ctx->pendingGallerySet);
    ctx->gallerySetCount = int(ctx->pendingGallerySet.entries.size());
    ctx->gallerySetSource.swap(ctx->pendingGallerySource);
    record = &ctx->gallerySetRecord;
  }
  if (ctx->pendingTwoWayCopy) ctx->galleryCopy = *record;
  ctx->matcher->LoadReservedGallery(*record);
  ctx->galleryRecordPending = false;
}

// The pair matcher's side of a type-0 gallery whose record is ready or
// waits: reserved now, so the load answers as it would have.
int ReservePendingGallery(RqMContext* ctx, int count) {
  if (const std::int16_t rc = ctx->matcher->ReserveGallery(count); rc != kMatchOk) return rc;
  ctx->pendingTwoWayCopy = ctx->twoWayMatching != 0;
  ctx->galleryRecordPending = true;
  return 0;
}

// The bytes a type-0 gallery is made of: its envelope, payload and, from
// sub-version 3, trailer. The caller's buffer may end there, short of the
// type's buffer size, so nothing past them is read.
std::span<const std::uint8_t> GalleryTemplateBytes(std::span<const std::uint8_t> buffer) {
  int version = 0, subVersion = 0;
  const std::uint8_t* payload = FindFG6PayloadVersion(buffer, &version, &subVersion);
  if (!payload) return buffer.first(0);
  const std::size_t used = kEnvelopeSize + ReadU32(payload) + (subVersion >= 3 ? kTrailerSize : 0);
  return buffer.first(std::min(used, buffer.size()));
}

// A type-0 gallery for the pair matcher: the set is read now, so the load
// answers as before, but its sector neighbours, the longest part, wait until
// a match needs the record (pairs the comparator scores 0 never reach the
// pair matcher). The bytes of the last written record take that record.
int LoadEngineGallerySet(RqMContext* ctx, const void* gallery, bool engineLoaded) {
  const std::span<const std::uint8_t> bytes = GalleryTemplateBytes(TypeBytes(gallery, 0));
  if (!bytes.empty() && std::ranges::equal(bytes, ctx->gallerySetSource)) {
    if (!engineLoaded) return 0;
    const int rc = ReservePendingGallery(ctx, ctx->gallerySetCount);
    if (rc == 0) ctx->pendingRecord = &ctx->gallerySetRecord;
    return rc;
  }
  ctx->pendingGallerySource.clear();
  const int conversion = ReadUnlinkedEngineSet(bytes, ctx->pendingGallerySet);
  if (conversion != 0 || !engineLoaded) return conversion;
  ctx->pendingGallerySource.assign(bytes.begin(), bytes.end());
  return ReservePendingGallery(ctx, int(ctx->pendingGallerySet.entries.size()));
}

int LoadTemplate(RqMContext* ctx, unsigned type, const void* gallery) {
  ctx->loadedType = std::int32_t(type);
  ctx->galleryRecordPending = false;
  ctx->pendingRecord = nullptr;
  ctx->galleryCopy.clear();
  ctx->galleryImpression = 0;
  ctx->galleryUnflaggedCount = 0;
  int engineCode = 0;
  EngineTemplate t;
  const bool engine = EngineType(type);
  if (engine) {
    if (!ReadEngineTemplate(TypeBytes(gallery, type), t)) return kBadArgument;
    ctx->galleryImpression = t.impression;
    ctx->galleryUnflaggedCount = t.unflagged;
    ApplyOffsetRule(ctx, t);
    engineCode = ctx->engine->EngineLoadGallery(t.bytes);
  }
  if (type == 0) {
    if (ctx->engine->HasComparator())
      CopyComparatorMap(*ctx->matcher, MapSide::kGallery, ctx->engine->Comparator()->gallerySide(0), t.width,
                        t.height);
    const int conversion = LoadEngineGallerySet(ctx, gallery, engineCode == 0);
    ctx->galleryMinutiaCount = std::int16_t(conversion == 0 ? t.count : 0);
    ctx->galleryRotationTolerance = ctx->rotationTolerance;
    ctx->galleryAngleOffset = 0;
    return conversion != 0 ? conversion : engineCode;
  }
  std::vector<std::uint8_t> record;
  const int conversion = ToSetRecord(TypeBytes(gallery, type), type, record);
  ctx->galleryMinutiaCount = std::int16_t(conversion == 0 ? (engine ? t.count : RecordCount(record)) : 0);
  if (conversion == 0 && ctx->twoWayMatching) ctx->galleryCopy = record;
  ctx->galleryRotationTolerance = ctx->rotationTolerance;
  ctx->galleryAngleOffset = 0;
  if (conversion == 0 && type == 7 && ctx->useAngleOffsetAndTolerance) {
    ctx->galleryRotationTolerance = Rules(ctx).Tolerance(record[16]);
    ctx->galleryAngleOffset = Rules(ctx).Offset(record[16], record[17]);
  }
  CMinutiaMatcher& m = *ctx->matcher;
  if (!engine) {
    m.SetHullMap(MapSide::kGallery, Entries(record));
  } else if (ctx->engine->HasComparator()) {
    CopyComparatorMap(m, MapSide::kGallery, ctx->engine->Comparator()->gallerySide(0), t.width, t.height);
  }
  if (engineCode == 0 && conversion == 0) {
    const std::int16_t rc = m.LoadGallery(record);
    if (rc != kMatchOk) return rc;
  }
  if (conversion != 0) return conversion;
  return engineCode;
}

struct Scores {
  float* s1;
  float* s2;
  float* s3;
  void Zero() const { *s1 = *s2 = *s3 = 0; }
};

int MatchRqMEx(RqMContext* ctx, std::span<const std::uint8_t> probe, unsigned type, const Scores& out);

bool SameBox(const Box& a, const Box& b) {
  return a.xMin == b.xMin && a.xMax == b.xMax && a.yMin == b.yMin && a.yMax == b.yMax;
}

// The engine probe's type 7 record in the search box, read again only for
// other bytes or another box; null when the probe cannot be read.
const std::vector<std::uint8_t>* ProbeSetRecord(RqMContext* ctx, const EngineTemplate& t, const Box& box) {
  // The reader looks at the envelope header and the template, and at the
  // type's size.
  const auto source = t.envelope.first(kEnvelopeSize + t.bytes.size());
  const bool same = !ctx->probeSetSource.empty() && SameBox(ctx->probeSetBox, box) &&
                    ctx->probeSetTypeSize == t.envelope.size() && std::ranges::equal(source, ctx->probeSetSource);
  if (same) return &ctx->probeSetRecord;
  ctx->probeSetSource.clear();
  MinutiaSet set;
  if (TemplateToMinutiaSetInBox(t.envelope, box, set) != 0) return nullptr;
  ctx->probeSetRecord = WriteMinutiaSet(set);
  ctx->probeSetSource.assign(source.begin(), source.end());
  ctx->probeSetBox = box;
  ctx->probeSetTypeSize = t.envelope.size();
  return &ctx->probeSetRecord;
}

// Rotation and translation window for this probe, switches and mode reset.
int ConfigureSearch(RqMContext* ctx, int probeTolerance) {
  CMinutiaMatcher& m = *ctx->matcher;
  CCompar& compar = *ctx->engine->Comparator();
  const SearchWindow w = MatchWindow(ctx->galleryRotationTolerance, probeTolerance, ctx->translationTolerance);
  if (ctx->engine->ClampSearchParams(w.degrees, ctx->translationTolerance, 0) != 0) return kEngineFailed;
  m.SetRotationWindow(w.codes);
  m.SetTranslationLimit(w.pixels);
  compar.switches().modeOneSwitch = compar.switches().latentSwitch = 0;
  m.SetMode(0);
  return 0;
}

// Search mode 1 runs the latent comparison, again without the latent
// switch when the first fused score is high.
int MatchModeOne(RqMContext* ctx, std::span<const std::uint8_t> probe, unsigned type, const Scores& out) {
  CCompar& compar = *ctx->engine->Comparator();
  compar.switches().modeOneSwitch = compar.switches().latentSwitch = 1;
  ctx->matcher->SetMode(1);
  int rc = MatchRqMEx(ctx, probe, type, out);
  if (rc == 0 && *out.s3 > kRerunAbove) {
    compar.switches().latentSwitch = 0;
    rc = MatchRqMEx(ctx, probe, type, out);
  }
  return rc;
}

// The minutia comparison seeded with the engine's pairs; 0 when the probe
// set cannot be read.
float SeededScore(RqMContext* ctx, const EngineTemplate& t, const Box& box, bool& failed) {
  const std::vector<std::uint8_t>* record = ProbeSetRecord(ctx, t, box);
  if (record == nullptr) return 0;
  CMinutiaMatcher& m = *ctx->matcher;
  CopyComparatorMap(m, MapSide::kProbe, ctx->engine->Comparator()->probeSide(), t.width, t.height);
  std::vector<SeedPair> seeds;
  for (const auto& p : ctx->engine->LastResult().pairs) seeds.push_back({p[0] + 1, p[1] + 1});
  WritePendingGallery(ctx);
  const MatchResult r = m.MatchSeeded(*record, seeds);
  failed |= r.code != kMatchOk;
  return r.score;
}

// The minutia comparison of the converted probe with the loaded gallery.
float LoadedScore(RqMContext* ctx, unsigned type, int conversion, const std::vector<std::uint8_t>& record,
                  bool& failed) {
  WritePendingGallery(ctx);
  if (conversion != 0) {
    failed = true;
    return 0;
  }
  CMinutiaMatcher& m = *ctx->matcher;
  if (!EngineType(type)) m.SetHullMap(MapSide::kProbe, Entries(record));
  const MatchResult r = ctx->twoWayMatching && !ctx->galleryCopy.empty() ? TwoWay(m, ctx->galleryCopy, record)
                                                                           : m.MatchLoaded(record);
  failed |= r.code != kMatchOk;
  return r.score;
}

// The probe's bytes are read only within `probe`.
int MatchEx(RqMContext* ctx, std::span<const std::uint8_t> probe, unsigned type, const Scores& out) {
  out.Zero();
  if (!ctx->engine->HasComparator()) return kEngineFailed;
  const bool engine = EngineType(unsigned(ctx->loadedType)) && EngineType(type);
  EngineTemplate t;
  int probeTolerance = ctx->rotationTolerance;
  if (engine) {
    if (!ReadEngineTemplate(probe, t)) return kBadArgument;
    probeTolerance = Rules(ctx).Tolerance(t.angle);
    ApplyOffsetRule(ctx, t);
  }
  if (ConfigureSearch(ctx, probeTolerance) != 0) return kEngineFailed;
  if (ctx->searchMode == 1) return MatchModeOne(ctx, probe, type, out);
  if (ctx->searchMode == 2) ctx->matcher->SetMode(2);

  std::vector<std::uint8_t> record;
  int conversion = type != 0 ? ToSetRecord(probe, type, record) : 0;
  bool failed = false;
  float score1 = 0, score2 = 0;
  ctx->probeImpression = 0;
  ctx->probeUnflaggedCount = 0;
  ctx->probeMinutiaCount = std::int16_t(type != 0 && conversion == 0 ? RecordCount(record) : 0);
  if (engine) {
    ctx->probeImpression = t.impression;
    ctx->probeMinutiaCount = t.count;
    ctx->probeUnflaggedCount = t.unflagged;
    int score = 0;
    failed = ctx->engine->EngineMatch(t.bytes, score) != 0;
    score1 = float(unsigned(score));
  }
  const RegionScope region(ctx, EngineType(type) ? std::pair(t.width, t.height) : ProbeImageSize(probe.data(), type));
  if (score1 > 0) score2 = SeededScore(ctx, t, region.box, failed);
  if (type != 0) score2 = LoadedScore(ctx, type, conversion, record, failed);
  *out.s1 = score1;
  *out.s2 = score2;
  if (failed) return kEngineFailed;
  FusionInput in{score1, score2, ctx->galleryImpression, ctx->probeImpression, ctx->galleryMinutiaCount,
                 ctx->probeMinutiaCount, ctx->galleryUnflaggedCount, ctx->probeUnflaggedCount, engine, false};
  *out.s3 = FusedScoreEx(ctx->scoring, in);
  return 0;
}

int MatchRqMEx(RqMContext* ctx, std::span<const std::uint8_t> probe, unsigned type, const Scores& out) {
  out.Zero();
  if (!ctx->engine->HasComparator()) return kEngineFailed;
  WritePendingGallery(ctx);
  CMinutiaMatcher& m = *ctx->matcher;
  CCompar& compar = *ctx->engine->Comparator();
  std::vector<std::uint8_t> record;
  const int conversion = ToSetRecord(probe, type, record);
  EngineTemplate t;
  const bool engine = EngineType(unsigned(ctx->loadedType)) && EngineType(type) && ReadEngineTemplate(probe, t);
  bool failed = false;
  float score1 = 0, score2 = 0;
  ctx->probeImpression = engine ? t.impression : 0;
  ctx->probeMinutiaCount = std::int16_t(engine ? t.count : conversion == 0 ? RecordCount(record) : 0);
  if (engine) {
    int score = 0;
    failed = ctx->engine->EngineMatch(t.bytes, score) != 0;
    score1 = float(unsigned(score));
  }
  const RegionScope region(ctx, EngineType(type) ? std::pair(t.width, t.height) : ProbeImageSize(probe.data(), type));
  if (engine)
    CopyComparatorMap(m, MapSide::kProbe, compar.probeSide(), t.width, t.height);
  else if (conversion == 0)
    m.SetHullMap(MapSide::kProbe, Entries(record));
  if (conversion == 0) {
    const bool latent = compar.switches().latentSwitch != 0, reverse = compar.switches().reverseLatentSwitch;
    if (!ctx->galleryCopy.empty()) {
      const bool forward = !latent || reverse;
      const MatchResult r = TwoWay(m, ctx->galleryCopy, record, forward, !(latent && reverse));
      failed |= r.code != kMatchOk;
      score2 = r.score;
    } else {
      const MatchResult r = m.MatchLoaded(record);
      failed |= r.code != kMatchOk;
      score2 = r.score;
    }
  }
  *out.s1 = score1;
  *out.s2 = score2;
  if (failed) return kEngineFailed;
  FusionInput in{score1, score2, ctx->galleryImpression, ctx->probeImpression, ctx->galleryMinutiaCount,
                 ctx->probeMinutiaCount, 0, 0, engine, compar.switches().latentSwitch != 0};
  *out.s3 = FusedScoreRqMEx(ctx->scoring, in);
  return 0;
}

// The record turned by `degrees` about the mean of its minutiae.
std::vector<std::uint8_t> RotateRecord(const std::vector<std::uint8_t>& record, int degrees) {
  MinutiaSet set;
  if (ReadMinutiaSet(record, set) != 0 || set.entries.empty()) return record;
  const int centreDirection = set.centreDirection;
  long long sx = 0, sy = 0;
  for (const SetEntry& e : set.entries) sx += e.x, sy += e.y;
  const long long n = static_cast<long long>(set.entries.size());
  const double cx = double(sx / n), cy = double(sy / n);
  const double radians = degrees * 0.017453277777777776, c = std::cos(radians), s = std::sin(radians);
  set.centreDirection = 0;
  for (SetEntry& e : set.entries) {
    const double direction = std::fmod(4.5 * AbsoluteDirection(e, centreDirection) + degrees + 720.0, 360.0);
    const double dx = e.x - cx, dy = e.y - cy;
    const double x = std::round(cx + dx * c - dy * s), y = std::round(cy + dx * s + dy * c);
    e.x = std::int16_t(std::max(x, 0.0));
    e.y = std::int16_t(std::max(y, 0.0));
    PlaceRelativeToCentre(e, set.centreX, set.centreY, 0, int(direction / 4.5) % 80);
  }
  return WriteMinutiaSet(set);
}

int MatchExFg5(RqMContext* ctx, const void* probe, unsigned type, float* score) {
  *score = 0;
  WritePendingGallery(ctx);
  CMinutiaMatcher& m = *ctx->matcher;
  EngineTemplate t;
  const bool engine = EngineType(type) && ReadEngineTemplate(TypeBytes(probe, type), t);
  const RegionScope region(ctx, EngineType(type) ? std::pair(t.width, t.height) : ProbeImageSize(probe, type));
  std::vector<std::uint8_t> record;
  int conversion = 0;
  if (engine) {
    MinutiaSet set;
    conversion = TemplateToMinutiaSetInBox(t.envelope, region.box, set);
    if (conversion == 0) record = WriteMinutiaSet(set);
  } else {
    conversion = EngineType(type) ? kBadArgument : ToSetRecord(TypeBytes(probe, type), type, record);
  }
  int probeTolerance = ctx->rotationTolerance, probeOffset = 0;
  if (conversion == 0 && type == 7 && ctx->useAngleOffsetAndTolerance) {
    probeTolerance = Rules(ctx).Tolerance(record[16]);
    probeOffset = Rules(ctx).Offset(record[16], record[17]);
  }
  if (conversion == 0 && ctx->useAngleOffsetAndTolerance && probeOffset != ctx->galleryAngleOffset)
    record = RotateRecord(record, 2 * (probeOffset - ctx->galleryAngleOffset));
  const SearchWindow w = MatchWindow(ctx->galleryRotationTolerance, probeTolerance, ctx->translationTolerance);
  m.SetRotationWindow(w.codes);
  m.SetTranslationLimit(w.pixels);
  ctx->probeMinutiaCount = std::int16_t(conversion == 0 ? RecordCount(record) : 0);
  if (conversion != 0) return kEngineFailed;
  if (type == 0) {
    std::vector<std::uint8_t> map(std::size_t((t.width + 7) / 8) * std::size_t((t.height + 7) / 8));
    if (RqMdecodeQualityMap(probe, map.data()) >= 0)
      m.SetMap(MapSide::kProbe, (t.width + 7) / 8, (t.height + 7) / 8, map);
    else
      m.SetHullMap(MapSide::kProbe, Entries(record));
  } else {
    m.SetHullMap(MapSide::kProbe, Entries(record));
  }
  const MatchResult r = ctx->twoWayMatching && !ctx->galleryCopy.empty() ? TwoWay(m, ctx->galleryCopy, record)
                                                                           : m.MatchLoaded(record);
  if (r.code != kMatchOk) return kEngineFailed;
  const int n = MinimumPositive(ctx->probeMinutiaCount, ctx->galleryMinutiaCount);
  *score = ctx->scoring.Map(3, float(LegacyScale(n, r.score) - 500));
  return 0;
}

bool MatchArgs(const RqMContext* ctx, const void* probe, unsigned type) {
  return Ready(ctx) && probe && type < kNoType;
}

// After a failed load nothing is loaded: no match may score against what an
// earlier load left in the comparator or the minutia matcher.
void ForgetGallery(RqMContext* ctx) {
  ctx->loadedType = std::int32_t(kNoType);
  ctx->galleryRecordPending = false;
  ctx->pendingRecord = nullptr;
  ctx->galleryCopy.clear();
  ctx->galleryMinutiaCount = 0;
  ctx->galleryImpression = 0;
  ctx->galleryUnflaggedCount = 0;
}

bool GalleryLoaded(const RqMContext* ctx) { return ctx->loadedType != std::int32_t(kNoType); }

}  // namespace

// A type-0 gallery template with what a load derives from it: the
// comparator's decoded side, the pair matcher's record with its sector
// neighbours, the header fields. Not changed after preparation.
struct RqMPreparedTemplate {
  // The header and finger part as given; the header alone when no offset
  // rule can change the decode (no offset stored).
  std::vector<std::uint8_t> payload;
  std::uint8_t impression = 0, angle = 0;
  std::int16_t count = 0, unflagged = 0;
  int width = 0, height = 0;
  bool offsetStored = false;
  bool offsetKept = false;  // whether `side` was decoded with the stored angle offset
  ComparisonSide side;
  std::vector<std::uint8_t> record;
  int recordCount = 0;
};

namespace {

// What RqMloadTemplate of type 0 would find in the bytes, decoded as the
// context's offset rule says; its result where it would fail.
int Prepare(const RqMContext* ctx, std::span<const std::uint8_t> bytes, std::unique_ptr<RqMPreparedTemplate>& out) {
  EngineTemplate t;
  if (!ReadEngineTemplate(bytes, t)) return kBadArgument;
  auto p = std::make_unique<RqMPreparedTemplate>();
  p->offsetStored = (t.angle & 0x80) && t.bytes[kOffsetByte] != 0;
  p->payload.assign(t.bytes.begin(), p->offsetStored ? t.bytes.end() : t.bytes.begin() + kTemplateHeaderBytes);
  p->impression = t.impression, p->angle = t.angle;
  p->count = t.count, p->unflagged = t.unflagged;
  p->width = t.width, p->height = t.height;
  p->offsetKept = OffsetUsed(ctx, t.angle);
  ApplyOffsetRule(ctx, t);
  const int engineCode = EngineCore::DecodeGallery(t.bytes, p->side);
  MinutiaSet set;
  if (const int conversion = ReadUnlinkedEngineSet(bytes, set); conversion != 0) return conversion;
  if (engineCode != 0) return engineCode;
  if (set.entries.size() > std::size_t(kMaxSetMinutiae)) return kMatchBadRecord;
  BuildSectorNeighbours(set);
  p->record = WriteMinutiaSet(set);
  p->recordCount = int(set.entries.size());
  out = std::move(p);
  return 0;
}

// The prepared template as the context's loaded gallery, as LoadTemplate
// would have loaded its bytes. A context whose offset rule differs from the
// preparing one's decodes the template again.
int UsePrepared(RqMContext* ctx, const RqMPreparedTemplate& p) {
  ctx->loadedType = 0;
  ctx->galleryRecordPending = false;
  ctx->pendingRecord = nullptr;
  ctx->galleryCopy.clear();
  ctx->galleryImpression = p.impression;
  ctx->galleryUnflaggedCount = p.unflagged;
  EngineCore& engine = *ctx->engine;
  const bool kept = OffsetUsed(ctx, p.angle);
  int engineCode = 0;
  const ComparisonSide* side = &p.side;
  if (!p.offsetStored || kept == p.offsetKept) {
    engineCode = engine.EngineUseGallerySide(p.side, p.payload);
  } else {
    std::vector<std::uint8_t> bytes = p.payload;
    if (!kept) bytes[kOffsetByte] = 0;
    engineCode = engine.EngineLoadGallery(bytes);
    side = engine.HasComparator() ? engine.Comparator()->gallerySide(0) : nullptr;
  }
  if (engine.HasComparator()) CopyComparatorMap(*ctx->matcher, MapSide::kGallery, side, p.width, p.height);
  ctx->galleryMinutiaCount = p.count;
  ctx->galleryRotationTolerance = ctx->rotationTolerance;
  ctx->galleryAngleOffset = 0;
  if (engineCode != 0) return engineCode;
  if (const int rc = ReservePendingGallery(ctx, p.recordCount); rc != 0) return rc;
  ctx->pendingRecord = &p.record;
  return 0;
}

// After a prepared match nothing stays loaded that points into it.
void EndPrepared(RqMContext* ctx) {
  ForgetGallery(ctx);
  ctx->engine->ForgetGallerySide();
}

}  // namespace

extern "C" {

int RqMloadTemplate(RqMContext* ctx, unsigned type, const void* gallery) {
  if (!Ready(ctx) || !gallery || type > 17) {
    if (Ready(ctx)) ForgetGallery(ctx);
    return kBadArgument;
  }
  const int rc = Guarded([&] { return LoadTemplate(ctx, type, gallery); });
  if (rc != 0) ForgetGallery(ctx);
  return rc;
}

int RqMmatch(RqMContext* ctx, const void* gallery, unsigned galleryType, const void* probe, unsigned probeType,
             float* score1, float* score2, float* score3) {
  if (!score1 || !score2 || !score3) return kBadArgument;
  *score1 = *score2 = *score3 = 0;
  const int rc = RqMloadTemplate(ctx, galleryType, gallery);
  if (rc != 0) return rc;
  const int match = RqMmatchEx(ctx, probe, int(probeType), score1, score2, score3);
  if (match != 0) *score1 = *score2 = *score3 = 0;
  return match;
}

int RqMmatchEx(RqMContext* ctx, const void* probe, int probeType, float* score1, float* score2, float* score3) {
  if (!MatchArgs(ctx, probe, unsigned(probeType)) || !score1 || !score2 || !score3) return kBadArgument;
  const Scores out{score1, score2, score3};
  if (!GalleryLoaded(ctx)) return out.Zero(), kEngineFailed;
  const int rc = Guarded([&] { return MatchEx(ctx, TypeBytes(probe, unsigned(probeType)), unsigned(probeType), out); });
  if (rc != 0) *score3 = 0;
  return rc;
}

int RqMmatchRqMEx(RqMContext* ctx, const void* probe, unsigned probeType, float* score1, float* score2,
                  float* score3) {
  if (!MatchArgs(ctx, probe, probeType) || !score1 || !score2 || !score3) return kBadArgument;
  const Scores out{score1, score2, score3};
  if (!GalleryLoaded(ctx)) return out.Zero(), kEngineFailed;
  const int rc = Guarded([&] { return MatchRqMEx(ctx, TypeBytes(probe, probeType), probeType, out); });
  if (rc != 0) *score3 = 0;
  return rc;
}

int RqMmatchExFg5(RqMContext* ctx, const void* probe, unsigned probeType, float* score) {
  if (!MatchArgs(ctx, probe, probeType) || !score) return kBadArgument;
  if (!GalleryLoaded(ctx)) return *score = 0, kEngineFailed;
  const int rc = Guarded([&] { return MatchExFg5(ctx, probe, probeType, score); });
  if (rc != 0) *score = 0;
  return rc;
}

int RqMVuntaMatchEx(RqMContext* ctx, const void* probe, int* score) {
  if (!Ready(ctx) || !probe || !score) return kBadArgument;
  *score = 0;
  return Guarded([&] {
    EngineTemplate t;
    if (!EngineType(unsigned(ctx->loadedType)) || !ReadEngineTemplate(TypeBytes(probe, 0), t)) return 0;
    int s = 0;
    if (ctx->engine->EngineMatch(t.bytes, s) != 0) return kEngineFailed;
    *score = s;
    return 0;
  });
}

int RqMprepareTemplate(RqMContext* ctx, unsigned type, const void* gallery, unsigned length,
                       RqMPreparedTemplate** out) {
  if (!out) return kBadArgument;
  *out = nullptr;
  if (!Ready(ctx) || !gallery) return kBadArgument;
  if (type != 0) return kUnsupported;
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(gallery),
                                            std::min<std::size_t>(length, TemplateTypeSize(type)));
  std::unique_ptr<RqMPreparedTemplate> prepared;
  const int rc = Guarded([&] { return Prepare(ctx, bytes, prepared); });
  if (rc == 0) *out = prepared.release();
  return rc;
}

int RqMmatchPrepared(RqMContext* ctx, const RqMPreparedTemplate* gallery, const void* probe, unsigned probeType,
                     unsigned probeLength, float* score1, float* score2, float* score3) {
  if (!score1 || !score2 || !score3) return kBadArgument;
  *score1 = *score2 = *score3 = 0;
  if (!Ready(ctx) || !gallery || !probe) return kBadArgument;
  if (!EngineType(probeType)) return kUnsupported;
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(probe),
                                            std::min<std::size_t>(probeLength, TemplateTypeSize(probeType)));
  const Scores out{score1, score2, score3};
  const int rc = Guarded([&] {
    const int load = UsePrepared(ctx, *gallery);
    return load != 0 ? load : MatchEx(ctx, bytes, probeType, out);
  });
  EndPrepared(ctx);
  if (rc != 0) out.Zero();
  return rc;
}

void RqMfreePrepared(RqMPreparedTemplate** prepared) {
  if (!prepared) return;
  delete *prepared;
  *prepared = nullptr;
}

int RqMloadTemplateIntegral(void) { return kNotSupported; }
int RqMmatchTemplateIntegral(void) { return kNotSupported; }

RqMPairList* RqMGetMode1MatchingPairs(RqMContext* ctx) {
  if (!ctx || !ctx->engine || !ctx->engine->HasComparator()) return nullptr;
  RqMPairList& list = ctx->mode1Pairs;
  list = {};
  const ComparatorResult& r = ctx->engine->LastResult();
  const std::size_t count = std::min(r.pairs.size(), kMaxListedPairs);
  list.header[0] = r.score, list.header[1] = r.reserved1, list.header[2] = r.reserved2;
  list.header[3] = std::int32_t(count);
  for (std::size_t k = 0; k < count; ++k) {
    list.pairs[k][0] = std::uint8_t(r.pairs[k][0]);
    list.pairs[k][1] = std::uint8_t(r.pairs[k][1]);
  }
  return &list;
}

RqMPairList* RqMGetMode2MatchingPairs(RqMContext* ctx) {
  if (!Ready(ctx)) return nullptr;
  RqMPairList& list = ctx->mode2Pairs;
  list = {};
  if (ctx->matcher->SeedCount() <= 0) return &list;
  std::size_t count = 0;
  for (const auto& [gallery, probe] : ctx->matcher->ClusteredPairs()) {
    if (count == kMaxListedPairs) break;
    list.pairs[count][0] = std::uint8_t(gallery);
    list.pairs[count][1] = std::uint8_t(probe);
    ++count;
  }
  list.header[3] = std::int32_t(count);
  return &list;
}

RqMPairList* RqMGetMode2MatchingPairsPointer(RqMContext* ctx) {
  if (!ctx || !ctx->engine) return nullptr;
  return &ctx->mode2Pairs;
}

}  // extern "C"
