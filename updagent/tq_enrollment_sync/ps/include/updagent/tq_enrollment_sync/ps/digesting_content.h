// A packet archive as its upload reads it: pieces straight from the file, with
// the SHA-256 digest taken on the way, so that a packet of any size is never
// held whole. Finish reads what the upload left unread, so the digest always
// covers the whole file. Read by one upload at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "updagent/arvoclient/packet_content.h"
#include "updagent/error.h"

namespace updagent::tq_enrollment_sync::ps {

class DigestingContent final : public arvoclient::IPacketContent {
 public:
  // `onDigest` receives the digest (standard Base64 with padding) once Finish has it.
  DigestingContent(std::unique_ptr<arvoclient::IPacketContent> file, std::function<void(const std::string&)> onDigest);
  ~DigestingContent() override;
  DigestingContent(const DigestingContent&) = delete;
  DigestingContent& operator=(const DigestingContent&) = delete;

  std::uint64_t Size() const override { return file_->Size(); }
  Result<std::size_t> Read(char* buffer, std::size_t capacity) override;
  // The whole file's digest; reads the rest first.
  Result<std::string> Finish();

 private:
  std::unique_ptr<arvoclient::IPacketContent> file_;
  std::function<void(const std::string&)> onDigest_;
  struct Digest;
  std::unique_ptr<Digest> digest_;
};

}  // namespace updagent::tq_enrollment_sync::ps
