// Gallery storage: enrol rate of 1 KiB records with and without the write
// cache, and the reload of a 1,000,000-record gallery (the record-key map
// from the id file, then every record's data read back) next to reading
// the same data file bytes sequentially with plain reads. Also the reload
// of a stored iris gallery by a new matcher (metadata file, record index,
// every template pushed into the memory stage) next to plain reads of the
// gallery's files; BENCH_GALLERY_RECORDS sets its size (default 1,000,000).
// The same recovery is also run phase by phase (metadata file, record index,
// templates into a memory stage) for its breakdown. BENCH_RELOAD_ROUNDS
// (default 5) rounds of all three run in turn; the figures are the rounds'
// medians, with the minimums and the load average beside them.
// BENCH_GALLERY_FOLDER names a folder for that gallery that is kept after
// the run and reused when it is there, so that two builds can reload the
// same files.
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/MultipassFileIO.h"
#include "framework/QueryLanguage.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/TemplateMatcherMultipass_Stage_MemManager.h"
#include "framework/UniqueMetadataContainer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <time.h>
#include <vector>

namespace kqutl {
// Forgets the process's configuration so that the next look-up reads the
// file again (the test suites use the same door).
class CorvanaInformationInspector {
public:
  static void reset() { delete CorvanaInformationSingleton::instancePtrS.exchange(nullptr); }
};
}  // namespace kqutl

namespace {

namespace fs = std::filesystem;
using namespace wtidy;
using Clock = std::chrono::steady_clock;

constexpr KQuint64 recordCountC = 1000000;
constexpr unsigned recordBytesC = 1024;

// The folder of a kept iris gallery; empty when none is asked for.
fs::path keptFolder() {
  const char* value = std::getenv("BENCH_GALLERY_FOLDER");
  return value != nullptr ? fs::path(value) : fs::path();
}

fs::path storageFolder() {
  static const fs::path folder = fs::temp_directory_path() / ("storage_bench_" + std::to_string(::getpid()));
  return folder;
}

void configure(int cacheSizeA) {
  const fs::path folder = storageFolder();
  fs::create_directories(folder / "common/config/6_0");
  std::ofstream(folder / "common/config/6_0/Corvana.dat")
      << "#ini\n[LOGGING]\nlogPath=" << (folder / "logs").string()
      << "\ndebugLevel=0\nwriteInitialError=false\n[MAX_TEMPLATE_SIZE]\nQueryLanguage=36\nStringIdentifierData=16\n"
      << "[TEMPLATE_MATCHING_MULTIPASS]\nmaxNumberOfParallelProbes=1\nloadingCacheSize=" << cacheSizeA
      << "\n[FID_DATA_CACHING]\ncacheBufferSize=1048576\n";
  ::setenv("WTRN_COMMON_DIR", (folder / "common").string().c_str(), 1);
  kqutl::CorvanaInformationInspector::reset();
  QueryLanguage::setAttributeSize(3);
}

double secondsSince(Clock::time_point startA) { return std::chrono::duration<double>(Clock::now() - startA).count(); }

// The process's CPU seconds (user and system, all threads): less bent by
// other work on a busy machine than the wall-clock time.
double cpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::vector<char> record(KQuint64 nA) {
  std::vector<char> bytes(recordBytesC);
  for (unsigned j = 0; j < recordBytesC; ++j) bytes[j] = static_cast<char>(nA * 131 + j);
  return bytes;
}

// Enrols countA records; the seconds it took.
double enrol(KQuint64 countA) {
  MultipassFileIO storage(storageFolder().string(), static_cast<unsigned>(countA), "unit", {recordBytesC});
  storage.create(0, 0);
  IdentityMetadata metadata;
  const auto start = Clock::now();
  for (KQuint64 n = 0; n < countA; ++n) {
    metadata.setKey(IdRecordKey(n, n + 1));
    const std::vector<char> bytes = record(n);
    if (!storage.add(metadata, bytes.data(), recordBytesC)) std::abort();
  }
  storage.writeCacheToDisk();
  return secondsSince(start);
}

void BM_Enrol(benchmark::State& stateA) {
  configure(static_cast<int>(stateA.range(0)));
  const auto count = static_cast<KQuint64>(stateA.range(1));
  for (auto _ : stateA) stateA.counters["records_per_s"] = static_cast<double>(count) / enrol(count);
  fs::remove_all(storageFolder());
}
BENCHMARK(BM_Enrol)->Args({1, 100000})->Args({1000, 100000})->Iterations(1)->Unit(benchmark::kSecond);

void BM_ReloadMillion(benchmark::State& stateA) {
  configure(1000);
  enrol(recordCountC);
  UniqueMetadataContainer metadata(face);
  for (KQuint64 n = 0; n < recordCountC; ++n) {
    const KQuint32 attributes[3] = {1, 0, 0};
    metadata.addIdRecordKey(IdRecordKey(n, n + 1), attributes, nullptr, 0, false);
  }
  const std::string dataFile = (storageFolder() / "unit/unit_1024.dat").string();
  for (auto _ : stateA) {
    auto start = Clock::now();
    MultipassFileIO storage(storageFolder().string(), static_cast<unsigned>(recordCountC), "unit", {recordBytesC});
    storage.readIdRecKeyToBlobOffsetMap("", metadata);
    std::vector<char> buffer(recordBytesC);
    for (KQuint64 n = 0; n < recordCountC; ++n) {
      if (!storage.read(IdRecordKey(n, n + 1), buffer.data(), true)) std::abort();
    }
    const double reload = secondsSince(start);
    start = Clock::now();
    std::vector<char> chunk(1 << 20);
    std::size_t bytes = 0;
    for (int part = 0;; ++part) {  // the data file's parts: base, .0001, ...
      char suffix[16] = "";
      if (part > 0) std::snprintf(suffix, sizeof suffix, ".%.4d", part);
      std::FILE* file = std::fopen((dataFile + suffix).c_str(), "rb");
      if (file == nullptr) break;
      for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;) bytes += got;
      std::fclose(file);
    }
    const double plain = secondsSince(start);
    stateA.counters["reload_s"] = reload;
    stateA.counters["plain_read_s"] = plain;
    stateA.counters["reload_over_plain"] = reload / plain;
    stateA.counters["data_MiB"] = static_cast<double>(bytes) / (1 << 20);
  }
  fs::remove_all(storageFolder());
}
BENCHMARK(BM_ReloadMillion)->Iterations(1)->Unit(benchmark::kSecond);

