// Adds per second and lookups per second of the gallery metadata container
// (1,000,000 records), commits per second and reload time of metaData.dat,
// parallel query selection, and the score library's mapping and fusion.
#include "core/CorvanaInformation.h"
#include "framework/IdentityMetadata.h"
#include "framework/QueryLanguage.h"
#include "framework/ScoreFusion.h"
#include "framework/ScoreMapper.h"
#include "framework/UniqueMetadataContainer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace wtidy;
using Clock = std::chrono::steady_clock;

constexpr KQuint64 recordCountC = 1000000;

// A configuration under a fresh folder: 3 query attributes, 16-byte SIds.
const fs::path& workFolder() {
  static fs::path folder;
  static std::once_flag once;
  std::call_once(once, [] {
    folder = fs::temp_directory_path() / ("gallery_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder / "common/config/6_0");
    std::ofstream(folder / "identity.txt") << "0 0 1\n100 100 1\n";
    std::ofstream(folder / "common/config/6_0/Corvana.dat")
        << "#ini\n[LOGGING]\nlogPath=" << (folder / "logs").string()
        << "\ndebugLevel=0\nwriteInitialError=false\n[MAX_TEMPLATE_SIZE]\nQueryLanguage=36\nStringIdentifierData=16\n"
        << "[TEMPLATE_MATCHING_MULTIPASS]\nmaxNumberOfParallelProbes=4\nfaceScoreMappingMode=noMapping\n"
        << "faceScoreSize=3\n[FID_DATA_CACHING]\ncacheBufferSize=65536\n"
        << "[IRIS]\nscoreMappingFile=" << (folder / "identity.txt").string() << "\n";
    ::setenv("WTRN_COMMON_DIR", (folder / "common").string().c_str(), 1);
    QueryLanguage::setAttributeSize(3);  // 22 + 12 + 16 bytes fit the 52-byte slot
    std::atexit([] { fs::remove_all(folder); });
  });
  return folder;
}

std::string sIdOf(KQuint64 nA) { return "ID" + std::to_string(nA * 7919); }

double secondsSince(Clock::time_point startA) {
  return std::chrono::duration<double>(Clock::now() - startA).count();
}

void fill(UniqueMetadataContainer& containerA, KQuint64 countA) {
  for (KQuint64 n = 0; n < countA; ++n) {
    const KQuint32 attributes[3] = {static_cast<KQuint32>(n % 97), static_cast<KQuint32>(n % 13), 1};
    const std::string sId = sIdOf(n);
    containerA.addIdRecordKey(IdRecordKey(n / 3, n + 1), attributes, sId.data(), static_cast<int>(sId.size()), false);
  }
}

void BM_AddAndFindMillion(benchmark::State& stateA) {
  workFolder();
  for (auto _ : stateA) {
    UniqueMetadataContainer container(face);
    container.reserve(recordCountC);
    auto start = Clock::now();
    fill(container, recordCountC);
    const double addSeconds = secondsSince(start);

    start = Clock::now();
    KQuint64 found = 0;
    for (KQuint64 n = 0; n < recordCountC; ++n) found += container.getMetaDataByIdRecordKey(IdRecordKey(n / 3, n + 1)) != nullptr;
    const double keySeconds = secondsSince(start);
    start = Clock::now();
    int position = 0;
    for (KQuint64 n = 0; n < recordCountC; ++n) found += container.getIdentityMetadataTransactionId(n + 1, false, position) != nullptr;
    const double transactionSeconds = secondsSince(start);
    start = Clock::now();
    for (KQuint64 n = 0; n < recordCountC; ++n) {
      const std::string sId = sIdOf(n);
      found += container.getMetaDataBySID(sId.data(), static_cast<int>(sId.size())) != nullptr;
    }
    const double sIdSeconds = secondsSince(start);
    if (found != 3 * recordCountC) stateA.SkipWithError("a record was not found back");
    stateA.counters["adds_per_s"] = recordCountC / addSeconds;
    stateA.counters["key_lookups_per_s"] = recordCountC / keySeconds;
    stateA.counters["transaction_lookups_per_s"] = recordCountC / transactionSeconds;
    stateA.counters["sid_lookups_per_s"] = recordCountC / sIdSeconds;
  }
}
BENCHMARK(BM_AddAndFindMillion)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CommitAndReload(benchmark::State& stateA) {
  const KQuint64 count = static_cast<KQuint64>(stateA.range(0));
  for (auto _ : stateA) {
    const std::string folder = (workFolder() / ("gallery" + std::to_string(count))).string();
    fs::remove_all(folder);
    double commitSeconds = 0;
    {
      UniqueMetadataContainer container(face);
      container.setFidFileFolder(folder, true);
      container.createFidFile();
      fill(container, count);
      const auto start = Clock::now();
      for (IdentityMetadata* record : container.getInternalMetadataVector()) container.commitIdRecordKey(record);
      commitSeconds = secondsSince(start);
    }
    UniqueMetadataContainer reloaded(face);
    reloaded.setFidFileFolder(folder, true);
    const auto start = Clock::now();
    if (reloaded.recoverData() != count) stateA.SkipWithError("reload lost records");
    stateA.counters["commits_per_s"] = count / commitSeconds;
    stateA.counters["reload_records_per_s"] = count / secondsSince(start);
  }
}
BENCHMARK(BM_CommitAndReload)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_QuerySelection(benchmark::State& stateA) {
  workFolder();
  static UniqueMetadataContainer* container = [] {
    auto* made = new UniqueMetadataContainer(face);
    fill(*made, recordCountC);
    return made;
  }();
  const KQuint32 query[] = {3, 1, 1, 5, 3, 2, 4, 3, 0};  // within the 9 words that 36 bytes allow
  for (auto _ : stateA) container->processQueryLanguage(0, query, static_cast<KQuint32>(stateA.range(0)), 0);
  stateA.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(recordCountC) * stateA.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuerySelection)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SplineMap(benchmark::State& stateA) {
  ScoreMapper mapper(ScoreMapper::splineKind, true);
  std::istringstream file("0 0 0.2 10 2 0.2 20 4 0.1 30 5 0.05 40 5.5 0");
  mapper.read(file);
  float score = 0.0f;
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(mapper.map(score));
    score = score > 45.0f ? 0.0f : score + 0.37f;
  }
}
BENCHMARK(BM_SplineMap);

void BM_LfarwsFuse(benchmark::State& stateA) {
  ScoreFusion fusion;
  const std::vector<float> values(static_cast<std::size_t>(stateA.range(0)), 2.5f);
  for (auto _ : stateA) benchmark::DoNotOptimize(fusion.fuse(values));
}
BENCHMARK(BM_LfarwsFuse)->Arg(2)->Arg(10);

}  // namespace
