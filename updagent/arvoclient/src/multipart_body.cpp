#include "updagent/arvoclient/multipart_body.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace updagent::arvoclient {

Result<std::string> RandomBoundary() {
  std::array<unsigned char, 30> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return Error("no random bytes for the multipart boundary");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary;
  for (unsigned char b : bytes) {
    boundary += kHex[b >> 4];
    boundary += kHex[b & 0x0f];
  }
  return boundary;
}

Result<MultipartBody> MultipartBody::New(IPacketContent& packet) {
  auto boundary = RandomBoundary();
  if (!boundary.ok()) return boundary.error();
  return MultipartBody(packet, std::move(*boundary));
}

MultipartBody::MultipartBody(IPacketContent& packet, std::string boundary)
    : packet_(&packet),
      boundary_(std::move(boundary)),
      opening_("--" + boundary_ + "\r\n\r\n"),
      closing_("\r\n--" + boundary_ + "--\r\n"),
      packetSize_(packet.Size()) {}

std::string MultipartBody::ContentType() const { return "multipart/form-data; boundary=" + boundary_; }

webclient::BodySource MultipartBody::Source() {
  return {[this](char* buffer, std::size_t capacity) { return read(buffer, capacity); }, Size()};
}

Result<std::size_t> MultipartBody::read(char* buffer, std::size_t capacity) {
  const std::uint64_t packetEnd = opening_.size() + packetSize_;
  std::size_t filled = 0;
  while (filled < capacity && position_ < Size()) {
    std::size_t room = capacity - filled;
    std::size_t n = 0;
    if (position_ < opening_.size()) {
      n = std::min<std::uint64_t>(room, opening_.size() - position_);
      std::memcpy(buffer + filled, opening_.data() + position_, n);
    } else if (position_ < packetEnd) {
      auto got = packet_->Read(buffer + filled, std::min<std::uint64_t>(room, packetEnd - position_));
      if (!got.ok()) return got.error();
      if (*got == 0) return Error("packet ended before its size");
      n = *got;
    } else {
      std::uint64_t at = position_ - packetEnd;
      n = std::min<std::uint64_t>(room, closing_.size() - at);
      std::memcpy(buffer + filled, closing_.data() + at, n);
    }
    filled += n;
    position_ += n;
  }
  return filled;
}

}  // namespace updagent::arvoclient
