// The conversion against tools/rqf_reference.py, a Python reference of the
// same rules, fed the same engine minutiae: seeded random sets and the
// sample card's templates, flavours 0, 2, 6 and 7 as gallery and probe.
// The normal suite checks the 45-sample probes of the first 20 random sets;
// RQF_REFERENCE_SETS=all checks them for all 500.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "CardTemplates.h"
#include "VuntaFixture.h"

namespace {

using namespace rqftest;
namespace fs = std::filesystem;

// The same path is run by RunReference and named in the failure message of ExpectReferenceBytes,
// which tells how to dump the reference's bytes for a differing set.
const fs::path kReference = fs::path(STATION_SOURCE_DIR) / "engines/adaptors/tests/tools/rqf_reference.py";
constexpr int kRandomSets = 500;
// Seeds below this also ask for probes of flavours 2, 6 and 7. Every set asks for the flavour 0
// probe and four galleries, so the suite runs 500 * 5 + 20 * 3 = 2560 conversions, and 500 * 8 =
// 4000 with all probes.
constexpr int kProbeSetsInSuite = 20;

// Results are looked up by set id, flavour and probe alone, so a set may hold only one request for
// each pair of flavour and probe; two that differ in maximum or image size would share one result.
struct Request {
  int flavor, probe, maxMinutiae, width, height;
};

// One engine template as the reference reads it, with the conversions asked of it.
struct Set {
  // Written into the JSON without escaping and read back with >>, so it must hold no quote,
  // backslash or white space, and it must be unique among the sets of one run.
  std::string id;
  std::vector<EngineMinutia> minutiae;
  std::vector<EngineIntegral> integrals;
  int columns = 50, rows = 60;
  rqf::EnvelopeFacts facts;
  std::vector<Request> requests;
};

std::string Sha256(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < length; ++i) std::snprintf(two, sizeof two, "%02x", digest[i]), hex += two;
  return hex;
}

// Gives one set as a single line without its newline, since the input file holds one JSON object a
// line. Arrays carry their values by position, so the order here must match what the script reads.
std::string JsonLine(const Set& s) {
  std::ostringstream o;
  o << "{\"id\": \"" << s.id << "\", \"minutiae\": [";
  for (std::size_t i = 0; i < s.minutiae.size(); ++i)
    o << (i ? ", " : "") << "[" << s.minutiae[i].x << ", " << s.minutiae[i].y << ", " << s.minutiae[i].quality << ", "
      << s.minutiae[i].direction << "]";
  o << "], \"integrals\": [";
  for (std::size_t i = 0; i < s.integrals.size(); ++i)
    o << (i ? ", " : "") << "[" << s.integrals[i].x << ", " << s.integrals[i].y << ", " << s.integrals[i].kind << ", "
      << s.integrals[i].direction << "]";
  const rqf::EnvelopeFacts& f = s.facts;
  char confidence[32];
  // Nine significant digits bring a 32-bit float back exactly: 0.4f goes out as 0.400000006 and
  // not as a rounded 0.4.
  std::snprintf(confidence, sizeof confidence, "%.9g", double(f.classConfidence));
  // The casts to int matter for the one-byte facts, which the stream would otherwise write as
  // characters instead of numbers.
  o << "], \"map\": [" << s.columns << ", " << s.rows << "], \"facts\": {\"used\": " << int(f.angleUsed)
    << ", \"offset\": " << f.angleOffset << ", \"tolerance\": " << int(f.angleTolerance)
    << ", \"confidence\": " << int(f.angleConfidence) << ", \"crop\": ";
  // A missing crop is written as null because a crop at 0, 0 is a legal value of its own.
  if (f.hasCrop)
    o << "[" << f.cropX << ", " << f.cropY << "]";
  else
    o << "null";
  o << ", \"class\": [" << f.classCount << ", \"" << f.classLetter << "\", " << confidence << "]}, \"requests\": [";
  for (std::size_t i = 0; i < s.requests.size(); ++i) {
    const Request& r = s.requests[i];
    o << (i ? ", " : "") << "[" << r.flavor << ", " << r.probe << ", " << r.maxMinutiae << ", " << r.width << ", "
      << r.height << "]";
  }
  o << "]}";
  return o.str();
}

