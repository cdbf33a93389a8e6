// Gallery storage: enrol rate of 1 KiB records with and without the write
// cache, and the reload of a 1,000,000-record gallery (the record-key map
// from the id file, then every record's data read back) next to reading
// the same data file bytes sequentially with plain reads. Also the reload
// of a stored iris gallery by a new matcher (metadata file, record index,
// every template pushed into the memory stage) next to plain reads of the
// gallery's files; BENCH_GALLERY_RECORDS sets its size (default 1,000,000).
// The same recovery is also run phase by phase (metadata file, record index,
// templates into a memory stage) for its breakdown. BENCH_GALLERY_FOLDER
// names a folder for that gallery that is kept after the run and reused
// when it is there, so that two builds can reload the same files.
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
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

void BM_ReloadIrisGallery(benchmark::State& stateA) {
  const KQuint64 records = galleryRecords();
  const fs::path kept = keptFolder();
  const fs::path root = kept.empty() ? storageFolder() : kept;
  const bool enrolled = !kept.empty() && fs::exists(kept / "gallery");
  configureIrisGallery(root, records);
  auto start = Clock::now();
  if (!enrolled) enrolIrisGallery(records);
  stateA.counters["enrol_s"] = enrolled ? 0.0 : secondsSince(start);
  for (auto _ : stateA) try {
    start = Clock::now();
    double cpuStart = cpuSeconds();
    wtcva::TemplateMatcherMultipass matcher;
    matcher.init(nullptr, "irisGallery", 0, true);
    const double reload = secondsSince(start);
    const double reloadCpu = cpuSeconds() - cpuStart;
    if (matcher.numberOfTemplates(iris, irisLeft, cldIrisHalvekSdk) != records) std::abort();
    start = Clock::now();
    cpuStart = cpuSeconds();
    const std::size_t bytes = readPlain(root / "gallery");
    const double plain = secondsSince(start);
    const double plainCpu = cpuSeconds() - cpuStart;
    stateA.counters["records"] = static_cast<double>(records);
    stateA.counters["reload_s"] = reload;
    stateA.counters["plain_read_s"] = plain;
    stateA.counters["reload_over_plain"] = reload / plain;
    stateA.counters["reload_cpu_s"] = reloadCpu;
    stateA.counters["plain_read_cpu_s"] = plainCpu;
    stateA.counters["gallery_MiB"] = static_cast<double>(bytes) / (1 << 20);

    // The phases of the recovery, one after the other.
    const std::string folder = (root / "gallery").string();
    start = Clock::now();
    UniqueMetadataContainer metadata(iris);
    metadata.setFidFileFolder(folder, true);
    metadata.recoverData();
    stateA.counters["metadata_s"] = secondsSince(start);
    start = Clock::now();
    MultipassFileIO storage(folder, static_cast<unsigned>(records), "irisStore", {640});
    storage.readIdRecKeyToBlobOffsetMap("", metadata);
    stateA.counters["index_s"] = secondsSince(start);
    start = Clock::now();
    wtcva::TemplateMatcherMultipass_Stage_MemManager stage(iris, irisLeft, cldIrisHalvekSdk,
                                                           static_cast<unsigned>(records));
    stage.init(nullptr, 0);
    storage.recoverDataAndAdd({{BioMetricTriple{iris, irisLeft, cldIrisHalvekSdk}, &stage}});
    stateA.counters["templates_s"] = secondsSince(start);
    if (stage.numberOfTemplates() != records) std::abort();
  } catch (const kqxcp::Exception& e) {
    stateA.SkipWithError(e.getMessage() != nullptr ? e.getMessage() : "gallery error");
  }
  if (kept.empty()) fs::remove_all(root);
}
BENCHMARK(BM_ReloadIrisGallery)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
