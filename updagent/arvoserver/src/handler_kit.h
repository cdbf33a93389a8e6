// What every route handler does the same way: method checks, failures reported
// by a status and one log line, JSON in and out.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "updagent/applogger/applogger.h"
#include "updagent/arvoserver/arvo_server.h"
#include "updagent/format/sprintf.h"
#include "updagent/jsonkit/json.h"

namespace updagent::arvoserver {

inline constexpr int kOk = 200;
inline constexpr int kBadRequest = 400;
inline constexpr int kInternalError = 500;

// Logs the message at error level and answers `status` with no body.
template <class... A>
void Fail(Reply& reply, int status, std::string_view message, const A&... args) {
  applogger::Error(format::Sprintf(message, args...));
  reply.status = status;
  reply.body.clear();
}

// Decodes a request body; any failure of the parser is a decoding failure.
template <class T>
Error Decode(const std::string& body, T& out) {
  try {
    return jsonkit::Unmarshal(body, out);
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}

// Answers 200 with the JSON text of `answer`, or fails with the encoding message.
template <class T>
bool AnswerJson(Reply& reply, const T& answer, std::string_view encodingFailure) {
  auto text = jsonkit::Marshal(answer);
  if (!text.ok()) {
    Fail(reply, kInternalError, encodingFailure, text.error());
    return false;
  }
  reply.status = kOk;
  reply.body = std::move(*text);
  return true;
}

// Logs the write failure with `failure`, or `success` at info level, once the body is out.
inline std::function<void(const Error&)> LogWrite(std::string failure, std::string success) {
  return [failure = std::move(failure), success = std::move(success)](const Error& error) {
    if (error) {
      applogger::Error(format::Sprintf(failure, error));
    } else {
      applogger::Info(success);
    }
  };
}

}  // namespace updagent::arvoserver
