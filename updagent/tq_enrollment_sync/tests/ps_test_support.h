// Shared pieces of the packet module's tests: a captured module log, packet
// folders made on disk, and status and metadata file texts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "updagent/applogger/memory_sink.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/testsupport/temp_dir.h"

namespace updagent::tq_enrollment_sync::ps::testing {

// The module logger writing JSON lines to memory (debug level) while it lives.
class CapturedLog {
 public:
  CapturedLog() : sink_(std::make_shared<applogger::MemorySink>()) {
    applogger::EncoderConfig encoder;
    encoder.MessageKey = "message";
    encoder.LevelKey = "level";
    encoder.TimeKey = "timeStamp";
    encoder.LevelEncoder = "lowercase";
    encoder.TimeEncoder = "iso8601";
    logger::SetLogger(std::make_shared<applogger::Logger>(encoder, "json", applogger::Level::kDebug, sink_,
                                                          std::make_shared<applogger::MemorySink>()));
  }
  ~CapturedLog() { logger::SetLogger(nullptr); }
  std::vector<std::string> Lines() const { return sink_->Lines(); }
  // Lines that hold every one of the parts.
  int Count(std::initializer_list<std::string_view> parts) const {
    int count = 0;
    for (const auto& line : Lines()) {
      bool all = true;
      for (auto part : parts) all = all && line.find(part) != std::string::npos;
      count += all;
    }
    return count;
  }
  void Clear() { sink_->Clear(); }

 private:
  std::shared_ptr<applogger::MemorySink> sink_;
};

// "<agency 4><station 10><stamp 14>" with the stamp's last digits from `n`.
inline std::string MakeEid(const std::string& stamp, const std::string& id = "12345678901234") {
  return id + stamp;
}

inline std::string MetadataJson(const std::string& eid, const std::string& extraEnrolment = "",
                                const std::string& pktStatus = "approved") {
  return R"({"version":"1","metadata":{"enrolment":{"eid":")" + eid + "\"" + extraEnrolment +
         R"(},"pktStatus":{"status":")" + pktStatus +
         R"(","actor":"intro"},"session":{"operatorId":"op7"}},"packetSignature":"sig","packetSequenceSignature":"seq"})";
}

class PacketFolders {
 public:
  explicit PacketFolders(std::filesystem::path clientRoot) : root_(clientRoot / "data" / "packets-auto") {}
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path folder(const std::string& eid) const { return root_ / eid; }
  std::string file(const std::string& eid, const std::string& name) const { return (root_ / eid / name).string(); }
  // A packet folder with an archive, and the given files.
  void Make(const std::string& eid, std::initializer_list<std::pair<std::string, std::string>> files = {}) {
    std::filesystem::create_directories(folder(eid));
    testsupport::WriteAll(file(eid, eid + ".pkt.zip"), "zip of " + eid);
    for (const auto& [name, content] : files) testsupport::WriteAll(file(eid, name), content);
  }
  std::string Read(const std::string& eid, const std::string& name) const {
    return testsupport::ReadAll(file(eid, name));
  }
  bool Exists(const std::string& eid, const std::string& name) const {
    return std::filesystem::exists(folder(eid) / name);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace updagent::tq_enrollment_sync::ps::testing
