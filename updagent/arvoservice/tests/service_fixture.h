// A client folder with a station store over a file system that fails on demand,
// reopened as a new start of the service would.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "faulty_file_system.h"
#include "platform/testsupport.h"
#include "test_files.h"
#include "updagent/arvoservice/arvoservice.h"
#include "updagent/model/registration.h"
#include "updagent/model/station_data.h"
#include "updagent/storelog/storelog.h"

namespace updagent::arvoservice::testing {

class FixedVersion final : public IClientVersionProvider {
 public:
  explicit FixedVersion(std::string version) : version_(std::move(version)) {}
  Result<std::string> GetArvoFullVersion() override {
    if (version_.empty()) return Error("version file missing");
    return version_;
  }
  std::string version_;
};

using arvostore::testing::readFile;
using arvostore::testing::writeFile;

inline std::shared_ptr<model::Registration> sampleRegistration(std::string stationId) {
  auto registration = std::make_shared<model::Registration>();
  registration->Id = {"REG1", "AG1", std::move(stationId), 3};
  registration->RegistrarName = "Registrar";
  registration->MachineCode.RegisteredValue = "MC-42";
  registration->MachineCode.PrimarySuffix.value = "suffix";
  return registration;
}

class ServiceTest : public ::testing::Test {
 protected:
  const std::string kDistKey = std::string(32, 'D');

  void SetUp() override {
    client_ = tempDir_.path();
    previousSink_ = storelog::SetSink([this](storelog::Level, std::string_view message) {
      std::lock_guard lock(logMutex_);
      logged_.emplace_back(message);
    });
    faulty_ = std::make_shared<arvostore::testing::FaultyFileSystem>(arvostore::NewPosixFileSystem(false));
    reopen();
  }
  void TearDown() override {
    station_.reset();
    storelog::SetSink(previousSink_);
  }

  // A new start of the service over the same client folder.
  StationStore& reopen(std::string distKey = {}, std::string version = "1-0-0-1") {
    station_.reset();
    version_ = std::make_unique<FixedVersion>(std::move(version));
    StationStore::Options options{faulty_, [this] { return now_; }};
    station_ = std::make_unique<StationStore>(client_.string(), distKey.empty() ? kDistKey : distKey,
                                              *version_, options);
    return *station_;
  }
  RegistrationService& reg() { return station_->Registration(); }
  std::filesystem::path data(const std::string& name) const { return client_ / "data" / name; }
  bool logged(std::string_view message) {
    std::lock_guard lock(logMutex_);
    for (const auto& line : logged_) {
      if (line == message) return true;
    }
    return false;
  }
  template <class R>
  std::shared_ptr<const R> read(const std::string& path) {
    auto record = station_->Store().Read(path);
    if (!record.ok()) return nullptr;
    return std::dynamic_pointer_cast<const R>(*record);
  }

  platform::testsupport::TempDir tempDir_;  // first, so it outlives the store over it
  std::filesystem::path client_;
  std::shared_ptr<arvostore::testing::FaultyFileSystem> faulty_;
  std::unique_ptr<FixedVersion> version_;
  std::unique_ptr<StationStore> station_;
  format::Time now_ = *format::Time::ParseRFC3339("2026-12-16T21:00:05.5+05:30");
  std::mutex logMutex_;
  std::vector<std::string> logged_;
  storelog::Sink previousSink_;
};

}  // namespace updagent::arvoservice::testing
