// Prepared gallery templates (RqMprepareTemplate, RqMmatchPrepared,
// RqMfreePrepared) on the ten-print card: every probe against every prepared
// gallery scores as RqMmatch scores the gallery's bytes, for turned, cut and
// offset-carrying prints and under other context settings; bad gallery bytes
// are refused at preparation with the load's answer; one prepared template
// serves many contexts and threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CardPrints.h"
#include "RqM.h"
#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"

namespace finger7::cardtest {

const Card& TheCard();  // CardMatchTest.cpp

namespace {

using Scores = std::array<float, 3>;

struct Result {
  int code = 0;
  Scores scores{};
  bool operator==(const Result&) const = default;
};

// Owns a context.
struct Context {
  RqMContext* ctx = nullptr;
  Context() { EXPECT_EQ(RqMinitSDK(&ctx), 0); }
  ~Context() { RqMcloseSDK(&ctx); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  operator RqMContext*() const { return ctx; }
};

// Owns a prepared template.
struct Prepared {
  RqMPreparedTemplate* p = nullptr;
  Prepared() = default;
  Prepared(RqMContext* ctx, const Bytes& stored) {
    EXPECT_EQ(RqMprepareTemplate(ctx, 0, stored.data(), unsigned(stored.size()), &p), 0);
  }
  ~Prepared() { RqMfreePrepared(&p); }
  Prepared(Prepared&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  Prepared& operator=(Prepared&&) = delete;
};

// The bytes followed by zeros up to the type's full size, as RqMmatch reads.
Bytes Padded(const Bytes& stored) {
  Bytes out(std::max<std::size_t>(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)), stored.size()), 0);
  std::copy(stored.begin(), stored.end(), out.begin());
  return out;
}

// The image turned by `degrees` about its centre (nearest pixel, white
// outside).
Grey Turned(const Grey& from, double degrees) {
  Grey out{from.width, from.height, std::vector<std::uint8_t>(from.pixels.size(), 255)};
  const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  const double cx = from.width / 2.0, cy = from.height / 2.0;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const int sx = int(std::lround(cx + (x - cx) * c + (y - cy) * s));
      const int sy = int(std::lround(cy - (x - cx) * s + (y - cy) * c));
      if (sx >= 0 && sy >= 0 && sx < from.width && sy < from.height)
        out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] =
            from.pixels[std::size_t(sy) * std::size_t(from.width) + std::size_t(sx)];
    }
  return out;
}

// Per finger in use: the print, turned, cut to its lower right part, and
// carrying a stored angle offset the default rules use.
std::vector<Bytes> Variants(RqMContext* ctx, const Card& card, bool rolled, double turn) {
  std::vector<Bytes> out;
  for (int f : card.fingers) {
    const Grey& image = rolled ? card.rolledImage[std::size_t(f)] : card.plainImage[std::size_t(f)];
    const Bytes plain = Stored(ctx, image, f + 1);
    Bytes offset = plain;
    EXPECT_EQ(RqMStoreAngleOfstAndTol(nullptr, 30, 24, 3, offset.data()), 0);
    for (Bytes b : {plain, Stored(ctx, Turned(image, turn), f + 1),
                    Stored(ctx, Cut(image, image.width / 5, image.height / 5, image.width, image.height), f + 1),
                    offset}) {
      EXPECT_FALSE(b.empty()) << "finger " << f + 1;
      out.push_back(std::move(b));
    }
  }
  return out;
}

struct Prints {
  std::vector<Bytes> galleries, probes;
  std::string missing;
};

const Prints& ThePrints() {
  static const Prints prints = [] {
    Prints p;
    const Card& card = TheCard();
    if (!card.missing.empty()) return p.missing = card.missing, p;
    Context ctx;
    p.galleries = Variants(ctx, card, true, 20);
    p.probes = Variants(ctx, card, false, -15);
    return p;
  }();
  return prints;
}

#define REQUIRE_PRINTS()                          \
  SKIP_WITHOUT_SAMPLE_DATA(CardFolder());         \
  const Prints& prints = ThePrints();             \
  ASSERT_TRUE(prints.missing.empty()) << prints.missing;

Result ByBytes(RqMContext* ctx, const Bytes& gallery, const Bytes& probe) {
  Result r;
  const Bytes g = Padded(gallery), p = Padded(probe);
  r.code = RqMmatch(ctx, g.data(), 0, p.data(), 0, &r.scores[0], &r.scores[1], &r.scores[2]);
  return r;
}

Result ByPrepared(RqMContext* ctx, const RqMPreparedTemplate* gallery, const Bytes& probe) {
  Result r;
  r.code = RqMmatchPrepared(ctx, gallery, probe.data(), 0, unsigned(probe.size()), &r.scores[0], &r.scores[1],
                            &r.scores[2]);
  return r;
}

std::vector<Prepared> PrepareAll(RqMContext* ctx, const std::vector<Bytes>& galleries) {
  std::vector<Prepared> out;
  for (const Bytes& g : galleries) out.emplace_back(ctx, g);
  return out;
}

