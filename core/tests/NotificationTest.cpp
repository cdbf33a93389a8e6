#include "core/Notification.h"

#include "TestSupport.h"
#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace {

using coretest::FixedClock;
using coretest::readFile;
using coretest::TempDir;
using coretest::ZoneScope;
using kqntc::Notification;

constexpr KQint64 jan17C = 1326807544007;  // Tue Jan 17 14:39:04.007 2012 in UTC+1

class RecordingDevice : public kqntc::Device {
public:
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override { texts.push_back(textA); }
  std::vector<std::string> texts;
};

class NotificationTest : public testing::Test {
protected:
  void TearDown() override {
    Notification::setXmlMode(false);
    Notification::appendDateToFileName(false);
    Notification::hostnameS.clear();
    Notification::processIdS.clear();
    Notification::componentS.clear();
  }
  TempDir dir;
  ZoneScope zone{"CET-1"};
  FixedClock clock{jan17C};
};

TEST_F(NotificationTest, PlainProtocolBytes) {
  Notification channel(Notification::error);
  const std::string file = dir.path("Corvana.log");
  channel.startProtocol(file);
  channel << "value " << 42 << " a<b" << std::endl << "second line" << kqntc::notify;
  channel << "next" << kqntc::notify;
  const std::string stamp = "Tue Jan 17 14:39:04.007 2012";
  EXPECT_EQ(readFile(file), std::string("\r\n") + "value 42 a<b\r\nsecond line" + '\0' + "\r\n" + stamp +
                                "\r\n\r\n" + "next" + '\0' + "\r\n" + stamp + "\r\n\r\n");
}

TEST_F(NotificationTest, XmlProtocolIsAValidDocumentAfterEachRecord) {
  Notification::setXmlMode(true);
  Notification::setHostname("host & co");
  Notification::setProcessId(4711);
  Notification::setComponent("Corvana");
  Notification channel(Notification::warning);
  const std::string file = dir.path("Corvana.xml");
  channel.setXmlStylesheet("style.xsl");
  channel.startProtocol(file);
  for (int i = 1; i <= 3; ++i) {
    channel << "record " << i << " <a & \"b\">" << kqntc::notify;
    std::string output;
    EXPECT_EQ(coretest::run("xmllint --noout '" + file + "' 2>&1", &output), 0) << output;
    std::string count;
    coretest::run("xmllint --xpath 'count(/protocol/msg)' '" + file + "'", &count);
    EXPECT_EQ(count, std::to_string(i) + "\n") << readFile(file);
  }
  const std::string content = readFile(file);
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
      "<?xml-stylesheet type=\"text/xsl\" href=\"style.xsl\"?>\r\n"
      "<protocol>\r\n"
      "<msg\ttype=\"warning\"\r\n\thostname=\"host &amp; co\"\r\n\tpid=\"4711\"\r\n\tcomponent=\"Corvana\"\r\n"
      "\ttimestamp=\"2012-01-17 14:39:04\">\r\n"
      "record 1 &lt;a &amp; &quot;b&quot;>\r\n"
      "</msg>\r\n";
  EXPECT_EQ(content.substr(0, head.size()), head);
  EXPECT_EQ(content.substr(content.size() - 21), "</msg>\r\n</protocol>\r\n");
}

TEST_F(NotificationTest, RuntimeTypeAndAttributesMarkOneRecord) {
  Notification::setXmlMode(true);
  Notification channel(Notification::info);
  RecordingDevice device;
  channel.setDevice(&device);
  EXPECT_EQ(channel.deviceType(), kqntc::stdErrDevice);
  channel.setRuntimeType(Notification::userAction);
  channel.attributes() << "\tuser=\"op\"\n";
  channel << "clicked" << kqntc::notify;
  channel << "plain" << kqntc::notify;
  ASSERT_EQ(device.texts.size(), 2u);
  EXPECT_EQ(device.texts[0],
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<msg\ttype=\"user action\"\n\tuser=\"op\"\n"
            "\ttimestamp=\"2012-01-17 14:39:04\">\nclicked\n</msg>\n");
  EXPECT_NE(device.texts[1].find("<msg\ttype=\"info\"\n\ttimestamp="), std::string::npos);
}

TEST_F(NotificationTest, DeviceGetsThePlainRecordWithItsZeroByte) {
  Notification channel(Notification::debug);
  RecordingDevice device;
  channel.setDevice(&device);
  channel << "to the console" << kqntc::notify;
  channel.setDevice(nullptr);
  EXPECT_EQ(channel.deviceType(), kqntc::noDevice);
  channel << "discarded" << kqntc::notify;
  EXPECT_EQ(device.texts, (std::vector<std::string>{std::string("to the console") + '\0'}));
}

