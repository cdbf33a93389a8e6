// End-to-end identification of one iris probe against 1,000,000 gallery
// templates through the multipass matcher with 1, 2 and 8 matching workers.
// Each worker sleeps 1 ms after every 20 comparisons, so n templates on w
// workers take at least n / (20 w) ms: the counter bound_s gives that bound
// and ratio the measured time over it. BM_YieldOnly runs the same yields
// without matching, for the cost of the bound itself on the loaded machine.
#include "core/CorvanaInformation.h"
#include "framework/IdRecordImp.h"
#include "framework/QueryLanguage.h"
#include "framework/ResultTree.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "framework/TemplateMatcherMultipass.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>

namespace kqutl {
// Forgets the process's configuration so that the next look-up reads the file.
class CorvanaInformationInspector {
 public:
  static void reset() { delete CorvanaInformationSingleton::instancePtrS.exchange(nullptr); }
};
}  // namespace kqutl

namespace {

namespace fs = std::filesystem;
using namespace wtidy;
using Bytes = std::vector<unsigned char>;

constexpr unsigned galleryC = 1000000;
constexpr unsigned codeSizeC = 512;
constexpr double comparisonsPerMsC = 20.0;

fs::path folder() {
  static const fs::path path = fs::temp_directory_path() / ("matcher_bench_" + std::to_string(::getpid()));
  return path;
}

void configure() {
  const fs::path base = folder();
  fs::create_directories(base / "common/config/6_0");
  std::ofstream(base / "identity.txt") << "0 0 1\n100 100 1\n";
  std::ofstream(base / "multipass.xml")
      << "<config><multipass id=\"iris\"><common processing=\"sequential\"/>"
         "<stage modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\" filterScore=\"true\" "
         "globalWeight=\"1\" resultLengthMax=\"100\" resultLengthMin=\"100\" nThreads=\"8\" "
         "resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" useNormalization=\"false\" "
         "isRequired=\"true\"/></multipass></config>";
  std::ofstream(base / "storage.xml")
      << "<storages><storage id=\"irisGallery\" reserveNumberOfTemplates=\"" << galleryC
      << "\" folder=\"g\"><memory modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/>"
         "</storage></storages>";
  std::ofstream(base / "common/config/6_0/Corvana.dat")
      << "#ini\n[LOGGING]\nlogPath=" << (base / "logs").string()
      << "\ndebugLevel=0\nwriteInitialError=false\n[MAX_TEMPLATE_SIZE]\nQueryLanguage=60\nStringIdentifierData=16\n"
      << "[TEMPLATE_MATCHING_MULTIPASS]\nmaxNumberOfParallelProbes=1\nirisScoreSize=3\nfaceScoreSize=3\n"
      << "fingerprintScoreSize=3\nfaceScoreMappingMode=noMapping\nuseThreadAffinity=false\n"
      << "maxAlgorithmMatchCount=10\nmaxMemoryChunkSize=16777216\nXmlFile=" << (base / "multipass.xml").string()
      << "\nTemplateStorageXml=" << (base / "storage.xml").string()
      << "\n[IRIS]\nscoreMappingFile=" << (base / "identity.txt").string()
      << "\nforce4FingersToWatchlist=false\n[FID_DATA_CACHING]\ncacheBufferSize=65536\nenableCachingForSelectedCases=false\n"
      << "[MATCHING_DECORATOR_DEFINITION]\nRqfMaxMinutiaCountForGallery=0\n";
  ::setenv("WTRN_COMMON_DIR", (base / "common").string().c_str(), 1);
  kqutl::CorvanaInformationInspector::reset();
  QueryLanguage::setAttributeSize(10);
}

Bytes randomCode(std::mt19937_64& randomA) {
  Bytes code(codeSizeC);
  for (unsigned i = 0; i < 256; ++i) code[i] = static_cast<unsigned char>(randomA());
  for (unsigned i = 256; i < codeSizeC; ++i) code[i] = static_cast<unsigned char>(randomA() | randomA() | randomA());
  return code;
}

std::unique_ptr<IdRecordImp> irisRecord(KQuint64 personA, const Bytes& codeA) {
  std::unique_ptr<TemplateBlockImp> plain(TemplateBlockImp::createTemplateBlock(cldIrisHalvekSdk));
  plain->setData(codeA.data(), codeSizeC, codeA.data(), codeSizeC, false);
  std::unique_ptr<TemplateBlockImp> stored(TemplateBlockIrisDecorator(plain.get(), false).transformIrisCode());
  auto record = std::make_unique<IdRecordImp>();
  record->setIdRecordKey(IdRecordKey(personA, personA + 1));
  record->addTemplateBlock(stored.release(), iris, irisLeft, KQuint128(0, personA + 1));
  return record;
}

struct Fixture {
  Fixture() {
    configure();
    matcher.init(nullptr, "irisGallery", 0, false);
    matcher.addMatchingPipeline("iris");
    std::mt19937_64 random(7);
    for (unsigned n = 0; n < galleryC; ++n)
      matcher.addIdRecord(irisRecord(n, randomCode(random)).get(), nullptr, false);
    probe = irisRecord(galleryC + 1, randomCode(random));
  }
  ~Fixture() { fs::remove_all(folder()); }
  wtcva::TemplateMatcherMultipass matcher;
  std::unique_ptr<IdRecordImp> probe;
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

void BM_IdentifyMillion(benchmark::State& stateA) {
  Fixture& shared = fixture();
  const auto workers = static_cast<int>(stateA.range(0));
  shared.matcher.setPerflogNumberOfMaxThreadsPerProbe(workers);
  for (auto _ : stateA) {
    const auto start = std::chrono::steady_clock::now();
    ResultTreeList results;
    shared.matcher.identifyTransaction(shared.probe.get(), 0, results, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double bound = galleryC / (comparisonsPerMsC * workers) / 1000.0;
    stateA.counters["seconds"] = seconds;
    stateA.counters["bound_s"] = bound;
    stateA.counters["ratio"] = seconds / bound;
    stateA.counters["candidates"] = results.size();
  }
}
BENCHMARK(BM_IdentifyMillion)->Arg(1)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same number of 1 ms yields per worker with no matching: what the
// yield bound costs on this machine as it is loaded now.
void BM_YieldOnly(benchmark::State& stateA) {
  const auto workers = static_cast<unsigned>(stateA.range(0));
  const unsigned sleepsPerWorker = galleryC / workers / static_cast<unsigned>(comparisonsPerMsC);
  for (auto _ : stateA) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
      threads.emplace_back([sleepsPerWorker] {
        for (unsigned i = 0; i < sleepsPerWorker; ++i) kqutl::CorvanaInformation::sleep(1);
      });
    }
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double bound = galleryC / (comparisonsPerMsC * workers) / 1000.0;
    stateA.counters["seconds"] = seconds;
    stateA.counters["bound_s"] = bound;
    stateA.counters["ratio"] = seconds / bound;
  }
}
BENCHMARK(BM_YieldOnly)->Arg(1)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
