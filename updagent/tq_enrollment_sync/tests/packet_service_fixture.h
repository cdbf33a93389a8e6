// A packet folder, its store and a server client wired to the test server, for
// the services' tests; waits go to a scripted sleeper.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "ps_test_support.h"
#include "updagent/tq_enrollment_sync/process/sleeper.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::process::testing {

using arvoclient::Json;
using ps::testing::CapturedLog;
using ps::testing::MetadataJson;
using ps::testing::PacketFolders;

class StoreRegistration : public ps::IRegistrationDetailsProvider {
 public:
  std::string GetAgencyId() override { return "1234"; }
  std::string GetStationId() override { return "5678901234"; }
};

// Records every wait; stops the loop when `stopWhen` holds or after `budget` waits.
struct ScriptedSleeper {
  std::vector<std::chrono::seconds> waits;
  std::function<bool()> stopWhen = [] { return false; };
  std::function<void(std::size_t)> onWait = [](std::size_t) {};
  std::size_t budget = 1000;

  Sleeper Get() {
    return [this](std::chrono::seconds duration) {
      waits.push_back(duration);
      onWait(waits.size());
      return waits.size() < budget && !stopWhen();
    };
  }
  std::vector<long> Seconds() const {
    std::vector<long> out;
    for (auto w : waits) out.push_back(static_cast<long>(w.count()));
    return out;
  }
};

// The i-th EID of a run, in store order.
// REQUIRES: 0 <= i < 10000.
inline std::string EidAt(int i) {
  const std::string digits = std::to_string(i);
  return "12345678901234" "2026010100" + std::string(4 - digits.size(), '0') + digits;
}

inline std::string StatusJson(const std::string& status) {
  return R"({"status":")" + status + R"(","syncError":""})";
}

inline std::string SyncAnswer(int first, int count, const std::string& errorMessage = "") {
  std::string body = R"({"packetResponses":[)";
  for (int i = first; i < first + count; ++i) {
    if (i > first) body += ',';
    body += R"({"eid":")" + EidAt(i) + R"(","status":"OK","errorMessage":")" + errorMessage + "\"}";
  }
  return body + "]}";
}

inline arvoclient::testing::Reply UploadAccepted() {
  return Json(200, R"({"Status":1,"Message":"accepted","UploadId":"u1"})");
}

struct ServiceFixture {
  CapturedLog log;
  testsupport::TempDir root;
  PacketFolders folders{root.path()};
  arvoclient::ClientFixture net;
  std::unique_ptr<ps::PacketStore> store;

  // Packets 0..n-1 with metadata and the given status.
  void MakePackets(int n, const std::string& status, const std::string& extraEnrolment = "") {
    for (int i = 0; i < n; ++i) {
      folders.Make(EidAt(i), {{"metadata.json", MetadataJson(EidAt(i), extraEnrolment)},
                              {"packetstatus.json", StatusJson(status)}});
    }
  }
  ps::PacketStore& OpenStore(ps::PacketStore::Options options = {}) {
    store = std::make_unique<ps::PacketStore>(root.path().string(), std::make_shared<StoreRegistration>(), options);
    EXPECT_FALSE(store->scan(false, false));
    return *store;
  }
  std::string StatusOf(int i) { return store->GetPacket(ps::Eid(EidAt(i))).first->Status(); }
  std::string SkipReasonOf(int i) { return store->GetPacket(ps::Eid(EidAt(i))).first->GetSkipShortName(); }
  int CountStatus(const std::string& status) {
    int n = 0;
    for (int i = 0;; ++i) {
      auto [packet, found] = store->GetPacket(ps::Eid(EidAt(i)));
      if (!found) return n;
      n += packet->Status() == status;
    }
  }
};

}  // namespace updagent::tq_enrollment_sync::process::testing
