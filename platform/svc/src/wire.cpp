#include "wire.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace platform::svc {
namespace {

constexpr std::size_t kMaxMessage = 64 * 1024;

// Socket paths are limited to 108 bytes; the service folder is reached through
// its descriptor so that deep state folders work too.
struct SocketAddress {
  UniqueFd folder;
  sockaddr_un address{};
};

SysResult<SocketAddress> AddressOf(const ServicePaths& paths) {
  SocketAddress result;
  result.folder.Reset(::open(paths.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!result.folder.valid()) return SysError::FromErrno(errno, "open " + paths.dir.string());
  std::string path = "/proc/self/fd/" + std::to_string(result.folder.get()) + "/" +
                     paths.control.filename().string();
  result.address.sun_family = AF_UNIX;
  std::memcpy(result.address.sun_path, path.c_str(), path.size() + 1);
  return result;
}

}  // namespace

SysError SendMessage(int fd, const Message& message) {
  std::string packet;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (i) packet += '\0';
    packet += message[i];
  }
  if (packet.size() > kMaxMessage) return SysError::Win(kErrorInternalError);
  ssize_t sent;
  do {
    sent = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return SysError::FromErrno(errno, "send");
  return {};
}

SysResult<std::optional<Message>> ReceiveMessage(int fd) {
  std::string buffer(kMaxMessage, '\0');
  ssize_t received;
  do {
    received = ::recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
  } while (received < 0 && errno == EINTR);
  if (received < 0) return SysError::FromErrno(errno, "receive");
  if (received == 0) return std::optional<Message>();
  if (static_cast<std::size_t>(received) > buffer.size()) return SysError::Win(kErrorInternalError);
  buffer.resize(static_cast<std::size_t>(received));
  Message message;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = buffer.find('\0', start);
    message.push_back(buffer.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::optional<Message>(std::move(message));
}

void AppendStatus(Message& message, const ServiceStatus& status) {
  for (std::uint32_t value : {status.state, status.accepts, status.checkPoint, status.waitHint,
                              status.win32ExitCode, status.serviceSpecificExitCode}) {
    message.push_back(std::to_string(value));
  }
  message.push_back(std::to_string(status.processId));
}

std::uint32_t NumberField(const Message& message, std::size_t index) {
  std::uint32_t value = 0;
  if (index < message.size()) {
    const std::string& field = message[index];
    std::from_chars(field.data(), field.data() + field.size(), value);
  }
  return value;
}

ServiceStatus StatusFrom(const Message& message, std::size_t offset) {
  ServiceStatus status;
  status.state = NumberField(message, offset);
  status.accepts = NumberField(message, offset + 1);
  status.checkPoint = NumberField(message, offset + 2);
  status.waitHint = NumberField(message, offset + 3);
  status.win32ExitCode = NumberField(message, offset + 4);
  status.serviceSpecificExitCode = NumberField(message, offset + 5);
  status.processId = static_cast<std::int32_t>(NumberField(message, offset + 6));
  return status;
}

SysError SetReceiveTimeout(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
    return SysError::FromErrno(errno, "set receive timeout");
  }
  return {};
}

SysResult<UniqueFd> ListenOnControlSocket(const ServicePaths& paths) {
  SysResult<SocketAddress> address = AddressOf(paths);
  if (!address.ok()) return address.error();
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return SysError::FromErrno(errno, "socket");
  ::unlink(paths.control.c_str());
  // Only the supervisor's user (and root) may send controls. The supervisor
  // is single-threaded, so changing the process's mask here is safe.
  mode_t mask = ::umask(0177);
  int bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address->address), sizeof address->address);
  int bindError = errno;
  ::umask(mask);
  if (bound != 0) return SysError::FromErrno(bindError, "bind " + paths.control.string());
  if (::listen(fd.get(), 16) != 0) return SysError::FromErrno(errno, "listen " + paths.control.string());
  return fd;
}

SysResult<UniqueFd> ConnectToControlSocket(const ServicePaths& paths, std::chrono::milliseconds timeout) {
  SysResult<SocketAddress> address = AddressOf(paths);
  if (!address.ok()) return address.error();
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return SysError::FromErrno(errno, "socket");
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address->address), sizeof address->address) != 0) {
    return SysError::FromErrno(errno, "connect " + paths.control.string());
  }
  if (SysError error = SetReceiveTimeout(fd.get(), timeout)) return error;
  return fd;
}

}  // namespace platform::svc