constexpr unsigned codeBytesC = 512;

KQuint64 galleryRecords() {
  const char* value = std::getenv("BENCH_GALLERY_RECORDS");
  return value != nullptr ? std::strtoull(value, nullptr, 10) : 1000000;
}

void configureIrisGallery(const fs::path& folder, KQuint64 recordsA) {
  fs::create_directories(folder / "common/config/6_0");
  std::ofstream(folder / "multipass.xml") << "<c><multipass id=\"iris\"><common processing=\"sequential\"/></multipass></c>";
  std::ofstream(folder / "storage.xml")
      << "<storages><storage id=\"irisGallery\" reserveNumberOfTemplates=\"" << recordsA
      << "\" reserveNumberOfReloadedTemplates=\"16\" folder=\"" << (folder / "gallery").string() << "\">"
      << "<memory modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/>"
      << "<harddisk id=\"irisStore\" sizes=\"640\">"
      << "<disk modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/></harddisk>"
      << "</storage></storages>";
  std::ofstream(folder / "identity.txt") << "0 0 1\n100 100 1\n";
  std::ofstream(folder / "quality.ini") << "[Thresholds]\n";
  std::ofstream(folder / "common/config/6_0/Corvana.dat")
      << "#ini\n[LOGGING]\nlogPath=" << (folder / "logs").string()
      << "\ndebugLevel=0\nwriteInitialError=false\n[MAX_TEMPLATE_SIZE]\nQueryLanguage=36\nStringIdentifierData=8\n"
      << "[TEMPLATE_MATCHING_MULTIPASS]\nmaxNumberOfParallelProbes=1\nirisScoreSize=3\nfaceScoreSize=3\n"
      << "fingerprintScoreSize=3\nfaceScoreMappingMode=noMapping\nuseThreadAffinity=false\n"
      << "maxAlgorithmMatchCount=10\nmaxMemoryChunkSize=16777216\nloadingCacheSize=1000\n"
      << "force4FingersToWatchlist=false\nXmlFile=" << (folder / "multipass.xml").string()
      << "\nTemplateStorageXml=" << (folder / "storage.xml").string()
      << "\n[IRIS]\nscoreMappingFile=" << (folder / "identity.txt").string()
      << "\nQualityIniFile=" << (folder / "quality.ini").string()
      << "\nsearchboxWidth=24\nsearchboxHeight=16\nirisBestShotAnalysisSimCheckThreshold=0.3\n"
      << "[FID_DATA_CACHING]\ncacheBufferSize=1048576\nenableCachingForSelectedCases=false\n"
      << "[FID_DATA_LOGGING]\nenableAnalysis=false\nminIndex=0\nmaxIndex=-1\nintensityLevel=0\n"
      << "[MATCHING_DECORATOR_DEFINITION]\nRqfMaxMinutiaCountForGallery=0\n";
  ::setenv("WTRN_COMMON_DIR", (folder / "common").string().c_str(), 1);
  kqutl::CorvanaInformationInspector::reset();
  QueryLanguage::setAttributeSize(3);
}