TEST_F(NotificationTest, InertChannelDiscardsAndStoppedProtocolWritesNothing) {
  Notification channel(Notification::log);
  channel << "nowhere" << kqntc::notify;
  const std::string file = dir.path("x.log");
  channel.startProtocol(file);
  channel.stopProtocol();
  channel << "not written" << kqntc::notify;
  EXPECT_STREQ(channel.protocolFilename(), file.c_str());
  EXPECT_FALSE(std::ifstream(file).good());
  channel.startProtocol(file);
  channel << "collected ";  // no notify yet: joins the next record
  channel << "later" << kqntc::notify;
  EXPECT_NE(readFile(file).find(std::string("collected later") + '\0'), std::string::npos);
}

TEST_F(NotificationTest, DateSuffixRollsOverAtMidnight) {
  Notification::appendDateToFileName(true);
  Notification channel(Notification::error);
  const std::string base = dir.path("Corvana.log");
  const std::string folder = dir.path("logs.d");
  std::filesystem::create_directory(folder);
  FixedClock beforeMidnight(1326841199999);  // 2012-01-17 23:59:59.999 local
  channel.startProtocol(base);
  EXPECT_EQ(channel.protocolFilename(), dir.path("Corvana_2012-01-17.log"));
  channel << "late" << kqntc::notify;
  FixedClock midnight(1326841200000);  // 2012-01-18 00:00:00.000 local
  channel << "early" << kqntc::notify;
  EXPECT_EQ(channel.protocolFilename(), dir.path("Corvana_2012-01-18.log"));
  EXPECT_NE(readFile(dir.path("Corvana_2012-01-17.log")).find("late"), std::string::npos);
  EXPECT_NE(readFile(dir.path("Corvana_2012-01-18.log")).find("early"), std::string::npos);
  EXPECT_EQ(readFile(dir.path("Corvana_2012-01-18.log")).find("late"), std::string::npos);
  // Names without an extension get the date at the end, also in a dotted folder.
  channel.startProtocol(folder + "/trace");
  EXPECT_EQ(channel.protocolFilename(), folder + "/trace_2012-01-18");
  // Switched on after the start, the date still lands in front of the extension.
  Notification::appendDateToFileName(false);
  channel.startProtocol(base);
  Notification::appendDateToFileName(true);
  channel << "again" << kqntc::notify;
  EXPECT_EQ(channel.protocolFilename(), dir.path("Corvana_2012-01-18.log"));
}

TEST_F(NotificationTest, XmlRecordNeverOverwritesAForeignTail) {
  Notification::setXmlMode(true);
  Notification channel(Notification::error);
  const std::string file = dir.path("old.log");
  coretest::writeFile(file, "plain text kept here\r\n");
  channel.startProtocol(file);
  channel << "xml" << kqntc::notify;
  const std::string content = readFile(file);
  EXPECT_EQ(content.rfind("plain text kept here\r\n<msg", 0), 0u) << content;
}

