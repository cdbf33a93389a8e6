#include "platform/svc/eventlog.h"

#include <gtest/gtest.h>

#include "platform/svc/testing.h"

namespace platform::svc {
namespace {

TEST(EventLogTest, SourcesRegisterOnceAndRemoveOnce) {
  testing::TempDir dir;
  EXPECT_FALSE(EventSourceExists(dir.path(), "tesvc"));
  ASSERT_FALSE(InstallEventSource(dir.path(), "tesvc", kEventError | kEventWarning | kEventInformation));
  EXPECT_TRUE(EventSourceExists(dir.path(), "tesvc"));
  EXPECT_EQ(InstallEventSource(dir.path(), "tesvc", 7).Code(), 183u);
  EXPECT_FALSE(RemoveEventSource(dir.path(), "tesvc"));
  EXPECT_FALSE(EventSourceExists(dir.path(), "tesvc"));
  EXPECT_EQ(RemoveEventSource(dir.path(), "tesvc").Code(), 2u);
  EXPECT_EQ(InstallEventSource(dir.path(), "../x", 7).Code(), 123u);
}

TEST(EventLogTest, EventsKeepTypeIdAndTextInOrder) {
  testing::TempDir dir;
  SysResult<EventLog> log = EventLog::Open("tesvc", dir.path());
  ASSERT_TRUE(log.ok()) << log.error().Text();
  EXPECT_FALSE(log->Info(1, "starting tesvc service"));
  EXPECT_FALSE(log->Warning(7, "tab\there"));
  EXPECT_FALSE(log->Error(1, "two\nlines \\ and a backslash"));
  log->Close();

  SysResult<std::vector<Event>> events = ReadEvents(dir.path(), "tesvc");
  ASSERT_TRUE(events.ok());
  ASSERT_EQ(events->size(), 3u);
  EXPECT_EQ((*events)[0].type, kEventInformation);
  EXPECT_EQ((*events)[0].message, "starting tesvc service");
  EXPECT_EQ((*events)[1].type, kEventWarning);
  EXPECT_EQ((*events)[1].eventId, 7u);
  EXPECT_EQ((*events)[1].message, "tab\there");
  EXPECT_EQ((*events)[2].type, kEventError);
  EXPECT_EQ((*events)[2].message, "two\nlines \\ and a backslash");
  EXPECT_EQ((*events)[2].time.size(), 24u) << (*events)[2].time;
  EXPECT_TRUE(ReadEvents(dir.path(), "other")->empty());
}

}  // namespace
}  // namespace platform::svc
