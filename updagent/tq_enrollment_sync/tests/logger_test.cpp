#include "updagent/tq_enrollment_sync/logger/logger.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "ps_test_support.h"

namespace updagent::tq_enrollment_sync::logger {
namespace {

// The part of a line after the time stamp: the text, the event, then the fields.
std::string tail(const std::string& line) { return line.substr(line.find("\"message\"")); }

// The keys of every object of a JSON text that appear more than once in it,
// as a JSON reader meets them (a parsed object keeps only one of each).
class RepeatedKeys : public nlohmann::json::json_sax_t {
 public:
  std::vector<std::string> repeated;
  bool key(string_t& name) override {
    if (!open_.back().insert(name).second) repeated.push_back(name);
    return true;
  }
  bool start_object(std::size_t) override {
    open_.emplace_back();
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

 private:
  std::vector<std::set<std::string>> open_;
};

TEST(ModuleLoggerTest, EntriesCarryTheTextAsMessageThenTheEventAndFieldsEachKeyOnce) {
  ps::testing::CapturedLog log;
  Info(PacketSyncEvent, "synced 3", {applogger::field::Int("eidCount", 3)});
  Warn(PacketStoreWarnEvent, "careful");
  Debug(PacketUploadEvent, "tiny");
  Error(PacketSyncErrorEvent, "sync failed", updagent::Error("timeout"), {applogger::field::String("Eid", "1")});
  Error(PacketSyncSkipEvent, "write failed",
        pserr::PacketStoreError("ErrWritingPacketSkipFile", "error writing skip file", updagent::Error("disk full")));
  Error(PacketSyncSkipEvent, "no nested", pserr::PacketStoreError("ErrX", "plain"));
  Error(PacketServiceErrorEvent, "no error", updagent::Error());
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(tail(lines[0]), R"("message":"synced 3","event":"PacketSyncEvent","eidCount":3})");
  EXPECT_NE(lines[1].find(R"("level":"warn")"), std::string::npos);
  EXPECT_EQ(tail(lines[2]), R"("message":"tiny","event":"PacketUploadEvent"})");
  EXPECT_EQ(tail(lines[3]), R"("message":"sync failed","event":"PacketSyncErrorEvent","error":"timeout","Eid":"1"})");
  EXPECT_EQ(tail(lines[4]), R"("message":"write failed","event":"PacketSyncSkipEvent","nestedError":"disk full",)"
                            R"("error":"error writing skip file"})");
  EXPECT_EQ(tail(lines[5]), R"("message":"no nested","event":"PacketSyncSkipEvent","error":"plain"})");
  EXPECT_EQ(tail(lines[6]), R"("message":"no error","event":"PacketServiceErrorEvent","error":""})");
  for (const std::string& line : lines) {
    RepeatedKeys keys;
    EXPECT_TRUE(nlohmann::json::sax_parse(line, &keys)) << line;
    EXPECT_TRUE(keys.repeated.empty()) << line;
  }
}

// A caller's field that repeats a key of the line (here "error" twice and
// the message key) takes that key's place: one key each, the last value.
TEST(ModuleLoggerTest, AFieldRepeatingAKeyOfTheLineReplacesItsValue) {
  ps::testing::CapturedLog log;
  Error(PacketSyncErrorEvent, "failed", updagent::Error("first"),
        {applogger::field::String("error", "second"), applogger::field::String("message", "later text")});
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  RepeatedKeys keys;
  ASSERT_TRUE(nlohmann::json::sax_parse(lines[0], &keys)) << lines[0];
  EXPECT_TRUE(keys.repeated.empty()) << lines[0];
  EXPECT_EQ(tail(lines[0]), R"("message":"later text","event":"PacketSyncErrorEvent","error":"second"})");}

TEST(ModuleLoggerTest, LoggingBeforeTheLoggerIsSetIsAFatalFault) {
  SetLogger(nullptr);
  EXPECT_THROW(Info(PacketServiceEvent, "x"), std::logic_error);
  try {
    Error(PacketServiceErrorEvent, "x", updagent::Error());
  } catch (const std::logic_error& fault) {
    EXPECT_EQ(std::string(fault.what()).rfind("[enrolment sync and upload]", 0), 0u);
  }
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::logger
