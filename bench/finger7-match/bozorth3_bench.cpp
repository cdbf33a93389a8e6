// Engine 7's RqMmatch beside NBIS bozorth3 in one run, on the ten-print
// card's 100 pairs (every rolled print against every plain one). mindtct's
// .xyt files are made once beforehand from the same grey images (WSQ at 2.25
// bits per pixel, written by our encoder); bozorth3 runs as one process over
// a pair list holding the pairs kRounds times, timed by the child's rusage.
// "fresh" 0 takes the pairs gallery by gallery (each gallery loaded ten times
// running), 1 in an order where neither template of a pair is that of the
// pair before. Both figures are pairs per CPU second; "ratio" is engine 7's
// over bozorth3's. NBIS_BIN names the programs' folder (default
// ../shared/nbis/bin beside the checkout).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdlib>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>

#include "CardPrints.h"
#include "RqM.h"
#include "wsq/Wsq.h"

extern char** environ;

namespace {

using namespace finger7::cardtest;

constexpr int kRounds = 20;

fs::path NbisBin() {
  if (const char* dir = std::getenv("NBIS_BIN"); dir && *dir) return dir;
  return fs::path(STATION_SOURCE_DIR) / "../shared/nbis/bin";
}

// Runs `argv` with stdout to `out`; the child's CPU seconds (user and
// system), negative when it could not be run or failed.
double RunTimed(const std::vector<std::string>& argv, const fs::path& out) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The pair (rolled, plain) at position k of the order.
std::pair<int, int> PairAt(int k, bool fresh) {
  const int a = k / kFingers, b = k % kFingers;
  return fresh ? std::pair(b, (a + b) % kFingers) : std::pair(a, b);
}

struct Side {
  std::array<Bytes, kFingers> rolled, plain;  // type-0 templates
  std::array<fs::path, kFingers> rolledXyt, plainXyt;
  fs::path folder;
  std::string missing;
};

// The pair list of the order, `kRounds` times over.
fs::path Mates(const Side& s, bool fresh) {
  const fs::path path = s.folder / (fresh ? "fresh.lis" : "mates.lis");
  std::ofstream mates(path);
  for (int round = 0; round < kRounds; ++round)
    for (int k = 0; k < kFingers * kFingers; ++k) {
      const auto [r, p] = PairAt(k, fresh);
      mates << s.plainXyt[p].string() << '\n' << s.rolledXyt[r].string() << '\n';
    }
  return path;
}

// Removes the folder at exit.
struct FolderRemover {
  fs::path folder;
  ~FolderRemover() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

// Writes the image as WSQ and runs mindtct on it; the .xyt path, empty on failure.
fs::path MinutiaeFile(const Grey& grey, const fs::path& folder, const std::string& name) {
  wsq::EncodeParams params;
  params.bitRate = 2.25;
  params.ppi = 500;
  const auto bytes = wsq::encode(grey.pixels, grey.width, grey.height, params);
  const fs::path wsqPath = folder / (name + ".wsq"), root = folder / name;
  std::ofstream(wsqPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (RunTimed({(NbisBin() / "mindtct").string(), wsqPath.string(), root.string()}, "/dev/null") < 0) return {};
  return root.string() + ".xyt";
}

const Side& Prepared() {
  static const Side out = [] {
    Side s;
    if (!fs::exists(NbisBin() / "bozorth3")) return s.missing = "no bozorth3 in " + NbisBin().string(), s;
    std::vector<int> all(kFingers);
    std::iota(all.begin(), all.end(), 0);
    const Card card = LoadCard(all);
    if (!card.missing.empty()) return s.missing = card.missing, s;
    RqMContext* ctx = nullptr;
    if (RqMinitSDK(&ctx) != 0) return s.missing = "no engine context", s;
    s.folder = fs::temp_directory_path() / ("finger7-bozorth3-" + std::to_string(getpid()));
    fs::create_directories(s.folder);
    for (int f = 0; f < kFingers; ++f) {
      s.rolled[f] = Processed(ctx, card.rolledImage[f], 0, f + 1);
      s.plain[f] = Processed(ctx, card.plainImage[f], 0, f + 1);
      s.rolledXyt[f] = MinutiaeFile(card.rolledImage[f], s.folder, "rolled" + std::to_string(f + 1));
      s.plainXyt[f] = MinutiaeFile(card.plainImage[f], s.folder, "plain" + std::to_string(f + 1));
      if (s.rolled[f].empty() || s.plain[f].empty()) s.missing = "finger " + std::to_string(f + 1) + " gave no template";
      if (s.rolledXyt[f].empty() || s.plainXyt[f].empty()) s.missing = "mindtct failed on finger " + std::to_string(f + 1);
    }
    RqMcloseSDK(&ctx);
    return s;
  }();
  static const FolderRemover remover{out.folder};
  return out;
}

void CardAgainstBozorth3(benchmark::State& state) {
  const Side& s = Prepared();
  if (!s.missing.empty()) return state.SkipWithError(s.missing.c_str());
  RqMContext* ctx = nullptr;
  if (RqMinitSDK(&ctx) != 0) return state.SkipWithError("no engine context");
  const bool fresh = state.range(0) != 0;
  const fs::path mates = Mates(s, fresh);
  const double pairs = double(kRounds * kFingers * kFingers);
  double engineCpu = 0, bozorthCpu = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    for (int round = 0; round < kRounds; ++round)
      for (int k = 0; k < kFingers * kFingers; ++k) {
        const auto [r, p] = PairAt(k, fresh);
        float s1 = 0, s2 = 0, s3 = 0;
        RqMmatch(ctx, s.rolled[r].data(), 0, s.plain[p].data(), 0, &s1, &s2, &s3);
        benchmark::DoNotOptimize(s3);
      }
    engineCpu += ThreadCpuSeconds() - start;
    const double child = RunTimed({(NbisBin() / "bozorth3").string(), "-M", mates.string()}, s.folder / "scores");
    if (child < 0) {
      RqMcloseSDK(&ctx);
      return state.SkipWithError("bozorth3 failed");
    }
    bozorthCpu += child;
  }
  RqMcloseSDK(&ctx);
  const double n = pairs * double(state.iterations());
  state.counters["finger7_pairs_per_cpu_s"] = n / engineCpu;
  state.counters["bozorth3_pairs_per_cpu_s"] = n / bozorthCpu;
  state.counters["ratio"] = bozorthCpu / engineCpu;
}
BENCHMARK(CardAgainstBozorth3)->ArgName("fresh")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace
