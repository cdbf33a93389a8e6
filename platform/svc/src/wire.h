// Messages between control clients, the supervisor and the service's
// dispatcher: one message per SOCK_SEQPACKET packet, fields separated by NUL.
//   dispatcher -> supervisor: connect | status <status fields>
//   supervisor -> dispatcher: start <args...> | control <cmd> <eventType> <eventData> <status fields>
//   client -> supervisor: control <cmd>; answer: ok <status fields> | error <code>
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "layout.h"
#include "platform/svc/service.h"

namespace platform::svc {

using Message = std::vector<std::string>;

SysError SendMessage(int fd, const Message& message);
// An empty optional when the peer closed the connection.
SysResult<std::optional<Message>> ReceiveMessage(int fd);

void AppendStatus(Message& message, const ServiceStatus& status);
// The status fields starting at `offset`; missing fields read as 0.
ServiceStatus StatusFrom(const Message& message, std::size_t offset);
std::uint32_t NumberField(const Message& message, std::size_t index);

// The socket file is private to the user who listens.
SysResult<UniqueFd> ListenOnControlSocket(const ServicePaths& paths);
SysResult<UniqueFd> ConnectToControlSocket(const ServicePaths& paths, std::chrono::milliseconds timeout);
SysError SetReceiveTimeout(int fd, std::chrono::milliseconds timeout);

}  // namespace platform::svc