// Sets of 1..320 minutiae: mostly finger-sized, some past the 255 that get
// neighbour codes; duplicate points, every direction and quality byte,
// centres near and outside the trusted box, crop origins and classes.
Set RandomSet(int seed, bool withProbes) {
  // The product wraps at 32 bits; as the multiplier is odd, different seeds still give different
  // generator states. Every later value hangs on the order of the draws, so one draw added or
  // moved changes the rest of the set.
  std::mt19937 rng(std::uint32_t(seed) * 2654435761u + 17u);
  const auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Set s;
  s.id = "r" + std::to_string(seed);
  const int kind = uniform(0, 99);
  // Of 100 kinds, 70 give 1..40 minutiae, 25 give 41..120 and 5 give 200..320; no set is empty.
  const int count = kind < 70 ? uniform(1, 40) : kind < 95 ? uniform(41, 120) : uniform(200, 320);
  const int spanX = std::array{120, 400, 600, 900}[std::size_t(uniform(0, 3))];
  const int spanY = std::array{120, 450, 700, 1000}[std::size_t(uniform(0, 3))];
  const int originX = uniform(0, 3) == 0 ? uniform(0, 400) : 0, originY = uniform(0, 3) == 0 ? uniform(0, 400) : 0;
  for (int i = 0; i < count; ++i) {
    EngineMinutia m{originX + uniform(0, spanX), originY + uniform(0, spanY), uniform(0, 255), uniform(0, 255)};
    // Takes only x from some earlier minutia, so points share a column while y stays as drawn.
    if (i > 0 && uniform(0, 15) == 0) m.x = s.minutiae[std::size_t(uniform(0, i - 1))].x;
    // Repeats the whole point of the minutia just before, overriding an x taken above; quality and
    // direction stay its own, so the two records can still differ.
    if (i > 0 && uniform(0, 15) == 0) m.x = s.minutiae.back().x, m.y = s.minutiae.back().y;
    if (uniform(0, 20) == 0) m.direction = uniform(0, 1) ? 1 : 181;
    s.minutiae.push_back(m);
  }
  const int integrals = uniform(0, 6);
  for (int k = 0; k < integrals; ++k)
    s.integrals.push_back(
        {uniform(0, 800), uniform(0, 800), std::array{1, 2, 8, 16, 4}[std::size_t(uniform(0, 4))], uniform(0, 255)});
  s.columns = uniform(10, 100), s.rows = uniform(10, 100);
  rqf::EnvelopeFacts& f = s.facts;
  f.angleUsed = std::uint8_t(uniform(0, 1));
  // At most 6 * 31 = 186, which fits the byte; the offset below reaches 510 and needs its 16 bits.
  f.angleTolerance = std::uint8_t(6 * uniform(0, 31));
  f.angleConfidence = std::uint8_t(uniform(0, 3));
  f.angleOffset = std::int16_t(2 * uniform(0, 255));
  if (uniform(0, 2) == 0) f.hasCrop = true, f.cropX = uniform(0, 800), f.cropY = uniform(0, 300);
  f.classCount = uniform(0, 2);
  if (f.classCount > 0) {
    f.classLetter = "ALRWSXU"[uniform(0, 6)];
    // The confidence runs from 0.38 to 1.00 in steps of 0.02, with exactly 1 given extra weight.
    // Without a class, letter and confidence keep their defaults.
    f.classConfidence = uniform(0, 3) == 0 ? 1.0f : float(2 * uniform(0, 31) + 38) / 100.0f;
  }
  // One set in five has width 0 and, drawn separately, one in five has height -1, so sizes that
  // are not positive are compared too.
  const int width = uniform(0, 4) == 0 ? 0 : uniform(200, 1600), height = uniform(0, 4) == 0 ? -1 : uniform(200, 1600);
  // The maxima go to the reference as drawn, while Convert brings them into 3..limit: 0 and 1
  // become 3, and 300 becomes 250. The bytes agree only if the reference arrives at the same
  // bounds.
  const int fingerMax = std::array{250, 250, 0, 1, 3, 60, 120, 300}[std::size_t(uniform(0, 7))];
  const int palmMax = std::array{2550, 0, 2, 40, 200}[std::size_t(uniform(0, 4))];
  for (int flavor : {0, 2, 6, 7}) {
    const int max = flavor == 7 ? palmMax : fingerMax;
    s.requests.push_back({flavor, 0, max, width, height});
    if (flavor == 0 || withProbes) s.requests.push_back({flavor, 1, max, width, height});
  }
  return s;
}

