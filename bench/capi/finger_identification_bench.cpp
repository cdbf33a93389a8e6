// 1:N fingerprint identification through the C interface with the shipped
// configuration: the "fingerprint" storage and the "rqm" pipeline. The
// gallery holds 10,000 records made from the ten-print card's rolled prints
// (record n carries rolled finger n % 10, all under one finger position, so
// that one stage compares a probe with every record); each iteration
// identifies the card's plain impressions of the ten fingers in turn. That
// gallery holds 1,000 mates of every probe, all rolled prints of many
// minutiae: the heavy case. With FINGER_BENCH_GALLERY=onemate it holds each
// rolled print once (records 0 to 9) and fills the rest with prints of ten
// other fingers (the reference set's four rolled ink prints, the five
// synthetic prints and the latent's exemplar) in turn, so that each probe
// meets one mate among impostors of mixed sizes. mates_first = probes whose
// first candidate is a mate.
// Counters: records/s/core = records compared per second of the process's
// CPU time (CLOCK_PROCESS_CPUTIME_ID: every stage thread counted, so a
// second of CPU on any core counts once), records/s = the same per second
// of wall time, cpu_per_wall = how many cores were busy on average; digest = FNV-1a hash of every
// probe's candidates (person ids and score bits) in order: equal digests,
// equal results. FINGER_BENCH_RECORDS sets another gallery size (for
// profiling runs); heap_bytes_per_record = heap growth over the enrolment of
// the gallery, per record.
#include "CardPrints.h"
#include "CorvanaBridge.h"
#include "RequireSuccess.h"
#include "platform/testsupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace finger7::cardtest;

// 10,000 unless FINGER_BENCH_RECORDS gives another positive count.
unsigned galleryRecords() {
  const char* value = std::getenv("FINGER_BENCH_RECORDS");
  const long records = value != nullptr ? std::atol(value) : 0;
  return records > 0 ? unsigned(records) : 10000u;
}
const unsigned recordsC = galleryRecords();

bool oneMateGallery() {
  const char* value = std::getenv("FINGER_BENCH_GALLERY");
  return value != nullptr && std::string(value) == "onemate";
}

// Prints of fingers other than the card's, as grey images.
std::vector<Grey> otherFingersPrints() {
  const fs::path data = platform::testsupport::sampleData("fingerprint");
  std::vector<fs::path> paths;
  for (const char* name : {"cmp00001", "cmp00007", "cmp00010", "cmp00015"})
    paths.push_back(data / "nist_wsq_reference_v2/original" / (std::string(name) + ".pgm"));
  for (int n = 1; n <= 5; ++n) paths.push_back(data / ("nfiq2_sfinge/SFinGe_Test0" + std::to_string(n) + ".pgm"));
  paths.push_back(data / "nist_an2k_samples/latent_pair_extracted/exemplar_rolled_L_middle_800x768.pgm");
  std::vector<Grey> out;
  for (const fs::path& path : paths) out.push_back(finger7::drivertest::ReadGreyPgm(path));
  return out;
}
constexpr int fingerprintC = 2, rqmC = 152, galleryTypeC = 1, probeTypeC = 2;
constexpr int instanceC = 102;  // fingerRightIndex, one of the pipeline's stages

fs::path clientFolder() {
  static const fs::path path = fs::temp_directory_path() / ("finger_capi_bench_" + std::to_string(::getpid()));
  return path;
}

// A client folder holding the shipped configuration, written as the
// installation writes it.
void installConfiguration() {
  platform::testsupport::installShippedConfiguration(clientFolder());
  if (!cvbSetGlobalConfigurationPath(clientFolder().c_str())) throw std::runtime_error("configuration path refused");
  if (!cvbSetQueryLanguageSize(8)) throw std::runtime_error("query attribute count refused");
}

using capibench::require;

// A record with one rqm block of a type-0 template, as gallery or probe data.
CvbIdRecordHandle fingerRecord(uint64_t personA, const Bytes& templateA, int typeA, CvbBlobHandle blobA) {
  CvbIdRecordHandle record = cvbCreateIdRecord();
  require(cvbIdRecordSetPersonId(record, personA) && cvbIdRecordSetTransactionId(record, personA + 1), record, "ids");
  require(cvbBlobLoadFromMemory(blobA, templateA.data(), int(templateA.size())), blobA, "template");
  require(cvbIdRecordAddRawTemplateBlock(record, fingerprintC, instanceC, personA + 1, rqmC, typeA, blobA), record,
          "block");
  return record;
}

// Bytes in use from the heap, small and mapped blocks.
double heapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks) + double(info.hblkhd);
}

