// One iris probe against 100,000 gallery templates, identified through the
// C interface (cvbTemplateMatcherIdentify into a result list handle) and by
// the same handle's matcher called directly, in alternation so that both see
// the same machine load. Counters: the mean seconds of each form and ratio =
// direct / C interface (1 means the C interface adds nothing).
#include "CorvanaBridge.h"
#include "RequireSuccess.h"
#include "TemplateMatcherStruct.h"
#include "IdRecordStruct.h"

#include "framework/ResultTree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr unsigned galleryC = 100000;
constexpr unsigned codeSizeC = 512;

fs::path folder() {
  static const fs::path path = fs::temp_directory_path() / ("capi_bench_" + std::to_string(::getpid()));
  return path;
}

void write(const fs::path& pathA, const std::string& textA) { std::ofstream(pathA, std::ios::binary) << textA; }

void configure() {
  const fs::path base = folder();
  fs::create_directories(base / "config/6_0");
  write(base / "identity.txt", "0 0 1\n100 100 1\n");
  write(base / "quality.ini", "[Thresholds]\n");
  write(base / "multipass.xml",
        "<config><multipass id=\"iris\"><common processing=\"sequential\"/>"
        "<stage modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\" filterScore=\"true\" "
        "globalWeight=\"1\" resultLengthMax=\"100\" resultLengthMin=\"100\" nThreads=\"8\" "
        "resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" useNormalization=\"false\" "
        "isRequired=\"true\"/></multipass></config>");
  write(base / "storage.xml", "<storages><storage id=\"irisGallery\" reserveNumberOfTemplates=\"" +
                                  std::to_string(galleryC) +
                                  "\" folder=\"g\"><memory modality=\"iris\" instance=\"irisLeft\" "
                                  "algorithm=\"cldIrisHalvekSdk\"/></storage></storages>");
  write(base / "config/6_0/Corvana.dat",
        "#ini\n[LOGGING]\nlogPath=" + (base / "logs").string() +
            "\ndebugLevel=0\nwriteInitialError=false\n[MAX_TEMPLATE_SIZE]\nQueryLanguage=60\n"
            "StringIdentifierData=16\n[TEMPLATE_MATCHING_MULTIPASS]\nmaxNumberOfParallelProbes=1\n"
            "irisScoreSize=3\nfaceScoreSize=3\nfingerprintScoreSize=3\nfaceScoreMappingMode=noMapping\n"
            "useThreadAffinity=false\nmaxAlgorithmMatchCount=10\nmaxMemoryChunkSize=16777216\n"
            "force4FingersToWatchlist=false\nXmlFile=" +
            (base / "multipass.xml").string() + "\nTemplateStorageXml=" + (base / "storage.xml").string() +
            "\n[IRIS]\nscoreMappingFile=" + (base / "identity.txt").string() +
            "\nsearchboxWidth=24\nsearchboxHeight=16\nirisBestShotAnalysisSimCheckThreshold=0.3\nQualityIniFile=" +
            (base / "quality.ini").string() +
            "\n[FID_DATA_CACHING]\ncacheBufferSize=65536\nenableCachingForSelectedCases=false\n"
            "[MATCHING_DECORATOR_DEFINITION]\nRqfMaxMinutiaCountForGallery=0\n");
  if (!cvbSetGlobalConfigurationPath(base.c_str())) throw std::runtime_error("configuration path refused");
}

Bytes randomCode(std::mt19937_64& randomA) {
  Bytes code(codeSizeC);
  for (unsigned i = 0; i < 256; ++i) code[i] = static_cast<unsigned char>(randomA());
  for (unsigned i = 256; i < codeSizeC; ++i) code[i] = static_cast<unsigned char>(randomA() | randomA() | randomA());
  return code;
}