// Reads the unpacked records back into plain numbers, so that the reference gets the same
// minutiae, integrals and facts that Convert takes from the view. Each request has the flavour's
// full limit as maximum and 0 for width and height.
Set CardSetOf(const CardTemplate& print, const Unpacked& u) {
  Set s;
  s.id = print.name;
  for (int i = 0; i < u.view.minutiaCount; ++i) {
    const std::uint8_t* r = u.view.minutiae + std::size_t(i) * rqf::kVuntaMinutiaSize;
    s.minutiae.push_back({rqf::ReadI32(r), rqf::ReadI32(r + 4), r[rqf::kVuntaQualityAt], r[rqf::kVuntaDirectionAt]});
  }
  for (int k = 0; k < u.view.integralCount; ++k) {
    const std::uint8_t* r = u.view.integrals + std::size_t(k) * rqf::kVuntaIntegralSize;
    s.integrals.push_back({rqf::ReadI32(r), rqf::ReadI32(r + 4), r[rqf::kVuntaKindAt], r[rqf::kVuntaDirectionAt]});
  }
  s.columns = u.view.mapColumns, s.rows = u.view.mapRows;
  s.facts = u.facts;
  for (int flavor : {0, 2, 6, 7})
    for (int probe : {0, 1}) s.requests.push_back({flavor, probe, flavor == 7 ? 2550 : 250, 0, 0});
  return s;
}

using Key = std::tuple<std::string, int, int>;

// Runs the reference over the sets; (id, flavour, probe) -> "size sha256".
std::map<Key, std::string> RunReference(const std::vector<Set>& sets, std::string& error) {
  // The process id keeps test processes that run at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("rqf-reference-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The inner scope closes the stream, which flushes the last lines before the script opens the
    // file.
    std::ofstream in(dir / "sets.jsonl");
    for (const Set& s : sets) in << JsonLine(s) << "\n";
  }
  // Keeps a copy of the input under the given name, as the directory is removed below. A later
  // call in the same process overwrites it.
  if (const char* keep = std::getenv("RQF_REFERENCE_KEEP")) {
    fs::copy_file(dir / "sets.jsonl", keep, fs::copy_options::overwrite_existing);
  }
  const std::string command = "/usr/bin/python3 " + kReference.string() + " " + (dir / "sets.jsonl").string() + " > " +
                              (dir / "out.txt").string() + " 2> " + (dir / "err.txt").string();
  std::map<Key, std::string> results;
  if (std::system(command.c_str()) != 0) {
    std::ifstream err(dir / "err.txt");
    error = std::string{std::istreambuf_iterator<char>(err), {}};
  }
  std::ifstream out(dir / "out.txt");
  std::string id, size, digest;
  // Each result is five fields split by white space; reading stops at the first one that is
  // missing or not a number where one is due.
  for (int flavor = 0, probe = 0; out >> id >> flavor >> probe >> size >> digest;)
    results[{id, flavor, probe}] = size + " " + digest;
  fs::remove_all(dir);
  return results;
}

