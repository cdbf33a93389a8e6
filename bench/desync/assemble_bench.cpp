// Assembly throughput of a 256 MB release whose installed predecessor (the
// seed) shares 90 % of its chunks, at 1, 2 and 8 download threads, beside the
// raw single-core cost of the same work: zstd decompression and SHA-512/256
// of the fetched chunks plus SHA-512/256 of the seed chunks that are checked
// before copying. A summary of the ratios closes the run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_map>

#include "updagent/desync/assemble.h"

namespace updagent::desync {
namespace {

constexpr uint64_t kTotal = 256ull << 20;
constexpr uint64_t kMin = 16 << 10;
constexpr uint64_t kMax = 256 << 10;

class MemoryStore final : public Store {
 public:
  void Put(const ChunkID& id, std::vector<uint8_t> object) { objects_[id] = std::move(object); }
  Error Close() override { return {}; }
  // A copy, as a remote store hands out a fresh body per request.
  Result<std::vector<uint8_t>> GetChunk(const ChunkID& id) override {
    auto it = objects_.find(id);
    if (it == objects_.end()) return NoSuchObject(ChunkObjectName(id));
    return it->second;
  }
  bool HasChunk(const ChunkID& id) override { return objects_.count(id) > 0; }
  std::string String() const override { return "memory"; }
  const std::vector<uint8_t>& Object(const ChunkID& id) const { return objects_.at(id); }

 private:
  std::unordered_map<ChunkID, std::vector<uint8_t>, ChunkIDHash> objects_;
};

// Text-like data that zstd compresses about three to one.
std::vector<uint8_t> makeData(uint64_t size) {
  static const char* words[] = {"station ", "enrolment ", "packet ", "release ", "chunk ", "index ",
                                "seed ",    "update ",    "archive ", "client ",  "java ",  "service "};
  std::vector<uint8_t> out(size);
  uint64_t x = 88172645463325252ull;
  for (uint64_t i = 0; i < size;) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    const char* w = (x & 7) == 0 ? nullptr : words[(x >> 8) % 12];
    if (w) {
      for (; *w && i < size; ++w) out[i++] = static_cast<uint8_t>(*w);
    } else {
      for (int k = 0; k < 8 && i < size; ++k) out[i++] = static_cast<uint8_t>(x >> (8 * k));
    }
  }
  return out;
}

struct Fixture {
  std::string dir, seedPath, target;
  Index index, seedIndex;
  MemoryStore store;
  std::vector<uint8_t> data;
  std::vector<size_t> fetched;  // chunks that are not in the seed

  Fixture() {
    char tmpl[] = "/tmp/desync-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    seedPath = dir + "/installed.zip";
    target = dir + "/release.zip";
    data = makeData(kTotal);
    std::vector<uint8_t> old = data;
    uint64_t x = 12345;
    index.Index = {{48, CaFormatIndex}, CaFormatSHA512_256, kMin, 64 << 10, kMax};
    seedIndex.Index = index.Index;
    for (uint64_t start = 0, k = 0; start < kTotal; ++k) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      uint64_t size = std::min(kTotal - start, kMin + x % (96 << 10));  // 16 to 112 KiB, 64 KiB on average
      std::span<const uint8_t> chunk(data.data() + start, size);
      IndexChunk c{Digest(chunk), start, size};
      index.Chunks.push_back(c);
      if (k % 10 == 5) {  // 10 % of the chunks changed since the installed release
        old[start + size / 2] ^= 0x5A;
        std::vector<uint8_t> object(ZSTD_compressBound(size));
        object.resize(ZSTD_compress(object.data(), object.size(), chunk.data(), size, 3));
        store.Put(c.ID, std::move(object));
        fetched.push_back(k);
        c.ID = Digest(std::span(old.data() + start, size));
      }
      seedIndex.Chunks.push_back(c);
      start += size;
    }
    std::ofstream(seedPath, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), old.size());
  }

  ~Fixture() { std::filesystem::remove_all(dir); }
};

