// A server client wired to the test server, with a registration and a client
// version that the test controls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "updagent/arvoclient/arvo_client.h"
#include "updagent/arvoclient/testing/test_server.h"
#include "updagent/customhttpclient/http_client.h"
#include "updagent/networkmonitor/monitor.h"

namespace updagent::arvoclient {

class FakeRegistration : public IRegistrationDetailsProvider {
 public:
  std::string GetAgencyId() const override { return agencyId; }
  std::string GetMachineCode() const override { return machineCode; }
  std::string GetRegistrarId() const override { return registrarId; }
  std::string GetStationId() const override { return stationId; }
  bool IsRegistered() const override { return registered; }

  bool registered = true;
  std::string registrarId = "R1", agencyId = "A1", stationId = "S1", machineCode = "M1";
};

class FakeVersion : public IClientVersionProvider {
 public:
  Result<std::string> GetArvoVersion() override {
    if (error) return error;
    return version;
  }
  std::string version = "1.2.3-45";
  Error error;
};

class TextEid : public IEid {
 public:
  explicit TextEid(std::string text) : text_(std::move(text)) {}
  std::string String() const override { return text_; }

 private:
  std::string text_;
};

inline const std::string kIdentification = "R1,A1,S1,1.2.3-45,M1";

struct ClientFixture {
  testing::ArvoTestServer server;
  std::shared_ptr<customhttpclient::HttpClient> http =
      std::make_shared<customhttpclient::HttpClient>(customhttpclient::Options{});
  std::shared_ptr<FakeRegistration> registration = std::make_shared<FakeRegistration>();
  std::shared_ptr<FakeVersion> version = std::make_shared<FakeVersion>();
  std::shared_ptr<networkmonitor::Monitor> monitor = std::make_shared<networkmonitor::Monitor>(nullptr);
  std::shared_ptr<ArvoClient> client;

  explicit ClientFixture(Timeouts timeouts = {std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)}) {
    client = Make(server.BaseUrl(), timeouts);
  }
  std::shared_ptr<ArvoClient> Make(const std::string& baseUrl, Timeouts timeouts) {
    auto made = ArvoClient::New(http, baseUrl, {registration, version}, monitor, timeouts);
    EXPECT_TRUE(made.ok()) << made.error().Text();
    return made.ok() ? *made : nullptr;
  }
  // A client whose server refuses connections.
  std::shared_ptr<ArvoClient> Unreachable() {
    return Make("http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()), {});
  }
  testing::ReceivedRequest OnlyRequest() {
    auto all = server.Requests();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? testing::ReceivedRequest{} : all.front();
  }
};

inline testing::Reply Json(int status, std::string body) { return testing::JsonReply(status, std::move(body)); }

}  // namespace updagent::arvoclient
