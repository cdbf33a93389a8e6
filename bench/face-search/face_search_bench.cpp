// The station's face search through the C interface with the shipped
// configuration: templates from the shipped template section "face", the
// "face" storage and a shipped pipeline (FACE_BENCH_PIPELINE, "face" unless
// set). The gallery holds the first MEDS photo of each subject and
// FACE_BENCH_FILLERS filler records (10,000 unless set) made from the photos
// of the subjects no probe is of; every other MEDS photo is a probe.
// FACE_BENCH_FILLER_SET chooses the fillers: "near" (unless set) near
// copies of those photos, mirrored, cropped and shifted; "varied" copies of
// them and of three other portraits, also turned, scaled, relit and
// JPEG-compressed. FACE_BENCH_CACHE names a file that keeps the filler
// records between runs (made when missing; the varied set's file has
// ".varied" added to the name). FACE_BENCH_MULTIPASS names a pipeline file
// to try in place of the shipped multipass.xml. Counters: cpu_s_per_probe =
// process CPU seconds (all stage threads) per cvbTemplateMatcherIdentify,
// rank1 = probes whose mate is the first candidate, digest = FNV-1a of every
// probe's candidates (person ids and score bits). FACE_BENCH_DUMP names a
// file for every candidate (probe, mate, candidate, score per line). The
// storage is sized for the gallery (the shipped one reserves 10,000).
#include "MedsFaceSearch.h"

#include "platform/testsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace facesearch;

unsigned fillerCount() {
  const char* value = std::getenv("FACE_BENCH_FILLERS");
  return value != nullptr ? unsigned(std::strtoul(value, nullptr, 10)) : 10000u;
}

FillerSet fillerSet() {
  const char* value = std::getenv("FACE_BENCH_FILLER_SET");
  const std::string name = value != nullptr ? value : "near";
  if (name == "near") return FillerSet::nearCopies;
  if (name == "varied") return FillerSet::varied;
  throw std::runtime_error("FACE_BENCH_FILLER_SET is \"" + name + "\"; expected near or varied");
}

std::string pipelineId() {
  const char* value = std::getenv("FACE_BENCH_PIPELINE");
  return value != nullptr ? value : "face";
}

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void fnv(std::uint32_t& hashA, const void* dataA, std::size_t sizeA) {
  const auto* bytes = static_cast<const unsigned char*>(dataA);
  for (std::size_t i = 0; i < sizeA; ++i) hashA = (hashA ^ bytes[i]) * 16777619u;
}

// Records written as size, checksum and serialised bytes, one after another.
void writeRecords(const std::string& fileA, const std::vector<CvbIdRecordHandle>& recordsA) {
  std::ofstream out(fileA, std::ios::binary);
  CvbBlobHandle blob = cvbCreateBlob();
  for (CvbIdRecordHandle record : recordsA) {
    require(cvbIdRecordSerializeOut(record, &blob), record, "serialise");
    const unsigned char* data = nullptr;
    int size = 0;
    uint32_t checksum[2] = {};
    require(cvbBlobGetDataPointer(blob, &data, &size) && cvbBlobCalculateChecksum(blob, checksum), blob, "blob");
    const uint64_t sum = uint64_t(checksum[1]) << 32 | checksum[0];
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out.write(reinterpret_cast<const char*>(&sum), sizeof sum);
    out.write(reinterpret_cast<const char*>(data), size);
  }
  cvbDestroyBlob(&blob);
}

std::vector<CvbIdRecordHandle> readRecords(const std::string& fileA) {
  std::ifstream in(fileA, std::ios::binary);
  std::vector<CvbIdRecordHandle> out;
  int size = 0;
  uint64_t sum = 0;
  while (in.read(reinterpret_cast<char*>(&size), sizeof size) && in.read(reinterpret_cast<char*>(&sum), sizeof sum)) {
    std::vector<char> bytes(std::size_t(std::max(size, 0)));
    in.read(bytes.data(), size);
    CvbIdRecordHandle record = cvbCreateIdRecord();
    require(cvbIdRecordSerializeIn(record, bytes.data(), size, sum), record, "cached record");
    out.push_back(record);
  }
  return out;
}

struct Fixture {
  platform::testsupport::TempDir client;
  SearchSet set;
  std::vector<CvbIdRecordHandle> fillers;
  CvbTemplateMatcherHandle matcher = nullptr;
  std::string missing;