// User and system time of the whole process, all threads.
double processCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The same work as the assembly must do at the least: decompress and digest
// the fetched chunks, digest the seed chunks; with `write`, also write every
// chunk into a fresh file (the floor that the file system sets).
void rawCost(benchmark::State& state, bool write) {
  Fixture& f = fixture();
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  std::vector<uint8_t> buf(kMax);
  std::vector<bool> isFetched(f.index.Chunks.size());
  for (size_t k : f.fetched) isFetched[k] = true;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(f.target);
    File out = write ? std::move(*File::Open(f.target, O_RDWR | O_CREAT)) : File();
    if (write) out.Truncate(kTotal);  // as the assembly extends its target first
    state.ResumeTiming();
    double before = processCpuSeconds();
    for (size_t k = 0; k < f.index.Chunks.size(); ++k) {
      const IndexChunk& c = f.index.Chunks[k];
      std::span<const uint8_t> content(f.data.data() + c.Start, c.Size);
      if (isFetched[k]) {
        const std::vector<uint8_t>& object = f.store.Object(c.ID);
        size_t n = ZSTD_decompressDCtx(dctx, buf.data(), buf.size(), object.data(), object.size());
        content = std::span(buf.data(), n);
      }
      benchmark::DoNotOptimize(Digest(content));
      if (write) out.WriteAt(content, c.Start);
    }
    cpu += processCpuSeconds() - before;
  }
  ZSTD_freeDCtx(dctx);
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_RawCost(benchmark::State& state) { rawCost(state, false); }
void BM_RawCostWithWrite(benchmark::State& state) { rawCost(state, true); }

void BM_Assemble(benchmark::State& state) {
  Fixture& f = fixture();
  auto seed = *NewIndexSeed(f.target, f.seedPath, f.seedIndex);
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(f.target);
    state.ResumeTiming();
    double before = processCpuSeconds();
    Result<ExtractStats> s =
        AssembleFile({}, f.target, f.index, f.store, {seed}, static_cast<int>(state.range(0)), nullptr);
    cpu += processCpuSeconds() - before;
    if (!s.ok()) state.SkipWithError(s.error().Text().c_str());
    state.counters["from_store"] = static_cast<double>(s->ChunksFromStore);
  }
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

BENCHMARK(BM_RawCost)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawCostWithWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Assemble)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Keeps each run's real time for the closing summary.
class SummaryReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / 1000.0;
      cpuSeconds[r.benchmark_name()] = r.counters.at("cpu_s");
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  std::map<std::string, double> cpuSeconds;
};

}  // namespace
}  // namespace updagent::desync

int main(int argc, char** argv) {
  using updagent::desync::SummaryReporter;
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string rawName = "BM_RawCost/iterations:3/real_time";
  if (!reporter.seconds.count(rawName)) return 0;
  double raw = reporter.seconds[rawName], rawCpu = reporter.cpuSeconds[rawName];
  std::printf("\nassembly against the raw single-core cost (%.3f s wall, %.3f s cpu):\n", raw, rawCpu);
  const std::string floorName = "BM_RawCostWithWrite/iterations:3/real_time";
  if (reporter.seconds.count(floorName)) {
    std::printf("raw cost with the file written: %.3f s wall (%.2f x raw), %.3f s cpu (%.2f x raw)\n",
                reporter.seconds[floorName], reporter.seconds[floorName] / raw, reporter.cpuSeconds[floorName],
                reporter.cpuSeconds[floorName] / rawCpu);
  }
  std::printf("%8s %10s %10s %12s %22s %14s\n", "threads", "wall s", "cpu s", "wall / raw", "threads x wall / raw",
              "cpu / raw cpu");
  for (int n : {1, 2, 8}) {
    std::string name = "BM_Assemble/" + std::to_string(n) + "/iterations:3/real_time";
    if (!reporter.seconds.count(name)) continue;
    double wall = reporter.seconds[name], cpu = reporter.cpuSeconds[name];
    std::printf("%8d %10.3f %10.3f %12.2f %22.2f %14.2f\n", n, wall, cpu, wall / raw, n * wall / raw, cpu / rawCpu);
  }
  benchmark::Shutdown();
  return 0;
}
