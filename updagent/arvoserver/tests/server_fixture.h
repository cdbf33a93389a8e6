// A local API server on a free loopback port over a station store in a
// temporary client folder, with the service log kept in memory, a packet
// module and a network monitor that tests plug in, and real HTTP clients.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testsupport.h"
#include "updagent/applogger/applogger.h"
#include "updagent/applogger/memory_sink.h"
#include "updagent/arvoserver/arvo_server.h"
#include "updagent/arvoservice/arvoservice.h"
#include "updagent/arvostore/file_system.h"

namespace updagent::arvoserver::testing {

class FixedVersion final : public arvoservice::IClientVersionProvider {
 public:
  Result<std::string> GetArvoFullVersion() override { return std::string("1-0-0-1"); }
};

using StoreSnapshot = std::map<std::string, std::string>;

// Every file under `root` with its bytes (none when it does not exist).
inline StoreSnapshot StoreFiles(const std::filesystem::path& root) {
  StoreSnapshot files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().string()] = platform::testsupport::readFile(entry.path());
  }
  return files;
}

struct LogLine {
  std::string level;
  std::string message;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

inline void PrintTo(const LogLine& line, std::ostream* out) { *out << line.level << ": " << line.message; }

// The process's service log, kept in memory as JSON lines with level and message.
inline applogger::MemorySink& ServiceLog() {
  static std::shared_ptr<applogger::MemorySink> sink = [] {
    auto memory = std::make_shared<applogger::MemorySink>();
    applogger::EncoderConfig encoder;
    encoder.MessageKey = "message";
    encoder.LevelKey = "level";
    encoder.LevelEncoder = "lowercase";
    applogger::InitializeWith(std::make_shared<applogger::Logger>(encoder, "json", applogger::Level::kInfo, memory,
                                                                   std::make_shared<applogger::MemorySink>()));
    return memory;
  }();
  return *sink;
}

inline std::vector<LogLine> LoggedLines() {
  std::vector<LogLine> lines;
  for (const auto& text : ServiceLog().Lines()) {
    auto json = nlohmann::json::parse(text);
    lines.push_back({json.value("level", ""), json.value("message", "")});
  }
  return lines;
}

// The log once it holds at least `count` lines: a success line is written after
// the answer has gone out. Waits at most ten seconds.
inline std::vector<LogLine> LoggedLinesOnce(std::size_t count) {
  for (int i = 0; i < 1000 && ServiceLog().Lines().size() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return LoggedLines();
}

// A connection to the loopback `port`, or -1; `receiveBuffer` bytes of
// receive buffer when given.
inline int Connect(int port, int receiveBuffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The answer to a request sent as raw bytes (methods and paths that clients tidy up).
struct RawAnswer {
  int status = 0;
  std::string head;
  std::string body;
};

// `endSending` half-closes the connection once the bytes are out.
inline RawAnswer SendRaw(int port, const std::string& bytes, bool endSending = false) {
  RawAnswer answer;
  int fd = Connect(port);
  if (fd < 0) return answer;
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (endSending) ::shutdown(fd, SHUT_WR);
  // Read up to the end of the answer's body (the server may keep the connection open).
  std::string received;
  std::size_t wanted = std::string::npos;
  char buffer[4096];
  for (ssize_t n; received.size() < wanted && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    received.append(buffer, static_cast<std::size_t>(n));
    auto end = received.find("\r\n\r\n");
    if (wanted == std::string::npos && end != std::string::npos) {
      std::string head = received.substr(0, end);
      for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto length = head.find("\r\ncontent-length: ");
      wanted = end + 4 + (length == std::string::npos ? 0 : std::stoul(head.substr(length + 18)));
    }
  }
  ::close(fd);
  auto end = received.find("\r\n\r\n");
  answer.head = received.substr(0, end);
  answer.body = end == std::string::npos ? "" : received.substr(end + 4);
  if (received.size() > 12) answer.status = std::atoi(received.substr(9, 3).c_str());
  return answer;
}

// What the fake packet module and network monitor answer.
struct FakeAnswers {
  PacketUploadActivity activity;
  Result<std::string> signature = std::string();
  arvoserver::PacketStatusWiseSummary summary;
  std::vector<EnrollmentDetailsResponse> details;
  EnrollmentDetailsRequest lastRequest;  // the last one handed on
  NetworkReading reading;
};

// A packet module and a network monitor whose answers the test sets; the server's
// tasks read them under a lock.
class FakeSources final : public IEnrollmentSyncService, public INetworkStatus {
 public:
  void Set(const std::function<void(FakeAnswers&)>& change) {
    std::lock_guard lock(mutex_);
    change(answers_);
  }
  FakeAnswers Get() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }

  PacketUploadActivity UploadActivity() override { return Get().activity; }
  Result<std::string> LastPacketSignature() override { return Get().signature; }
  arvoserver::PacketStatusWiseSummary PacketStatusWiseSummary() override { return Get().summary; }
  std::vector<EnrollmentDetailsResponse> EnrollmentDetails(const EnrollmentDetailsRequest& request) override {
    std::lock_guard lock(mutex_);
    answers_.lastRequest = request;
    return answers_.details;
  }
  NetworkReading Read() const override { return Get().reading; }

 private:
  mutable std::mutex mutex_;
  FakeAnswers answers_;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceLog();
    station_ = std::make_unique<arvoservice::StationStore>(
        dir_.path().string(), std::string(32, 'D'), version_,
        arvoservice::StationStore::Options{arvostore::NewPosixFileSystem(false), {}});
    ArvoServer::Options options;
    options.port = 0;
    options.packetModule = [this]() -> std::shared_ptr<IEnrollmentSyncService> {
      std::lock_guard lock(sourcesMutex_);
      return moduleReady_ ? sources_ : nullptr;
    };
    options.networkMonitor = [this]() -> std::shared_ptr<INetworkStatus> {
      std::lock_guard lock(sourcesMutex_);
      return monitorReady_ ? sources_ : nullptr;
    };
    options.fileSystem = fileSystem_ ? fileSystem_ : arvostore::NewPosixFileSystem(false);
    options.limits = limits_;
    options.allowedOrigins = allowedOrigins_;
    server_ = std::make_unique<ArvoServer>(station_->Registration(), station_->OperatorDetails(), station_->Station(),
                                           station_->Packets(), options);
    serving_ = std::jthread([this] { serveError_ = server_->Start(); });
    port_ = server_->WaitUntilListening();
    ASSERT_GT(port_, 0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    ServiceLog().Clear();
  }

  void TearDown() override {
    server_->Stop();
    serving_.join();
    EXPECT_FALSE(serveError_) << serveError_.Text();
  }

  // A new start of the service over the same client folder.
  void Restart() {
    server_->Stop();
    serving_.join();
    EXPECT_FALSE(serveError_) << serveError_.Text();
    server_.reset();
    station_.reset();
    SetUp();
  }

  void SetModuleReady(bool ready) {
    std::lock_guard lock(sourcesMutex_);
    moduleReady_ = ready;
  }
  void SetMonitorReady(bool ready) {
    std::lock_guard lock(sourcesMutex_);
    monitorReady_ = ready;
  }

  httplib::Result Get(const std::string& path) { return client_->Get(path); }
  httplib::Result Post(const std::string& path, const std::string& body) {
    return client_->Post(path, body, "application/json");
  }
  RawAnswer Raw(const std::string& method, const std::string& target, const std::string& body = {}) {
    return SendRaw(port_, method + " " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" +
                              (body.empty() && method != "POST"
                                   ? std::string()
                                   : "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                         "\r\n") +
                              "\r\n" + body);
  }
  void Register() {
    auto posted = Post("/updagent/registration",
                       R"({"RegistrationDetails":{"Id":{"RegistrarId":"R1","AgencyId":"A1","StationId":"ST1"}}})");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200) << ServiceLog().Text();
    LoggedLinesOnce(1);  // success lines follow the answer: let it land before clearing
    ServiceLog().Clear();
  }

  std::filesystem::path Data(const std::string& name) const { return dir_.path() / "data" / name; }

  platform::testsupport::TempDir dir_;
  FixedVersion version_;
  std::shared_ptr<arvostore::FileSystem> fileSystem_;  // set before SetUp to replace the real one
  ListenerLimits limits_;                                // set before SetUp to change the listener's
  std::vector<std::string> allowedOrigins_;              // set before SetUp to allow web origins
  std::unique_ptr<arvoservice::StationStore> station_;
  std::mutex sourcesMutex_;
  std::shared_ptr<FakeSources> sources_ = std::make_shared<FakeSources>();
  bool moduleReady_ = true;
  bool monitorReady_ = true;
  std::unique_ptr<ArvoServer> server_;
  std::jthread serving_;
  Error serveError_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace updagent::arvoserver::testing