// A relative of codeA with countA code bits flipped among the words the
// matcher compares, so that the gallery yields a full candidate list.
Bytes relative(Bytes codeA, std::mt19937_64& randomA, unsigned countA) {
  for (unsigned i = 0; i < countA; ++i) {
    const unsigned bit = unsigned(randomA() % (24 * 64));
    codeA[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
  }
  return codeA;
}

using capibench::require;

// A record with one raw left-iris gallery code, given its probe part too.
CvbIdRecordHandle irisRecord(uint64_t personA, const Bytes& codeA, CvbBlobHandle blobA) {
  CvbIdRecordHandle record = cvbCreateIdRecord();
  require(cvbIdRecordSetPersonId(record, personA) && cvbIdRecordSetTransactionId(record, personA + 1), record, "ids");
  require(cvbBlobLoadFromMemory(blobA, codeA.data(), int(codeA.size())), blobA, "code");
  require(cvbIdRecordAddRawTemplateBlock(record, 3, 200, personA + 1, 200, 1, blobA), record, "block");
  require(cvbIdRecordConvertToGalleryAndProbe(record), record, "probe part");
  return record;
}

struct Fixture {
  Fixture() {
    configure();
    matcher = cvbCreateTemplateMatcher();
    require(cvbTemplateMatcherInit(matcher, "irisGallery", (folder() / "gallery").c_str(), 0), matcher, "init");
    require(cvbTemplateMatcherAddMatchingPipeline(matcher, "iris"), matcher, "pipeline");
    CvbBlobHandle blob = cvbCreateBlob();
    std::mt19937_64 random(7);
    const Bytes base = randomCode(random);
    for (unsigned n = 0; n < galleryC; ++n) {
      CvbIdRecordHandle record = irisRecord(n, relative(base, random, 150 + n % 300), blob);
      require(cvbTemplateMatcherAdd(matcher, record, nullptr), matcher, "enrolment");
      cvbDestroyIdRecord(&record);
    }
    probe = irisRecord(galleryC + 1, relative(base, random, 100), blob);
    cvbDestroyBlob(&blob);
    results = cvbCreateResultList();
  }
  ~Fixture() {
    cvbDestroyResultList(&results);
    cvbDestroyIdRecord(&probe);
    cvbDestroyTemplateMatcher(&matcher);
    fs::remove_all(folder());
  }
  wtcva::TemplateMatcherMultipass& direct() {
    return *static_cast<cvb::TemplateMatcherStruct*>(cvb::findHandle(matcher))->matcherPtrM;
  }
  const wtidy::IdRecordImp* probeRecord() {
    return static_cast<cvb::IdRecordStruct*>(cvb::findHandle(probe))->idRecordPtrM.get();
  }

  CvbTemplateMatcherHandle matcher = nullptr;
  CvbIdRecordHandle probe = nullptr;
  CvbResultListHandle results = nullptr;
};

double secondsOf(auto&& callA) {
  const auto start = std::chrono::steady_clock::now();
  callA();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_IdentifyThroughCInterfaceAndDirectly(benchmark::State& stateA) {
  static Fixture shared;
  double direct = 0, capi = 0;
  int candidates = 0;
  for (auto _ : stateA) {
    direct += secondsOf([&] {
      wtidy::ResultTreeList list;
      shared.direct().identifyTransaction(shared.probeRecord(), 0, list, nullptr);
      benchmark::DoNotOptimize(list.size());
    });
    capi += secondsOf([&] {
      require(cvbTemplateMatcherIdentify(shared.matcher, shared.probe, nullptr, shared.results, 0), shared.matcher,
              "identification");
    });
    cvbResultListNumberResults(shared.results, &candidates);
  }
  const auto n = double(stateA.iterations());
  stateA.counters["direct_s"] = direct / n;
  stateA.counters["capi_s"] = capi / n;
  stateA.counters["ratio"] = direct / capi;
  stateA.counters["candidates"] = candidates;
}
BENCHMARK(BM_IdentifyThroughCInterfaceAndDirectly)->Iterations(6)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
