// Test records, a catalogue for them, a file system that fails on demand and a
// temporary base folder, shared by the store tests.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <cctype>
#include <sstream>
#include <vector>

#include "faulty_file_system.h"
#include "platform/testsupport.h"
#include "test_files.h"
#include "updagent/arvostore/arvo_store.h"
#include "updagent/encrypter/encrypter.h"
#include "updagent/storelog/storelog.h"

namespace updagent::arvostore::testing {

// {"value": "..."} under paths "rec/<name>.json" (cacheable) or "nocache/<name>.json".
class TestRecord final : public IStoreObject {
 public:
  TestRecord(std::string path, std::string value) : path_(std::move(path)), value_(std::move(value)) {}
  Error FromJson(std::string_view json) override {
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("value") ||
        !parsed["value"].is_string()) {
      return Error("invalid test record");
    }
    value_ = parsed["value"].get<std::string>();
    return {};
  }
  bool IsCacheAble() const override { return path_.rfind("rec/", 0) == 0; }
  encrypter::EncKeyType KeyType() const override { return encrypter::StationKey; }
  std::string Path() const override { return path_; }
  Result<std::string> ToJson() const override {
    if (value_ == "unencodable") return Error("cannot encode");
    if (value_ == "undecodable") return std::string("{\"other\":1}");
    return nlohmann::json{{"value", value_}}.dump();
  }
  const std::string& value() const { return value_; }

 private:
  std::string path_;
  std::string value_;
};

inline std::shared_ptr<TestRecord> record(std::string path, std::string value) {
  return std::make_shared<TestRecord>(std::move(path), std::move(value));
}

inline std::string valueOf(const Result<StoreObjectPtr>& read) {
  if (!read.ok()) return "error: " + read.error().Text();
  return dynamic_cast<const TestRecord&>(**read).value();
}

class TestCatalogue final : public IStoreCatalogue {
 public:
  bool Recognises(std::string_view path) const override {
    std::string_view name;
    if (path.rfind("rec/", 0) == 0) name = path.substr(4);
    if (path.rfind("nocache/", 0) == 0) name = path.substr(8);
    if (name.size() <= 5 || name.substr(name.size() - 5) != ".json") return false;
    for (char c : name.substr(0, name.size() - 5)) {
      if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
  }
  Result<std::shared_ptr<IStoreObject>> GetStoreObject(std::string_view path,
                                                       std::string_view body) const override {
    if (!Recognises(path)) return Error("unknown filename requested for read: " + std::string(path));
    auto made = std::make_shared<TestRecord>(std::string(path), "");
    if (auto error = made->FromJson(body)) return error;
    return std::shared_ptr<IStoreObject>(made);
  }
  Result<encrypter::EncKeyType> KeyTypeOf(std::string_view path) const override {
    if (!Recognises(path)) return Error("unknown filename requested for read: " + std::string(path));
    return encrypter::StationKey;
  }
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tempDir_.path();
    base_ = (root_ / "data").string();
    previousSink_ = storelog::SetSink([this](storelog::Level, std::string_view message) {
      std::lock_guard lock(logMutex_);
      logged_.emplace_back(message);
    });
    signer_.SetStationKey(std::string(32, 'S'));
    faulty_ = std::make_shared<FaultyFileSystem>(posix_);
    store_ = openStore(faulty_);
  }
  void TearDown() override {
    storelog::SetSink(previousSink_);
  }

  // A new store over the same folder, by default on the file system without flushing.
  std::unique_ptr<ArvoStore> openStore(std::shared_ptr<FileSystem> fs = nullptr) {
    return std::make_unique<ArvoStore>(base_, signer_, NewObjCache(), catalogue_, fs ? std::move(fs) : posix_);
  }
  std::filesystem::path file(const std::string& name) const { return std::filesystem::path(base_) / name; }
  bool logged(std::string_view message) {
    std::lock_guard lock(logMutex_);
    for (const auto& line : logged_) {
      if (line == message) return true;
    }
    return false;
  }

  platform::testsupport::TempDir tempDir_;  // first, so it outlives the store over it
  std::filesystem::path root_;
  std::string base_;
  encrypter::Encrypter signer_;
  TestCatalogue catalogue_;
  std::shared_ptr<FileSystem> posix_ = NewPosixFileSystem(false);
  std::shared_ptr<FaultyFileSystem> faulty_;
  std::unique_ptr<ArvoStore> store_;
  std::mutex logMutex_;
  std::vector<std::string> logged_;
  storelog::Sink previousSink_;
};

}  // namespace updagent::arvostore::testing
