// The C template creator with the station's shipped configuration (rpb, rqf
// and rqm blocks, gallery and probe) on the sample card's rolled prints,
// against the engine's own RqMprocess (type 0) of the same prints, in one
// run: CPU milliseconds per print of each and their ratio. The digest is an
// FNV-1a hash of every block the creator made; BENCH_CREATOR_DUMP=<folder>
// also writes each block to a file there, for comparing two builds byte by
// byte.
#include <benchmark/benchmark.h>

#include "CorvanaBridge.h"
#include "RqM.h"
#include "platform/testsupport.h"
#include "wsq/Wsq.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int fingerprintC = 2;
constexpr int nonliveRolledC = 3;
constexpr int galleryAndProbeC = 3;
constexpr int algorithmsC[] = {150, 151, 152};  // rpb, rqf, rqm
constexpr int rolledInstanceC = 101;            // instances 101..110 in card order

struct Print {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

std::vector<Print> rolledPrints() {
  std::vector<Print> out;
  const fs::path folder = fs::path(STATION_SHARED_DATA_DIR) / "fingerprint/nist_an2k_samples/tpcard_extracted";
  if (!fs::is_directory(folder)) return out;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().ends_with("_rolled.wsq")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const wsq::DecodedImage image = wsq::decode(bytes);
    out.push_back({file.stem().string(), image.width, image.height, image.pixels});
  }
  return out;
}

// The shipped configuration folder in a fresh temporary client folder (its
// paths are relative to that folder).
struct ShippedConfiguration {
  platform::testsupport::TempDir dir;
  ShippedConfiguration() {
    platform::testsupport::installShippedConfiguration(dir.path());
    cvbSetGlobalConfigurationPath(dir.path().c_str());
  }
};

double cpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void fnv(std::uint32_t& hashA, const unsigned char* dataA, std::size_t sizeA) {
  for (std::size_t i = 0; i < sizeA; ++i) hashA = (hashA ^ dataA[i]) * 16777619u;
}

// The engine's own extraction of one print, CPU milliseconds.
double extractionMilliseconds(RqMContext* contextA, const Print& printA, int positionA) {
  std::vector<std::uint8_t> out(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)));
  int length = 0;
  std::uint8_t quality = 0;
  const double start = cpuMilliseconds();
  const int result = RqMprocess(contextA, printA.pixels.data(), printA.width, printA.height, 500, positionA,
                                nonliveRolledC, 0, out.data(), &length, &quality);
  const double spent = cpuMilliseconds() - start;
  benchmark::DoNotOptimize(out.data());
  return result == 0 ? spent : -1.0;
}

// The creator's record of one print, CPU milliseconds; the blocks go into
// the digest (and the dump folder when one is named).
double creatorMilliseconds(CvbTemplateCreatorHandle creatorA, const Print& printA, int instanceA,
                           std::uint32_t& digestA, const char* dumpA) {
  CvbImageHandle image = cvbCreateImage();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbIdRecordHandle record = cvbCreateIdRecord();
  const std::uint64_t person = std::uint64_t(instanceA);
  bool ok = cvbImageLoadRaw(image, printA.pixels.data(), printA.width, printA.height, 0, 0);
  cvbImageDescriptorSetModality(descriptor, fingerprintC);
  cvbImageDescriptorSetInstance(descriptor, instanceA);
  cvbImageDescriptorSetImpressionType(descriptor, nonliveRolledC);
  cvbImageDescriptorSetDPI(descriptor, 500);
  ok = ok && cvbImageCollectionAddImage(collection, person, &image, &descriptor);
  const double start = cpuMilliseconds();
  ok = ok && cvbTemplateCreatorCreateTemplates(creatorA, collection, galleryAndProbeC, record, person, person);
  const double spent = cpuMilliseconds() - start;
  for (int algorithm : algorithmsC)
    for (int type : {1, 2}) {  // gallery, probe
      CvbBlobHandle blob = cvbCreateBlob();
      const unsigned char* data = nullptr;
      int size = 0;
      if (ok && cvbIdRecordGetRawTemplateBlock(record, fingerprintC, instanceA, person, algorithm, type, &blob) &&
          cvbBlobGetDataPointer(blob, &data, &size)) {
        fnv(digestA, data, std::size_t(size));
        if (dumpA != nullptr)
          cvbBlobWriteToFile(blob, (fs::path(dumpA) / (printA.name + "." + std::to_string(algorithm) + "." +
                                                       std::to_string(type)))
                                       .c_str());
      } else {
        ok = false;
      }
      cvbDestroyBlob(&blob);
    }
  cvbDestroyIdRecord(&record);
  cvbDestroyImageCollection(&collection);
  return ok ? spent : -1.0;
}

void BM_CreatorAgainstExtraction(benchmark::State& state) {
  static const std::vector<Print> prints = rolledPrints();
  if (prints.empty()) return state.SkipWithError("card prints not found under the shared data folder");
  static ShippedConfiguration configuration;
  const char* dump = std::getenv("BENCH_CREATOR_DUMP");
  if (dump != nullptr) fs::create_directories(dump);
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  if (!cvbTemplateCreatorInit(creator, fingerprintC, 1, algorithmsC, 3, 1)) {
    cvbDestroyTemplateCreator(&creator);
    return state.SkipWithError("template creator not initialised");
  }
  RqMContext* context = nullptr;
  RqMinitSDK(&context);
  double engine = 0, created = 0;
  std::uint32_t digest = 2166136261u;
  for (auto _ : state) {
    engine = created = 0;
    digest = 2166136261u;
    for (std::size_t k = 0; k < prints.size(); ++k) {
      const int instance = rolledInstanceC + int(k);
      const double e = extractionMilliseconds(context, prints[k], instance - 100);
      const double c = creatorMilliseconds(creator, prints[k], instance, digest, dump);
      if (e < 0 || c < 0) {
        state.SkipWithError(("print " + prints[k].name + " failed").c_str());
        break;
      }
      engine += e;
      created += c;
    }
  }
  RqMcloseSDK(&context);
  cvbDestroyTemplateCreator(&creator);
  const double n = double(prints.size());
  state.counters["engine_ms"] = engine / n;
  state.counters["creator_ms"] = created / n;
  state.counters["ratio"] = engine > 0 ? created / engine : 0;
  char label[32];
  std::snprintf(label, sizeof label, "blocks %08x", unsigned(digest));
  state.SetLabel(label);
}
BENCHMARK(BM_CreatorAgainstExtraction)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

}  // namespace