void enrolIrisGallery(KQuint64 recordsA) {
  wtcva::TemplateMatcherMultipass matcher;
  matcher.init(nullptr, "irisGallery", 0, false);
  std::mt19937_64 random(7);
  std::vector<unsigned char> code(codeBytesC);
  for (KQuint64 n = 0; n < recordsA; ++n) {
    for (unsigned char& byte : code) byte = static_cast<unsigned char>(random());
    std::unique_ptr<TemplateBlockImp> plain(TemplateBlockImp::createTemplateBlock(cldIrisHalvekSdk));
    plain->setData(code.data(), codeBytesC, code.data(), codeBytesC, false);
    IdRecordImp record;
    record.setIdRecordKey(IdRecordKey(n, n + 1));
    record.addTemplateBlock(TemplateBlockIrisDecorator(plain.get(), false).transformIrisCode(), iris, irisLeft,
                            KQuint128(0, n));
    matcher.addIdRecord(&record, nullptr, false);
  }
}

// Reads every file under the folder with plain reads; the bytes read. The
// buffer is on a cache-line boundary: the kernel copies into one 16 bytes
// past a page start (where a large heap block may start) several times
// slower, which would make the baseline depend on the heap's state.
std::size_t readPlain(const fs::path& folderA) {
  constexpr std::size_t chunkC = 1 << 20;
  const std::unique_ptr<char, decltype(&std::free)> chunk(static_cast<char*>(std::aligned_alloc(64, chunkC)), &std::free);
  if (!chunk) std::abort();
  std::size_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folderA)) {
    if (!entry.is_regular_file()) continue;
    std::FILE* file = std::fopen(entry.path().c_str(), "rb");
    if (file == nullptr) std::abort();
    for (std::size_t got; (got = std::fread(chunk.get(), 1, chunkC, file)) > 0;) bytes += got;
    std::fclose(file);
  }
  return bytes;
}

// Rounds of the iris gallery benchmark (BENCH_RELOAD_ROUNDS, default 5).
unsigned reloadRounds() {
  const char* value = std::getenv("BENCH_RELOAD_ROUNDS");
  const unsigned long rounds = value != nullptr ? std::strtoul(value, nullptr, 10) : 5;
  return rounds == 0 ? 1u : static_cast<unsigned>(rounds);
}

// The one-minute load average, so that a figure can be read against it.
double loadAverage() {
  double load = -1.0;
  if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = -1.0;
    std::fclose(file);
  }
  return load;
}

double median(std::vector<double> valuesA) {
  std::sort(valuesA.begin(), valuesA.end());
  const std::size_t n = valuesA.size();
  return n % 2 == 1 ? valuesA[n / 2] : 0.5 * (valuesA[n / 2 - 1] + valuesA[n / 2]);
}

double minimum(const std::vector<double>& valuesA) { return *std::min_element(valuesA.begin(), valuesA.end()); }

// Wall and CPU seconds of one measured step.
struct Timed {
  double wall = 0;
  double cpu = 0;
};

template <class Step>
Timed timed(Step stepA) {
  const auto start = Clock::now();
  const double cpuStart = cpuSeconds();
  stepA();
  return Timed{secondsSince(start), cpuSeconds() - cpuStart};
}

// The figures of every round, by name.
class RoundFigures {
public:
  void add(const std::string& nameA, double valueA) { valuesM[nameA].push_back(valueA); }
  const std::vector<double>& operator[](const std::string& nameA) const { return valuesM.at(nameA); }

private:
  std::map<std::string, std::vector<double>> valuesM;
};