// Every probe against every gallery, in the same order on two contexts of
// the same settings: by the gallery's bytes and by its prepared form.
void ExpectPreparedAsBytes(const Prints& prints, const std::vector<Prepared>& prepared, RqMContext* bytesCtx,
                           RqMContext* preparedCtx, const char* what) {
  int scored = 0;
  for (std::size_t p = 0; p < prints.probes.size(); ++p)
    for (std::size_t g = 0; g < prints.galleries.size(); ++g) {
      const Result expected = ByBytes(bytesCtx, prints.galleries[g], prints.probes[p]);
      const Result got = ByPrepared(preparedCtx, prepared[g].p, prints.probes[p]);
      EXPECT_EQ(got, expected) << what << ": probe " << p << " gallery " << g;
      scored += expected.code == 0 && expected.scores[1] > 0;
    }
  EXPECT_GT(scored, int(prints.probes.size())) << what;  // mates and some impostors reach the pair matcher
}

}  // namespace

TEST(Finger7Prepared, ScoresAsTheGalleryBytesForEveryCardPair) {
  REQUIRE_PRINTS();
  Context preparing;
  const std::vector<Prepared> prepared = PrepareAll(preparing, prints.galleries);
  {
    Context bytes, matching;
    ExpectPreparedAsBytes(prints, prepared, bytes, matching, "default settings");
  }
  {
    // Prepared under the default offset rule, matched without stored offsets,
    // and the other way round: the offset-carrying galleries are decoded again.
    Context bytes, matching;
    for (RqMContext* ctx : {bytes.ctx, matching.ctx}) ASSERT_EQ(RqMuseAngleOfstAndTol(ctx, 0), 0);
    ExpectPreparedAsBytes(prints, prepared, bytes, matching, "offsets off");
    const std::vector<Prepared> preparedWithout = PrepareAll(matching, prints.galleries);
    Context bytesOn, matchingOn;
    ExpectPreparedAsBytes(prints, preparedWithout, bytesOn, matchingOn, "prepared without offsets");
  }
  {
    Context bytes, matching;
    for (RqMContext* ctx : {bytes.ctx, matching.ctx}) {
      RqMSearchParams search{};
      ASSERT_EQ(RqMgetSearchParams(ctx, &search), 0);
      search.searchMode = 1;
      ASSERT_EQ(RqMsetSearchParams(ctx, &search), 0);
    }
    ExpectPreparedAsBytes(prints, prepared, bytes, matching, "search mode 1");
  }
}

// Outside the code under test: each plain print's own rolled print scores
// above every other finger's rolled print.
TEST(Finger7Prepared, EachPlainPrintRanksItsRolledMateFirst) {
  REQUIRE_PRINTS();
  Context ctx;
  const std::vector<Prepared> prepared = PrepareAll(ctx, prints.galleries);
  const std::size_t variants = 4, fingers = prints.galleries.size() / variants;
  for (std::size_t f = 0; f < fingers; ++f) {
    float mate = 0, impostor = 0;
    for (std::size_t r = 0; r < fingers; ++r) {
      const Result s = ByPrepared(ctx, prepared[r * variants].p, prints.probes[f * variants]);
      EXPECT_EQ(s.code, 0);
      if (r == f)
        mate = s.scores[2];
      else
        impostor = std::max(impostor, s.scores[2]);
    }
    EXPECT_GT(mate, impostor) << "finger row " << f;
  }
}