  Fixture() {
    if (!fs::exists(platform::testsupport::sampleData("face/meds_ii/images.csv"))) {
      missing = platform::testsupport::missingSampleData(platform::testsupport::sampleData("face/meds_ii"));
      return;
    }
    platform::testsupport::installShippedConfiguration(client.path());
    const fs::path storage = client.path() / "config/6_0/storage.xml";
    std::string text = platform::testsupport::readFile(storage);
    for (std::size_t at = text.find("=\"10000\""); at != std::string::npos; at = text.find("=\"10000\"", at))
      text.replace(at, 8, "=\"" + std::to_string(fillerCount() + 100) + "\"");
    platform::testsupport::writeFile(storage, text);
    if (const char* pipelines = std::getenv("FACE_BENCH_MULTIPASS"))
      fs::copy_file(pipelines, client.path() / "config/6_0/multipass.xml", fs::copy_options::overwrite_existing);
    require(cvbSetGlobalConfigurationPath(client.path().c_str()) && cvbSetQueryLanguageSize(8), nullptr,
            "configuration");
    set = medsSearchSet();
    const FillerSet kind = fillerSet();
    std::vector<fs::path> photos = set.fillerPhotos;
    if (kind == FillerSet::varied)
      for (const fs::path& portrait : otherPortraits()) photos.push_back(portrait);
    const char* cacheName = std::getenv("FACE_BENCH_CACHE");
    const std::string cache =
        cacheName == nullptr ? "" : std::string(cacheName) + (kind == FillerSet::varied ? ".varied" : "");
    if (!cache.empty() && fs::exists(cache)) fillers = readRecords(cache);
    if (fillers.size() != fillerCount()) {
      for (CvbIdRecordHandle& record : fillers) cvbDestroyIdRecord(&record);
      fillers = fillerRecords(photos, fillerCount(), std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u), kind);
      if (!cache.empty()) writeRecords(cache, fillers);
    }
    matcher = cvbCreateTemplateMatcher();
    require(cvbTemplateMatcherInit(matcher, "face", client.path("gallery").c_str(), 0), matcher, "matcher");
    require(cvbTemplateMatcherAddMatchingPipeline(matcher, pipelineId().c_str()), matcher, "pipeline");
    for (const auto& [person, record] : set.enrolled) require(cvbTemplateMatcherAdd(matcher, record, nullptr), matcher, "add");
    for (CvbIdRecordHandle record : fillers) require(cvbTemplateMatcherAdd(matcher, record, nullptr), matcher, "add");
  }
  ~Fixture() {
    if (matcher != nullptr) cvbDestroyTemplateMatcher(&matcher);
    destroyAll(set, fillers);
  }
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

void BM_FaceSearch(benchmark::State& stateA) {
  Fixture& shared = fixture();
  if (!shared.missing.empty()) {
    stateA.SkipWithError(shared.missing.c_str());
    return;
  }
  CvbResultListHandle results = cvbCreateResultList();
  double cpu = 0;
  unsigned rankOne = 0, identified = 0;
  std::uint32_t digest = 2166136261u;
  const char* dumpName = std::getenv("FACE_BENCH_DUMP");
  std::ofstream dump;
  if (dumpName != nullptr) dump.open(dumpName);
  for (auto _ : stateA) {
    digest = 2166136261u;
    rankOne = 0;
    for (const Probe& probe : shared.set.probes) {
      const double start = cpuSeconds();
      require(cvbTemplateMatcherIdentify(shared.matcher, probe.record, nullptr, results, 0), shared.matcher, "identify");
      cpu += cpuSeconds() - start;
      ++identified;
      int count = 0;
      require(cvbResultListNumberResults(results, &count), results, "results");
      for (int i = 0; i < count; ++i) {
        uint64_t person = 0, transaction = 0;
        float score = 0;
        require(cvbResultListGetIds(results, unsigned(i), &person, &transaction) &&
                    cvbResultListGetScore(results, unsigned(i), 0, &score),
                results, "candidate");
        if (i == 0 && person == probe.mate) ++rankOne;
        if (dump.is_open()) dump << (&probe - shared.set.probes.data()) << ' ' << probe.mate << ' ' << person << ' ' << score << '\n';
        fnv(digest, &person, sizeof person);
        fnv(digest, &score, sizeof score);
      }
    }
  }
  cvbDestroyResultList(&results);
  stateA.counters["cpu_s_per_probe"] = cpu / double(std::max(identified, 1u));
  stateA.counters["rank1"] = rankOne;
  stateA.counters["probes"] = double(shared.set.probes.size());
  stateA.counters["gallery"] = double(shared.set.enrolled.size() + shared.fillers.size());
  char label[64];
  std::snprintf(label, sizeof label, "%s %s fillers digest %08x", pipelineId().c_str(),
                fillerSet() == FillerSet::varied ? "varied" : "near", unsigned(digest));
  stateA.SetLabel(label);
}
BENCHMARK(BM_FaceSearch)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