// Compares every request of the sets with the reference's bytes.
void ExpectReferenceBytes(const std::vector<Set>& sets, const std::vector<rqf::VuntaView>& views) {
  // views[i] must belong to sets[i]. A failed conversion or a missing result ends the comparison,
  // while differing bytes are counted and the loop goes on.
  std::string error;
  const std::map<Key, std::string> reference = RunReference(sets, error);
  ASSERT_TRUE(error.empty()) << error;
  int compared = 0, differing = 0;
  for (std::size_t i = 0; i < sets.size(); ++i)
    for (const Request& r : sets[i].requests) {
      const Converted c = Convert(views[i], sets[i].facts, r.flavor, r.probe, r.maxMinutiae, r.width, r.height);
      ASSERT_EQ(c.result, 0) << sets[i].id;
      const auto found = reference.find({sets[i].id, r.flavor, r.probe});
      ASSERT_NE(found, reference.end()) << sets[i].id << " flavour " << r.flavor << " probe " << r.probe;
      ++compared;
      // Equal size and digest go on at once, without touching the count. From the sixth difference
      // on, requests are only counted: with eight, five get a file and a message, and the check at
      // the end reports 8.
      if (found->second == std::to_string(c.bytes.size()) + " " + Sha256(c.bytes) || ++differing > 5) continue;
      const fs::path ours = fs::temp_directory_path() / ("rqf-ours-" + sets[i].id + "-" + std::to_string(r.flavor) +
                                                         "-" + std::to_string(r.probe) + ".bin");
      // The temporary stream closes at the end of the statement. The file is left in place after
      // the test, since the message points to it.
      std::ofstream(ours, std::ios::binary)
          .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
      ADD_FAILURE() << sets[i].id << " flavour " << r.flavor << " probe " << r.probe << ": reference " << found->second
                    << ", ours " << c.bytes.size() << " bytes (tools/rqf_reference.py --dump " << sets[i].id << " "
                    << r.flavor << " " << r.probe << " shows the reference's bytes; ours are in " << ours.string()
                    << ")";
    }
  EXPECT_EQ(differing, 0) << "of " << compared;
  ::testing::Test::RecordProperty("compared", compared);
  std::printf("compared %d conversions with the reference\n", compared);
}

class RqFReference : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tries the import with the interpreter that RunReference uses, so a machine without it skips
    // these tests instead of failing them.
    if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
      GTEST_SKIP() << "/usr/bin/python3 with numpy is missing";
  }
};

TEST_F(RqFReference, SeededRandomSetsGiveTheReferenceBytes) {
  const char* all = std::getenv("RQF_REFERENCE_SETS");
  const bool everyProbe = all != nullptr && std::string(all) == "all";
  std::vector<Set> sets;
  std::vector<VuntaFixture> fixtures;
  for (int seed = 0; seed < kRandomSets; ++seed) {
    sets.push_back(RandomSet(seed, everyProbe || seed < kProbeSetsInSuite));
    fixtures.emplace_back(sets.back().minutiae, sets.back().integrals, sets.back().columns, sets.back().rows);
  }
  // The views point into the fixtures' byte vectors, so they are taken once all fixtures are
  // built, and the fixtures must live until the comparison ends.
  std::vector<rqf::VuntaView> views;
  for (const VuntaFixture& f : fixtures) views.push_back(f.view());
  ExpectReferenceBytes(sets, views);
}

TEST_F(RqFReference, CardTemplatesGiveTheReferenceBytes) {
  REQUIRE_CARD_TEMPLATES();
  std::vector<Set> sets;
  std::vector<Unpacked> unpacked;
  for (const CardTemplate& print : card.prints) {
    unpacked.push_back(UnpackEnvelope(print.envelope));
    ASSERT_EQ(unpacked.back().result, 0) << print.name;
    sets.push_back(CardSetOf(print, unpacked.back()));
  }
  std::vector<rqf::VuntaView> views;
  for (const Unpacked& u : unpacked) views.push_back(u.view);
  ExpectReferenceBytes(sets, views);
}

}  // namespace
