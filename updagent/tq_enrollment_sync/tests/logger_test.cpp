#include "updagent/tq_enrollment_sync/logger/logger.h"

#include <gtest/gtest.h>

#include "ps_test_support.h"

namespace updagent::tq_enrollment_sync::logger {
namespace {

// The part of a line after the time stamp: level, event, then the fields.
std::string tail(const std::string& line) { return line.substr(line.find("\"message\"")); }

TEST(ModuleLoggerTest, EntriesCarryTheEventAsMessageThenTheTextAndFields) {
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
  EXPECT_EQ(tail(lines[0]), R"("message":"PacketSyncEvent","message":"synced 3","eidCount":3})");
  EXPECT_NE(lines[1].find(R"("level":"warn")"), std::string::npos);
  EXPECT_EQ(tail(lines[2]), R"("message":"PacketUploadEvent","message":"tiny"})");
  EXPECT_EQ(tail(lines[3]), R"("message":"PacketSyncErrorEvent","message":"sync failed","error":"timeout","Eid":"1"})");
  EXPECT_EQ(tail(lines[4]), R"("message":"PacketSyncSkipEvent","nestedError":"disk full","message":"write failed",)"
                            R"("error":"error writing skip file"})");
  EXPECT_EQ(tail(lines[5]), R"("message":"PacketSyncSkipEvent","message":"no nested","error":"plain"})");
  EXPECT_EQ(tail(lines[6]), R"("message":"PacketServiceErrorEvent","message":"no error","error":""})");
}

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
