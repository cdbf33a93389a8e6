// The upload's multipart body: one part without part headers holding the
// packet's bytes unchanged, framed by a random 60-hex-digit boundary:
//   "--" boundary CRLF, CRLF, packet bytes, CRLF "--" boundary "--" CRLF.
// The packet is streamed from its content, never copied whole.
// One body is sent by one request at a time.
#pragma once

#include <cstdint>
#include <string>

#include "updagent/arvoclient/packet_content.h"
#include "updagent/error.h"
#include "updagent/webclient/web_client.h"

namespace updagent::arvoclient {

class MultipartBody {
 public:
  // A body with a fresh random boundary. REQUIRES: `packet` outlives the body.
  static Result<MultipartBody> New(IPacketContent& packet);
  // The same with a given boundary.
  MultipartBody(IPacketContent& packet, std::string boundary);

  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=<boundary>"
  std::string ContentType() const;
  std::uint64_t Size() const { return opening_.size() + packetSize_ + closing_.size(); }
  // The body's bytes in order, pulled in pieces; read once.
  webclient::BodySource Source();

 private:
  Result<std::size_t> read(char* buffer, std::size_t capacity);

  IPacketContent* packet_;
  std::string boundary_;
  std::string opening_;
  std::string closing_;
  std::uint64_t packetSize_;
  std::uint64_t position_ = 0;
};

// 60 random hexadecimal digits, or an error when the random source fails.
Result<std::string> RandomBoundary();

}  // namespace updagent::arvoclient