TEST(Finger7Prepared, RefusesBadArgumentsAndOtherTypes) {
  REQUIRE_PRINTS();
  Context ctx;
  const Bytes& g = prints.galleries[0];
  RqMPreparedTemplate* p = reinterpret_cast<RqMPreparedTemplate*>(&ctx);
  EXPECT_EQ(RqMprepareTemplate(ctx, 0, g.data(), unsigned(g.size()), nullptr), -4);
  EXPECT_EQ(RqMprepareTemplate(nullptr, 0, g.data(), unsigned(g.size()), &p), -4);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(RqMprepareTemplate(ctx, 0, nullptr, 100, &p), -4);
  EXPECT_EQ(RqMprepareTemplate(ctx, 7, g.data(), unsigned(g.size()), &p), -5);
  EXPECT_EQ(RqMprepareTemplate(ctx, 14, g.data(), unsigned(g.size()), &p), -5);
  EXPECT_EQ(p, nullptr);
  Prepared good(ctx, g);
  ASSERT_NE(good.p, nullptr);
  const Bytes& probe = prints.probes[0];
  float s[3] = {1, 1, 1};
  EXPECT_EQ(RqMmatchPrepared(ctx, nullptr, probe.data(), 0, unsigned(probe.size()), &s[0], &s[1], &s[2]), -4);
  EXPECT_EQ(RqMmatchPrepared(ctx, good.p, nullptr, 0, 100, &s[0], &s[1], &s[2]), -4);
  EXPECT_EQ(RqMmatchPrepared(ctx, good.p, probe.data(), 7, unsigned(probe.size()), &s[0], &s[1], &s[2]), -5);
  EXPECT_EQ((std::array{s[0], s[1], s[2]}), (std::array{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(RqMmatchPrepared(ctx, good.p, probe.data(), 0, unsigned(probe.size()), &s[0], nullptr, &s[2]), -4);
  EXPECT_EQ(RqMmatchPrepared(nullptr, good.p, probe.data(), 0, unsigned(probe.size()), &s[0], &s[1], &s[2]), -4);
  // A probe cut inside its template is refused, not read past its end.
  EXPECT_EQ(RqMmatchPrepared(ctx, good.p, probe.data(), 0, unsigned(probe.size() / 2), &s[0], &s[1], &s[2]), -4);
}

// Cut bytes are refused; bytes changed at random (the envelope's checksum
// made right again, so the decoders see them) are refused exactly when
// RqMloadTemplate refuses them, with its code, and otherwise score as their
// bytes do.
TEST(Finger7Prepared, RefusesBadGalleryBytesAtPreparation) {
  REQUIRE_PRINTS();
  Context ctx, bytesCtx;
  const Bytes& g = prints.galleries[0];
  const std::size_t stated = kEnvelopeSize + ReadU32(g.data() + kEnvelopeSize);
  for (std::size_t length : {std::size_t(0), std::size_t(7), kEnvelopeSize, kEnvelopeSize + 55, stated / 2,
                             stated - 1}) {
    RqMPreparedTemplate* p = nullptr;
    EXPECT_EQ(RqMprepareTemplate(ctx, 0, g.data(), unsigned(length), &p), -4) << "length " << length;
    EXPECT_EQ(p, nullptr);
  }
  std::mt19937 random(126);
  const Bytes& probe = prints.probes[0];
  int refused = 0, accepted = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes bad = g;
    const int changes = 1 + int(random() % 8);
    for (int k = 0; k < changes; ++k) {
      const std::size_t at = kEnvelopeSize + random() % (stated - kEnvelopeSize);
      bad[at] = std::uint8_t(random());
    }
    if (round % 3 != 0) WriteU32(bad.data() + 4, ChecksumFG6Header(bad.data() + kEnvelopeSize));
    RqMPreparedTemplate* p = nullptr;
    const int code = RqMprepareTemplate(ctx, 0, bad.data(), unsigned(bad.size()), &p);
    const Bytes padded = Padded(bad);
    EXPECT_EQ(code, RqMloadTemplate(bytesCtx, 0, padded.data())) << "round " << round;
    EXPECT_EQ(code == 0, p != nullptr) << "round " << round;
    if (p != nullptr) {
      EXPECT_EQ(ByPrepared(ctx, p, probe), ByBytes(bytesCtx, bad, probe)) << "round " << round;
      ++accepted;
    } else {
      ++refused;
    }
    RqMfreePrepared(&p);
  }
  std::printf("changed galleries: %d refused, %d accepted\n", refused, accepted);
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0);
}

// One prepared template on several contexts, between loads of other
// galleries; a prepared match leaves nothing loaded; freeing nulls.
TEST(Finger7Prepared, ServesManyContextsAndLeavesNothingLoaded) {
  REQUIRE_PRINTS();
  Context first, second, bytes;
  Prepared prepared(first, prints.galleries[0]);
  const Bytes& probe = prints.probes[0];
  const Result expected = ByBytes(bytes, prints.galleries[0], probe);
  EXPECT_EQ(ByPrepared(first, prepared.p, probe), expected);
  EXPECT_EQ(ByPrepared(second, prepared.p, probe), expected);
  float s[3] = {1, 1, 1};
  EXPECT_EQ(RqMmatchEx(second, Padded(probe).data(), 0, &s[0], &s[1], &s[2]), -3);
  const Bytes other = Padded(prints.galleries[1]);
  ASSERT_EQ(RqMloadTemplate(second, 0, other.data()), 0);
  EXPECT_EQ(ByPrepared(second, prepared.p, probe), expected);
  ASSERT_EQ(RqMloadTemplate(second, 0, other.data()), 0);
  EXPECT_EQ(RqMmatchEx(second, Padded(probe).data(), 0, &s[0], &s[1], &s[2]), 0);
  EXPECT_EQ(ByPrepared(first, prepared.p, probe), expected);
  RqMfreePrepared(&prepared.p);
  EXPECT_EQ(prepared.p, nullptr);
  RqMfreePrepared(&prepared.p);
  RqMfreePrepared(nullptr);
}

// Eight threads, each with its own context, match every probe against the
// same prepared galleries: the scores of one thread.
TEST(Finger7Prepared, EightThreadsShareThePreparedGalleries) {
  REQUIRE_PRINTS();
  Context ctx;
  const std::vector<Prepared> prepared = PrepareAll(ctx, prints.galleries);
  const auto run = [&](std::vector<Result>& out) {
    Context own;
    for (const Bytes& probe : prints.probes)
      for (const Prepared& g : prepared) out.push_back(ByPrepared(own, g.p, probe));
  };
  std::vector<Result> serial;
  run(serial);
  std::array<std::vector<Result>, 8> threaded;
  std::vector<std::thread> threads;
  for (auto& out : threaded) threads.emplace_back(run, std::ref(out));
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < threaded.size(); ++t) EXPECT_EQ(threaded[t], serial) << "thread " << t;
}

}  // namespace finger7::cardtest
