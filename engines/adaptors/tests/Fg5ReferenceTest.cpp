// The generation-5 conversions against tools/fg5_reference.py, a Python
// reference of the same rules: seeded random FG5 templates to RqF
// (flavours 0, 2, 6, 7, gallery and probe), RqF galleries and probes back
// to FG5, and engine envelopes to raw FG5 (every sub-version, failures
// included). The 45-sample probes of the first 20 sets, and the reverse
// conversion of those probes and of palm templates, run in the normal
// suite; RQF_REFERENCE_SETS=all runs them for all 500.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Fg5Builders.h"
#include "rqf/Fg5Conversion.h"
#include "rqf/Fg6Raw.h"
#include "rqf/ReverseConversion.h"

namespace fg5ref {

using namespace rqftest;
namespace fs = std::filesystem;

const fs::path kScript = fs::path(STATION_SOURCE_DIR) / "engines/adaptors/tests/tools/fg5_reference.py";
constexpr int kSets = 500, kProbeSetsInSuite = 20;

std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t v : b) s += digits[v >> 4], s += digits[v & 15];
  return s;
}

// The result is two words, size and hash, because RunReference splits the script's lines at white
// space and compares the same two words.
std::string Digest(const Bytes& bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &length, EVP_sha256(), nullptr);
  Bytes v(d, d + length);
  return std::to_string(bytes.size()) + " " + Hex(v);
}

struct Fg5Request {
  int flavor, probe, maxMinutiae, angleOffset, angleMark, width, height;
};

// The kind decides which fields count: "fg5" uses the requests, "rqf" uses flavor and probe, and
// "fg6" needs the data alone.
struct Job {
  std::string id, kind;
  Bytes data;
  std::vector<Fg5Request> requests;  // fg5 jobs
  int flavor = 0, probe = 0;         // rqf jobs
};

// Nothing is escaped, so ids and kinds must stay free of quotes and backslashes. The numbers of a
// request are written by position, and the script has to read them in this order.
std::string JsonLine(const Job& j) {
  std::ostringstream o;
  o << "{\"id\": \"" << j.id << "\", \"kind\": \"" << j.kind << "\", \"data\": \"" << Hex(j.data) << "\"";
  if (j.kind == "fg5") {
    o << ", \"requests\": [";
    for (std::size_t i = 0; i < j.requests.size(); ++i) {
      const Fg5Request& r = j.requests[i];
      o << (i ? ", " : "") << "[" << r.flavor << ", " << r.probe << ", " << r.maxMinutiae << ", " << r.angleOffset
        << ", " << r.angleMark << ", " << r.width << ", " << r.height << "]";
    }
    o << "]";
  }
  if (j.kind == "rqf") o << ", \"flavour\": " << j.flavor << ", \"probe\": " << j.probe;
  o << "}";
  return o.str();
}

// The odd multiplier, taken modulo 2^32, gives different seeds different generator states. Each
// set has its own generator, so one set can be reproduced without running those before it.
struct Random {
  std::mt19937 rng;
  explicit Random(int seed) : rng(std::uint32_t(seed) * 2246822519u + 101u) {}
  int operator()(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
};

// 0..320 minutiae, centres inside and outside the trusted box, rotations,
// out-of-range radial and relative bytes now and then, repeated points.
Bytes RandomFg5(Random& u) {
  const int kind = u(0, 99);
  // Of 100 values, 3 give an empty template, 72 give 1 to 40 minutiae, 21 give 41 to 120, and 4
  // give 251 to 320, more than the finger maximum of 250.
  const int n = kind < 3 ? 0 : kind < 75 ? u(1, 40) : kind < 96 ? u(41, 120) : u(251, 320);
  Fg5Header h{u(0, 3) == 0 ? u(0, 600) : u(100, 400), u(0, 3) == 0 ? u(0, 600) : u(100, 400),
              u(0, 2) == 0 ? u(-200, 200) : 0, u(0, 255), u(0, 255)};
  const int span = std::array{150, 450, 800}[std::size_t(u(0, 2))];
  std::vector<Fg5Minutia> m;
  for (int i = 0; i < n; ++i) {
    Fg5Minutia p{u(0, span), u(0, span), u(0, 79), u(-39, 40), u(0, 255)};
    if (u(0, 30) == 0) p.radial = u(0, 255), p.relative = u(-128, 127);
    if (u(0, 40) == 0) p.x = -u(1, 50);
    // The repeat comes last and overrides a negative x set just above, so the pair really shares
    // one point.
    if (i > 0 && u(0, 15) == 0) p.x = m.back().x, p.y = m.back().y;
    m.push_back(p);
  }
  return Fg5Template16(h, m);
}

// A gallery of random records: every code 0..127, both quality bits.
Bytes RandomGallery(Random& u) {
  const int n = u(0, 60);
  const int pad = rqf::NeighbourPad(36 + 4 * n);
  // The 0xFF fill remains in all that follows the 4-byte records: 8 bytes per minutia, the padding
  // and the last 8 bytes. With 5 minutiae the records take bytes 36 to 55 and the fill starts at
  // 56.
  Bytes g(std::size_t(44 + 12 * n + pad), 0xFF);
  std::fill_n(g.begin(), 36, 0);
  rqf::WriteU16(&g[2], unsigned(n));
  g[4] = std::uint8_t(u(0, 255)), g[5] = std::uint8_t(u(0, 179));
  g[31] = std::uint8_t(pad);
  for (int i = 0; i < n; ++i) {
    rqf::PackPair(&g[std::size_t(36 + 4 * i)], u(0, 700), u(0, 700));
    g[std::size_t(39 + 4 * i)] = std::uint8_t(u(0, 255));
  }
  return g;
}

Bytes RandomEnvelope(Random& u) {
  const int kind = u(0, 99);
  // Three envelopes in 100 have 200 to 260 minutiae, on both sides of what a one-byte count can
  // hold.
  const int n = kind < 5 ? 0 : kind < 97 ? u(1, 60) : u(200, 260);
  std::vector<PackedMinutia> m;
  for (int i = 0; i < n; ++i) m.push_back({u(0, 511), u(0, 511), u(0, 1), u(0, 3), u(0, 255), u(0, 255)});
  EnvelopeParts p;
  p.subVersion = u(0, 3);
  p.integralSection = Bytes(std::size_t(u(0, 3) == 0 ? 0 : u(4, 40)), 0x5A);
  p.minutiaSection = MinutiaSection(m, {9, 9, 1, 2, 8, 8});
  p.extra = u(0, 3) == 0 ? u(1, 20) : 0;
  if (u(0, 20) == 0 && n > 1) p.headerCount = n - 1;  // more records than counted: -3
  if (p.subVersion < 2)
    for (int i = 0; i < 16 * n; ++i) p.table.push_back(std::uint8_t(i % 2 == 0 && u(0, 3) == 0 ? 255 : u(0, 254)));
  Bytes e = Envelope(p, n);
  if (u(0, 30) == 0) e[4] ^= 1;  // wrong CRC: -4
  return e;
}

std::map<std::string, std::string> RunReference(const std::vector<Job>& jobs, std::string& error) {
  const fs::path dir = fs::temp_directory_path() / ("fg5-reference-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The inner block closes the stream, so all jobs are on disk before the script opens the file.
    std::ofstream in(dir / "jobs.jsonl");
    for (const Job& j : jobs) in << JsonLine(j) << "\n";
  }
  // The directory is deleted at the end, so this copy is the way to keep the jobs for a run by
  // hand.
  if (const char* keep = std::getenv("FG5_REFERENCE_KEEP"))
    fs::copy_file(dir / "jobs.jsonl", keep, fs::copy_options::overwrite_existing);
  const std::string command = "/usr/bin/python3 " + kScript.string() + " " + (dir / "jobs.jsonl").string() + " > " +
                              (dir / "out.txt").string() + " 2> " + (dir / "err.txt").string();
  if (std::system(command.c_str()) != 0) {
    std::ifstream err(dir / "err.txt");
    error = std::string{std::istreambuf_iterator<char>(err), {}};
  }
  std::map<std::string, std::string> results;
  std::ifstream out(dir / "out.txt");
  // Four words per line: the first two form the key, as in "s3 2:1", and the last two the value.
  // Failures need the same shape, which is why they are stored as a code and a dash.
  std::string id, tag, size, digest;
  while (out >> id >> tag >> size >> digest) results[id + " " + tag] = size + " " + digest;
  fs::remove_all(dir);
  return results;
}

class Fg5Reference : public ::testing::Test {
 protected:
  void SetUp() override {
    // The import is tried with the same interpreter that RunReference starts, so a different
    // python3 on the path does not matter.
    if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
      GTEST_SKIP() << "/usr/bin/python3 with numpy is missing";
  }
};

TEST_F(Fg5Reference, SeededRandomSetsGiveTheReferenceBytes) {
  const char* all = std::getenv("RQF_REFERENCE_SETS");
  const bool everyProbe = all != nullptr && std::string(all) == "all";
  std::vector<Job> jobs;
  std::map<std::string, std::string> ours;
  rqf::Fg5Work work;
  // One buffer serves every request, so it has to hold the largest template of the four flavours.
  Bytes out(std::size_t(rqf::GetProbeTemplateSize(7, 0)));
  for (int seed = 0; seed < kSets; ++seed) {
    Random u(seed);
    const std::string id = "s" + std::to_string(seed);
    Job fg5{id, "fg5", RandomFg5(u), {}};
    const int fingerMax = std::array{0, 250, 3, 1, 40, 120}[std::size_t(u(0, 5))];
    const int palmMax = std::array{0, 2550, 2, 60}[std::size_t(u(0, 3))];
    const int angle = std::array{0, 90, -10, 255, 400, -300}[std::size_t(u(0, 5))];
    const int mark = u(0, 1) ? 255 : 0;
    const int width = u(0, 4) == 0 ? 0 : u(200, 1600), height = u(200, 1600);
    for (int flavor : {0, 2, 6, 7})
      for (int probe : {0, 1}) {
        // The first 20 sets make all 8 requests; later ones make 5, the four galleries and the
        // flavour 0 probe. A normal run therefore compares 20 * 8 + 480 * 5 = 2560 templates.
        if (probe && flavor != 0 && !everyProbe && seed >= kProbeSetsInSuite) continue;
        fg5.requests.push_back({flavor, probe, flavor == 7 ? palmMax : fingerMax, angle, mark, width, height});
      }
    for (const Fg5Request& r : fg5.requests) {
      int size = 0;
      const int result = rqf::TemplateFromFG5(
          fg5.data.data(),
          {r.flavor, r.probe != 0, r.maxMinutiae, std::int16_t(r.angleOffset), std::uint8_t(r.angleMark), r.width,
           r.height},
          work, out.data(), &size);
      ASSERT_EQ(result, 0) << id;
      const Bytes rqf(out.begin(), out.begin() + size);
      ours[id + " " + std::to_string(r.flavor) + ":" + std::to_string(r.probe)] = Digest(rqf);
      // Our galleries and probes go back to FG5 as well.
      const bool extra = everyProbe || seed < kProbeSetsInSuite;
      // Each flavour goes back in one form at most, so the id with the flavour appended, such as
      // "s3-2", stays unique among the jobs.
      if ((r.flavor == 0 && r.probe == 0) || (extra && r.flavor == 2 && r.probe == 1) ||
          (extra && r.flavor == 7 && r.probe == 0)) {
        Job back{id + "-" + std::to_string(r.flavor), "rqf", rqf, {}, r.flavor, r.probe};
        jobs.push_back(back);
      }
    }
    // The job is copied into the list here, so its requests must be complete by now.
    jobs.push_back(fg5);
    jobs.push_back({id + "-g", "rqf", RandomGallery(u), {}, 0, 0});
    jobs.push_back({id + "-e", "fg6", RandomEnvelope(u), {}});
  }
  // Room for 400 records is enough, as no set has more than 320 minutiae.
  Bytes fg5Out(std::size_t(20 + 108 * 400));
  Bytes raw(std::size_t(rqf::kFg5RawMaxSize));
  int codes[5] = {};
  for (const Job& j : jobs) {
    if (j.kind == "rqf") {
      std::uint32_t size = 0;
      ASSERT_EQ(rqf::FG5_from_RqF_16Nbrs_16BitNbrIndices(j.data.data(), j.flavor, j.probe != 0, fg5Out.data(), &size),
                0);
      ours[j.id + " fg5"] = Digest(Bytes(fg5Out.begin(), fg5Out.begin() + size));
    } else if (j.kind == "fg6") {
      int size = -1;
      const int result = rqf::ConvertFG6ToFG5Raw(j.data.data(), raw.data(), &size);
      // The negated result is the index, so 0, -3 and -4 land in slots 0, 3 and 4; the array has
      // no slot for a code below -4.
      ++codes[-result];
      ours[j.id + " raw"] = result == 0 ? Digest(Bytes(raw.begin(), raw.begin() + size))
                                        : std::to_string(result) + " -";
    }
  }
  std::string error;
  const std::map<std::string, std::string> reference = RunReference(jobs, error);
  ASSERT_TRUE(error.empty()) << error;
  int differing = 0;
  // The walk goes over our own results, so an output the reference did not produce fails the test
  // instead of being passed over.
  for (const auto& [key, value] : ours) {
    const auto found = reference.find(key);
    ASSERT_NE(found, reference.end()) << key;
    // All differences are counted, but only the first five are printed in full.
    if (found->second != value && ++differing <= 5)
      ADD_FAILURE() << key << ": reference " << found->second << ", ours " << value
                    << " (tools/fg5_reference.py --dump shows the reference's bytes)";
  }
  EXPECT_EQ(differing, 0) << "of " << ours.size();
  // The envelopes cover success and both failures.
  EXPECT_GT(codes[0], 400);
  // Low floors suit rare cases: a wrong CRC comes up in about 500 / 31 = 16 envelopes and a
  // lowered header count in at most about 500 / 21 = 24.
  EXPECT_GT(codes[3], 5);
  EXPECT_GT(codes[4], 5);
  std::printf("compared %zu outputs with the reference (raw: %d converted, %d -3, %d -4)\n", ours.size(), codes[0],
              codes[3], codes[4]);
}

}  // namespace fg5ref