TEST_F(NotificationTest, EightThreadsLoseAndInterleaveNoRecord) {
  Notification channel(Notification::log);
  const std::string file = dir.path("threads.log");
  channel.startProtocol(file);
  constexpr int threadsC = 8, recordsC = 10000;
  std::vector<std::thread> threads;
  for (int t = 0; t < threadsC; ++t) {
    threads.emplace_back([&channel, t] {
      for (int i = 0; i < recordsC; ++i) channel << "thread " << t << " record " << i << " end" << kqntc::notify;
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string content = readFile(file);
  const std::string tail = std::string(1, '\0') + "\r\nTue Jan 17 14:39:04.007 2012\r\n\r\n";
  std::map<int, int> nextOf;
  std::size_t pos = 2, records = 0;
  while (pos < content.size()) {
    const auto end = content.find(tail, pos);
    ASSERT_NE(end, std::string::npos);
    int t = -1, i = -1;
    char rest[8] = {};
    ASSERT_EQ(std::sscanf(content.substr(pos, end - pos).c_str(), "thread %d record %d %7s", &t, &i, rest), 3)
        << content.substr(pos, end - pos);
    ASSERT_STREQ(rest, "end");
    ASSERT_EQ(i, nextOf[t]++) << "thread " << t;
    ++records;
    pos = end + tail.size();
  }
  EXPECT_EQ(records, std::size_t(threadsC * recordsC));
}

// Messages, attribute values and a style sheet holding bytes that XML cannot
// carry as they are: the document stays well-formed after every record and
// valid text reads back unchanged.
TEST_F(NotificationTest, XmlProtocolStaysWellFormedForAnyBytes) {
  const std::string hostile[] = {
      "end of a section ]]> here",
      "]]]]>>",
      std::string("zero \0 byte", 11),
      "bell \x07 escape \x1b vertical tab \x0b form feed \x0c delete \x7f",
      "carriage return \r line feed \n tab \t",
      "lone continuation \x80 and \xBF",
      "overlong \xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF",
      "surrogate \xED\xA0\x80 \xED\xBF\xBF",
      "no characters \xEF\xBF\xBE \xEF\xBF\xBF",
      "beyond U+10FFFF \xF4\x90\x80\x80 \xF8\x88\x80\x80\x80 \xFE \xFF",
      "latin-1 caf\xE9 na\xEFve",
      "cut off at the end \xE2\x82",
      "valid \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD",
  };
  Notification::setXmlMode(true);
  Notification::setHostname(std::string("host\x01\xFF]]>", 8));
  Notification::setComponent("component \x1f\xED\xA0\x80");
  Notification channel(Notification::error);
  channel.setXmlStylesheet("a\"?><b>.xsl\x02");
  const std::string file = dir.path("hostile.xml");
  channel.startProtocol(file);
  for (const std::string& message : hostile) {
    channel << message << kqntc::notify;
    std::string output;
    ASSERT_EQ(coretest::run("xmllint --noout '" + file + "' 2>&1", &output), 0)
        << "after the message '" << message << "':\n" << output;
  }
  const auto messageText = [&](int indexA) {
    std::string text;
    coretest::run("xmllint --xpath 'string(/protocol/msg[" + std::to_string(indexA) + "])' '" + file + "'", &text);
    return text;  // xmllint ends its output with a line feed
  };
  EXPECT_EQ(messageText(1), "\nend of a section ]]> here\n\n");
  EXPECT_EQ(messageText(2), "\n]]]]>>\n\n");
  EXPECT_EQ(messageText(13), "\nvalid \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD\n\n");
  EXPECT_EQ(messageText(11), "\nlatin-1 caf\xEF\xBF\xBD na\xEF\xBF\xBDve\n\n");
}

// The INI reader reports a lex error with the offending text of the file.
TEST_F(NotificationTest, IniLexErrorKeepsTheXmlProtocolWellFormed) {
  Notification::setXmlMode(true);
  const std::string file = dir.path("ini-errors.xml");
  kqntc::error.startProtocol(file);
  std::istringstream ini("[A]\nkey=value\n\x01\xFF]]>< garbage &\n");
  kqutl::IniFile model;
  model.read(ini);
  kqntc::error.stopProtocol();
  ASSERT_NE(readFile(file).find("lex error"), std::string::npos) << readFile(file);
  std::string output;
  EXPECT_EQ(coretest::run("xmllint --noout '" + file + "' 2>&1", &output), 0) << output << readFile(file);
}

// Readers of the file name, device and modes while other threads' records
// move the protocol to a dated name (run under ThreadSanitizer).
TEST_F(NotificationTest, SettingsReadWhileRecordsRenameTheFile) {
  Notification::appendDateToFileName(true);
  Notification channel(Notification::info);
  RecordingDevice device;
  channel.setDevice(&device);
  channel.startProtocol(dir.path("race.log"));
  const std::string dated = dir.path("race_2012-01-17.log");
  std::atomic<int> writersLeft{2};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) channel << "record " << i << kqntc::notify;
      --writersLeft;
    });
  }
  int reads = 0, wrongReads = 0;
  std::string lastName;
  while (writersLeft > 0 || reads < 100) {
    lastName = channel.protocolFilename();
    const bool right = lastName == dated && channel.deviceType() == kqntc::stdErrDevice &&
                       !Notification::xmlMode() && Notification::appendDateToFileName();
    wrongReads += right ? 0 : 1;
    ++reads;
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrongReads, 0) << "last name read: " << lastName;
  EXPECT_EQ(device.texts.size(), 400u);
}

// Runs fn with standard error going to fdA and returns what it wrote there.
template <class Fn>
void withStderrOn(int fdA, Fn fn) {
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(fdA, STDERR_FILENO);
  fn();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
}

TEST_F(NotificationTest, ConsoleColoursOnlyOnATerminal) {
  const std::string file = dir.path("stderr.txt");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  kqntc::StdErr red(kqntc::StdErr::red);
  EXPECT_EQ(red.type(), kqntc::stdErrDevice);
  withStderrOn(fd, [&] { red.notify("to a file"); });
  ::close(fd);
  EXPECT_EQ(readFile(file), "to a file\n");

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    GTEST_SKIP() << "no pseudo-terminal on this machine (/dev/pts not mounted?)";
  }
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (terminal < 0) {
    ::close(master);
    GTEST_SKIP() << "pseudo-terminal slave cannot be opened";
  }
  kqntc::StdErr green(kqntc::StdErr::green);
  withStderrOn(terminal, [&] { green.notify("on a terminal"); });
  // The terminal turns the line feed into CR LF. The text may arrive in
  // pieces: read until it is whole or nothing more comes.
  const std::string expected = "\x1b[32mon a terminal\r\n\x1b[0m";
  std::string received;
  char buffer[256];
  for (pollfd ready{master, POLLIN, 0}; received.size() < expected.size() && ::poll(&ready, 1, 2000) == 1;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, std::size_t(n));
  }
  ::close(terminal);
  ::close(master);
  EXPECT_EQ(received, expected);
}

}  // namespace
