// One core unless stated: the card's rolled prints and plain thumbs as
// format-0 templates, every ordered pair of different prints compared by the
// minutia matcher (speeds 0 and 2, the probe loaded once per print) and by
// the neighbourhood matcher (format 7), next to one interface load of each
// template and a floor loop that visits each minutia pair of the same pairs
// once. The interface match on 1 and 8 threads, one handle each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Fylgor6T.h"
#include "FloorLoop.h"
#include "finger6/MinutiaRecord.h"
#include "finger6/NbrMatcher.h"
#include "finger6/match/FingerMatcher.h"
#include "wsq/Wsq.h"

namespace {

namespace fs = std::filesystem;

// Times the matchers on templates that are made once from the card's prints and then only read.
// The constructor takes each print from WSQ through the engine to a format-0 template, cuts out
// its payload and converts that to a minutia record. The three vectors stay parallel: one index
// means the same print in each. The pair benchmarks skip a print against itself and report their
// comparisons as items, so their rates can be set side by side.
struct Card {
  std::vector<std::vector<std::uint8_t>> format0;  // buffers of the format's size
  std::vector<std::vector<std::uint8_t>> payloads;
  std::vector<finger6::MinutiaRecord> records;
  Card() {
    const fs::path folder = fs::path(STATION_SHARED_DATA_DIR) / "fingerprint/nist_an2k_samples/tpcard_extracted";
    std::vector<fs::path> files;
    // Leaves out the slap images, which show several fingers at once; ten rolled prints and two
    // plain thumbs remain.
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".wsq" && e.path().stem().string().find("slap") == std::string::npos)
        files.push_back(e.path());
    // Sorting fixes which print each index stands for, whatever order the file system lists them
    // in.
    std::sort(files.begin(), files.end());
    if (files.size() != 12) throw std::runtime_error("expected twelve prints in " + folder.string());
    EngineHandle* h = nullptr;
    if (VU6Z_IREDinitSDK(&h) != 0) throw std::runtime_error("no handle");
    // Called without data, just for its return value, the buffer size that each template below is
    // given.
    const std::size_t size0 = std::size_t(VU6Z_IREDallocateTemplateFmt(nullptr, nullptr, 0));
    for (const fs::path& f : files) {
      std::ifstream in(f, std::ios::binary);
      const wsq::DecodedImage image = wsq::decode(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
      std::vector<std::uint8_t> t(size0);
      std::uint32_t size = 0;
      std::uint8_t quality = 0;
      if (VU6Z_IREDprocess(h, image.pixels.data(), image.width, image.height, 500, 1, 0, 0, t.data(), &size, &quality) != 0)
        throw std::runtime_error("no template of " + f.string());
      const std::uint8_t* payload = t.data() + 8;  // behind the envelope
      // The payload starts with its own length in three bytes, lowest first: 0x10, 0x02, 0x00 give
      // 16 + 512 = 528. The length counts from the payload's start, so these three bytes are
      // included in the copy.
      const std::uint32_t length = std::uint32_t(payload[0]) | std::uint32_t(payload[1]) << 8 | std::uint32_t(payload[2]) << 16;
      payloads.emplace_back(payload, payload + length);
      std::vector<std::uint8_t> record(13020);
      std::uint32_t recordSize = 0;
      finger6::MinutiaRecord r;
      // The order matters: recordSize is filled by the conversion, and the reader runs only if
      // that succeeded.
      if (VU6Z_IREDextractFG5CTemplate(payload, record.data(), &recordSize) != 0 ||
          !finger6::ReadMinutiaRecord(std::span(record.data(), recordSize), r))
        throw std::runtime_error("no format-7 record of " + f.string());
      records.push_back(r);
      // The template is moved away last, because payload points into its buffer.
      format0.push_back(std::move(t));
    }
    // The handle can go now, since the vectors own their bytes and records.
    VU6Z_IREDcloseSDK(&h);
  }
  // Ordered pairs without the diagonal: 12 prints give 12 * 11 = 132.
  std::size_t pairs() const { return payloads.size() * (payloads.size() - 1); }
};

const Card& TheCard() {
  // Initialisation of a local static is thread-safe: when eight threads arrive together, one
  // builds the card and the others wait.
  static const Card card;
  return card;
}

void MinutiaMatch(benchmark::State& state, int speed) {
  const Card& card = TheCard();
  finger6::MatcherHolder holder;
  holder.create();
  for (auto _ : state)
    for (std::size_t a = 0; a < card.payloads.size(); ++a) {
      // The probe only points at the card's bytes, which stay in place until the program ends.
      const finger6::FingerTemplate probe{1, card.payloads[a].data(), std::uint32_t(card.payloads[a].size())};
      // Loaded outside the inner loop, so one load is spread over the 11 matches of this print.
      holder.load(1, &probe);
      for (std::size_t b = 0; b < card.payloads.size(); ++b) {
        if (a == b) continue;
        std::uint8_t score = 0;
        holder.match(speed, 1, {1, card.payloads[b].data(), std::uint32_t(card.payloads[b].size())}, 180, 196, score);
        benchmark::DoNotOptimize(score);
      }
    }
  // Makes items per second mean comparisons per second.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(card.pairs()));
}
void BM_MinutiaMatchSpeed0(benchmark::State& state) { MinutiaMatch(state, 0); }
void BM_MinutiaMatchSpeed2(benchmark::State& state) { MinutiaMatch(state, 2); }
BENCHMARK(BM_MinutiaMatchSpeed0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinutiaMatchSpeed2)->Unit(benchmark::kMillisecond);

void BM_NeighbourhoodMatch(benchmark::State& state) {
  const Card& card = TheCard();
  // Score receives both records on each call, so there is no separate probe load to spread over
  // the row as in MinutiaMatch.
  for (auto _ : state)
    for (std::size_t a = 0; a < card.records.size(); ++a)
      for (std::size_t b = 0; b < card.records.size(); ++b)
        if (a != b) benchmark::DoNotOptimize(finger6::NbrMatcher::Score(card.records[a], card.records[b]));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(card.pairs()));
}
BENCHMARK(BM_NeighbourhoodMatch)->Unit(benchmark::kMillisecond);