// One round: a new matcher reopens the gallery with recovery, then the
// same files are read plainly, then the recovery runs phase by phase.
void reloadRound(const fs::path& rootA, KQuint64 recordsA, RoundFigures& figuresA) {
  std::unique_ptr<wtcva::TemplateMatcherMultipass> matcher;  // torn down after the round, untimed
  const Timed reload = timed([&] {
    matcher = std::make_unique<wtcva::TemplateMatcherMultipass>();
    matcher->init(nullptr, "irisGallery", 0, true);
  });
  if (matcher->numberOfTemplates(iris, irisLeft, cldIrisHalvekSdk) != recordsA) std::abort();
  std::size_t bytes = 0;
  const Timed plain = timed([&] { bytes = readPlain(rootA / "gallery"); });
  figuresA.add("reload_s", reload.wall);
  figuresA.add("reload_cpu_s", reload.cpu);
  figuresA.add("plain_read_s", plain.wall);
  figuresA.add("plain_read_cpu_s", plain.cpu);
  figuresA.add("gallery_MiB", static_cast<double>(bytes) / (1 << 20));

  const std::string folder = (rootA / "gallery").string();
  UniqueMetadataContainer metadata(iris);
  figuresA.add("metadata_s", timed([&] {
                               metadata.setFidFileFolder(folder, true);
                               metadata.recoverData();
                             }).wall);
  MultipassFileIO storage(folder, static_cast<unsigned>(recordsA), "irisStore", {640});
  figuresA.add("index_s", timed([&] { storage.readIdRecKeyToBlobOffsetMap("", metadata); }).wall);
  wtcva::TemplateMatcherMultipass_Stage_MemManager stage(iris, irisLeft, cldIrisHalvekSdk,
                                                         static_cast<unsigned>(recordsA));
  figuresA.add("templates_s", timed([&] {
                                stage.init(nullptr, 0);
                                storage.recoverDataAndAdd({{BioMetricTriple{iris, irisLeft, cldIrisHalvekSdk}, &stage}});
                              }).wall);
  if (stage.numberOfTemplates() != recordsA) std::abort();
}

// The ratio is of the medians of the rounds (and of their minimums), the
// reload and the plain read taking turns in one process. Every round's
// large blocks are fresh mappings, as in a newly started process: glibc
// would otherwise serve later rounds from memory the earlier ones freed.
void BM_ReloadIrisGallery(benchmark::State& stateA) {
  const KQuint64 records = galleryRecords();
  const fs::path kept = keptFolder();
  const fs::path root = kept.empty() ? storageFolder() : kept;
  const bool enrolled = !kept.empty() && fs::exists(kept / "gallery");
  configureIrisGallery(root, records);
  auto start = Clock::now();
  if (!enrolled) enrolIrisGallery(records);
  stateA.counters["enrol_s"] = enrolled ? 0.0 : secondsSince(start);
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  for (auto _ : stateA) try {
    const double loadBefore = loadAverage();
    RoundFigures figures;
    const unsigned rounds = reloadRounds();
    for (unsigned round = 0; round < rounds; ++round) reloadRound(root, records, figures);
    stateA.counters["records"] = static_cast<double>(records);
    stateA.counters["rounds"] = rounds;
    stateA.counters["load_1min"] = std::max(loadBefore, loadAverage());
    for (const char* name : {"reload_s", "reload_cpu_s", "plain_read_s", "plain_read_cpu_s", "metadata_s", "index_s",
                             "templates_s", "gallery_MiB"}) {
      stateA.counters[name] = median(figures[name]);
    }
    stateA.counters["reload_min_s"] = minimum(figures["reload_s"]);
    stateA.counters["plain_read_min_s"] = minimum(figures["plain_read_s"]);
    stateA.counters["reload_over_plain"] = median(figures["reload_s"]) / median(figures["plain_read_s"]);
    stateA.counters["reload_over_plain_min"] = minimum(figures["reload_s"]) / minimum(figures["plain_read_s"]);
    stateA.counters["reload_over_plain_cpu"] = median(figures["reload_cpu_s"]) / median(figures["plain_read_cpu_s"]);
  } catch (const kqxcp::Exception& e) {
    stateA.SkipWithError(e.getMessage() != nullptr ? e.getMessage() : "gallery error");
  }
  if (kept.empty()) fs::remove_all(root);
}
BENCHMARK(BM_ReloadIrisGallery)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
