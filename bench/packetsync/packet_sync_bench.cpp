// Sync plus upload of 1,000 small packets against the loopback test server
// (packets per second, waits of the services cut to nothing), and the peak
// resident memory while one 200 MB packet is uploaded.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fixed_station.h"
#include "updagent/applogger/logger.h"
#include "updagent/applogger/memory_sink.h"
#include "updagent/arvoclient/arvo_client.h"
#include "updagent/arvoclient/testing/test_server.h"
#include "updagent/customhttpclient/http_client.h"
#include "updagent/networkmonitor/monitor.h"
#include "updagent/testsupport/temp_dir.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/tq_enrollment_sync/process/sync_service.h"
#include "updagent/tq_enrollment_sync/process/upload_service.h"

namespace updagent::tq_enrollment_sync {
namespace {

namespace fs = std::filesystem;
using arvoclient::testing::ArvoTestServer;
using arvoclient::testing::JsonReply;

using Registration = tq_enrollment_sync::testing::FixedRegistration;
using Version = tq_enrollment_sync::testing::FixedVersion;

std::string EidAt(int i) {
  const std::string digits = std::to_string(i);
  return "12345678901234" "2026010100" + std::string(4 - digits.size(), '0') + digits;
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void MakePacket(const fs::path& root, int i, const std::string& status) {
  const fs::path folder = root / "data" / "packets-auto" / EidAt(i);
  fs::create_directories(folder);
  WriteFile(folder / (EidAt(i) + ".pkt.zip"), std::string(4096, static_cast<char>('a' + i % 26)));
  WriteFile(folder / "metadata.json", R"({"version":"1","metadata":{"enrolment":{"eid":")" + EidAt(i) +
                                          R"("}},"packetSignature":"sig","packetSequenceSignature":"seq"})");
  WriteFile(folder / "packetstatus.json", R"({"status":")" + status + R"(","syncError":""})");
}

struct Rig {
  ArvoTestServer server;
  std::shared_ptr<Registration> registration = std::make_shared<Registration>();
  std::shared_ptr<arvoclient::ArvoClient> client;
  Rig() {
    auto sink = std::make_shared<applogger::MemorySink>();
    logger::SetLogger(std::make_shared<applogger::Logger>(applogger::EncoderConfig{}, "json",
                                                          applogger::Level::kError, sink, sink));
    client = *arvoclient::ArvoClient::New(std::make_shared<customhttpclient::HttpClient>(customhttpclient::Options{}),
                                          server.BaseUrl(), {registration, std::make_shared<Version>()},
                                          std::make_shared<networkmonitor::Monitor>(nullptr));
  }
};

std::string SyncAnswer(int first, int count) {
  std::string body = R"({"packetResponses":[)";
  for (int i = first; i < first + count; ++i) {
    body += (i > first ? "," : "") + std::string(R"({"eid":")") + EidAt(i) + R"(","status":"OK","errorMessage":""})";
  }
  return body + "]}";
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_SyncAndUpload1000(benchmark::State& state) {
  constexpr int kPackets = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempDir root;
    for (int i = 0; i < kPackets; ++i) MakePacket(root.path(), i, "approved");
    Rig rig;
    std::vector<arvoclient::testing::Reply> answers;
    for (int first = 0; first < kPackets; first += 25) answers.push_back(JsonReply(200, SyncAnswer(first, 25)));
    rig.server.Answer(arvoclient::paths::kSync, answers);
    rig.server.Answer(arvoclient::paths::kUpload, JsonReply(200, R"({"Status":1,"Message":"ok","UploadId":"u"})"));
    ps::PacketStore store(root.path().string(), rig.registration);
    store.scan(false, false);
    state.ResumeTiming();

    const auto started = std::chrono::steady_clock::now();
    process::PacketSyncService sync(store, rig.client, rig.registration);
    int cycles = 0;
    sync.Start([&](std::chrono::seconds) { return ++cycles <= kPackets / 25; });
    process::PacketUploadService upload(store, std::make_shared<process::RetryQueue>(50), rig.client, 0,
                                        rig.registration);
    upload.Start([&](std::chrono::seconds) { return store.GetTotalUnUploadedCount() > 0; });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    state.PauseTiming();
    if (store.GetTotalUnUploadedCount() != 0) state.SkipWithError("packets left over");
    state.counters["packets_per_second"] = kPackets / seconds;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SyncAndUpload1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Upload200MBPacketPeakMemory(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempDir root;
    MakePacket(root.path(), 0, "synced");
    {
      std::ofstream zip(root.path() / "data" / "packets-auto" / EidAt(0) / (EidAt(0) + ".pkt.zip"), std::ios::binary);
      const std::string block(1 << 20, 'z');
      for (int i = 0; i < 200; ++i) zip << block;
    }
    Rig rig;
    rig.server.SetBodyKeepLimit(0);
    rig.server.Answer(arvoclient::paths::kUpload, JsonReply(200, R"({"Status":1,"Message":"ok","UploadId":"u"})"));
    ps::PacketStore store(root.path().string(), rig.registration);
    store.scan(false, false);
    const long before = PeakRssKb();
    state.ResumeTiming();

    process::PacketUploadService upload(store, std::make_shared<process::RetryQueue>(50), rig.client, 0,
                                        rig.registration);
    upload.Start([&](std::chrono::seconds) { return store.GetTotalUnUploadedCount() > 0; });

    state.PauseTiming();
    if (store.GetTotalUnUploadedCount() != 0) state.SkipWithError("packet not uploaded");
    state.counters["peak_rss_MB"] = PeakRssKb() / 1024.0;
    state.counters["peak_rss_growth_MB"] = (PeakRssKb() - before) / 1024.0;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Upload200MBPacketPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace updagent::tq_enrollment_sync

BENCHMARK_MAIN();