// One interface load per template (both matchers' probes).
void BM_LoadTemplate(benchmark::State& state) {
  const Card& card = TheCard();
  EngineHandle* h = nullptr;
  VU6Z_IREDinitSDK(&h);
  for (auto _ : state)
    for (const auto& t : card.format0) benchmark::DoNotOptimize(VU6Z_IREDloadTemplate(h, 0, t.data()));
  // Items are templates here, twelve per iteration, not pairs.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(card.format0.size()));
  VU6Z_IREDcloseSDK(&h);
}
BENCHMARK(BM_LoadTemplate)->Unit(benchmark::kMillisecond);

void BM_FloorEachMinutiaPairOnce(benchmark::State& state) {
  const Card& card = TheCard();
  // Walks the same pairs in the same order as BM_NeighbourhoodMatch, so the two times differ only
  // by the work per pair.
  for (auto _ : state)
    for (std::size_t a = 0; a < card.records.size(); ++a)
      for (std::size_t b = 0; b < card.records.size(); ++b)
        if (a != b) benchmark::DoNotOptimize(finger6::bench::VisitEachMinutiaPair(card.records[a], card.records[b]));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(card.pairs()));
}
BENCHMARK(BM_FloorEachMinutiaPairOnce)->Unit(benchmark::kMillisecond);

// The interface match (both matchers) on each thread's own handle.
void BM_InterfaceMatchPerHandle(benchmark::State& state) {
  const Card& card = TheCard();
  // The library runs this function once on each thread, so each has its own handle and the threads
  // share only the read-only card.
  EngineHandle* h = nullptr;
  VU6Z_IREDinitSDK(&h);
  const SearchParams params{180, 10, 2};
  // Set once before the loop, so the matches on this handle run under the same parameters and the
  // call itself is not timed.
  VU6Z_IREDsetSearchParams(h, &params);
  for (auto _ : state)
    for (std::size_t a = 0; a < card.format0.size(); ++a)
      for (std::size_t b = 0; b < card.format0.size(); ++b) {
        if (a == b) continue;
        std::uint32_t scoreA = 0;
        std::int32_t scoreB = 0;
        float score = 0;
        VU6Z_IREDmatch(h, card.format0[a].data(), 0, card.format0[b].data(), 0, &scoreA, &scoreB, &score);
        benchmark::DoNotOptimize(score);
      }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(card.pairs()));
  VU6Z_IREDcloseSDK(&h);
}
// Each thread works through all 132 pairs per iteration and the library adds up their items.
// Wall-clock time is used for the rate, so a gain from eight threads shows in it.
BENCHMARK(BM_InterfaceMatchPerHandle)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