struct Fixture {
  Fixture() {
    std::vector<int> all(kFingers);
    std::iota(all.begin(), all.end(), 0);
    const Card card = LoadCard(all);
    if (!card.missing.empty()) {
      missing = card.missing;
      return;
    }
    std::array<Bytes, kFingers> rolled;
    RqMContext* ctx = nullptr;
    if (RqMinitSDK(&ctx) != 0) throw std::runtime_error("no engine context");
    for (int f = 0; f < kFingers; ++f) {
      rolled[std::size_t(f)] = Stored(ctx, card.rolledImage[std::size_t(f)], f + 1);
      plain[std::size_t(f)] = Stored(ctx, card.plainImage[std::size_t(f)], f + 1);
      if (rolled[std::size_t(f)].empty() || plain[std::size_t(f)].empty())
        missing = "finger " + std::to_string(f + 1) + " gave no template";
    }
    std::vector<Bytes> others;
    if (oneMateGallery())
      for (const Grey& grey : otherFingersPrints()) {
        others.push_back(Stored(ctx, grey, 0));
        if (others.back().empty()) missing = "a print of another finger gave no template (is the sample data there?)";
      }
    RqMcloseSDK(&ctx);
    if (!missing.empty()) return;
    installConfiguration();
    matcher = cvbCreateTemplateMatcher();
    require(cvbTemplateMatcherInit(matcher, "fingerprint", (clientFolder() / "gallery").c_str(), 0), matcher, "init");
    require(cvbTemplateMatcherAddMatchingPipeline(matcher, "rqm"), matcher, "pipeline");
    CvbBlobHandle blob = cvbCreateBlob();
    const double heapBefore = heapBytes();
    for (unsigned n = 0; n < recordsC; ++n) {
      const Bytes& templ = others.empty() ? rolled[n % kFingers]
                           : n < kFingers ? rolled[n]
                                          : others[(n - kFingers) % others.size()];
      CvbIdRecordHandle record = fingerRecord(n, templ, galleryTypeC, blob);
      require(cvbTemplateMatcherAdd(matcher, record, nullptr), matcher, "enrolment");
      cvbDestroyIdRecord(&record);
    }
    heapPerRecord = (heapBytes() - heapBefore) / recordsC;
    for (int f = 0; f < kFingers; ++f) probes[std::size_t(f)] = fingerRecord(recordsC + 10 * f, plain[std::size_t(f)], probeTypeC, blob);
    cvbDestroyBlob(&blob);
    results = cvbCreateResultList();
  }
  ~Fixture() {
    cvbDestroyResultList(&results);
    for (CvbIdRecordHandle& probe : probes) cvbDestroyIdRecord(&probe);
    cvbDestroyTemplateMatcher(&matcher);
    std::error_code ignored;
    fs::remove_all(clientFolder(), ignored);
  }

  // Whether gallery record `personA` holds finger `fingerA`'s rolled print.
  bool isMate(uint64_t personA, int fingerA) const {
    return oneMateGallery() ? personA == uint64_t(fingerA) : personA % kFingers == uint64_t(fingerA);
  }

  std::string missing;
  double heapPerRecord = 0;
  std::array<Bytes, kFingers> plain;
  CvbTemplateMatcherHandle matcher = nullptr;
  std::array<CvbIdRecordHandle, kFingers> probes{};
  CvbResultListHandle results = nullptr;
};

double wallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

void digestBytes(std::uint32_t& digestA, const void* bytesA, std::size_t sizeA) {
  const auto* p = static_cast<const unsigned char*>(bytesA);
  for (std::size_t i = 0; i < sizeA; ++i) digestA = (digestA ^ p[i]) * 16777619u;
}

void BM_FingerIdentificationThroughCInterface(benchmark::State& stateA) {
  static Fixture shared;
  if (!shared.missing.empty()) return stateA.SkipWithError(shared.missing.c_str());
  double cpu = 0, wall = 0;
  std::uint32_t digest = 2166136261u;
  int candidates = 0, matesFirst = 0;
  for (auto _ : stateA) {
    digest = 2166136261u;
    matesFirst = 0;
    for (int finger = 0; finger < kFingers; ++finger) {
      CvbIdRecordHandle probe = shared.probes[std::size_t(finger)];
      const double start = processSeconds(), wallStart = wallSeconds();
      require(cvbTemplateMatcherIdentify(shared.matcher, probe, nullptr, shared.results, 0), shared.matcher,
              "identification");
      cpu += processSeconds() - start;
      wall += wallSeconds() - wallStart;
      require(cvbResultListNumberResults(shared.results, &candidates), shared.results, "result count");
      for (int i = 0; i < candidates; ++i) {
        uint64_t person = 0, transaction = 0;
        float score = 0;
        require(cvbResultListGetIds(shared.results, unsigned(i), &person, &transaction) &&
                    cvbResultListGetScore(shared.results, unsigned(i), 0, &score),
                shared.results, "candidate");
        if (i == 0 && shared.isMate(person, finger)) ++matesFirst;
        digestBytes(digest, &person, sizeof person);
        digestBytes(digest, &score, sizeof score);
      }
    }
  }
  const double compared = double(stateA.iterations()) * kFingers * recordsC;
  stateA.counters["records/s/core"] = compared / cpu;
  stateA.counters["records/s"] = compared / wall;
  stateA.counters["cpu_per_wall"] = cpu / wall;
  stateA.counters["cpu_s_per_probe"] = cpu / (double(stateA.iterations()) * kFingers);
  stateA.counters["candidates"] = candidates;
  stateA.counters["mates_first"] = matesFirst;
  stateA.counters["digest"] = double(digest);
  stateA.counters["heap_bytes_per_record"] = shared.heapPerRecord;
}
BENCHMARK(BM_FingerIdentificationThroughCInterface)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
