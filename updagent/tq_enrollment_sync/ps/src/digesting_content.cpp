#include "updagent/tq_enrollment_sync/ps/digesting_content.h"

#include <openssl/evp.h>

#include <vector>

#include "updagent/jsonkit/json.h"

namespace updagent::tq_enrollment_sync::ps {

struct DigestingContent::Digest {
  Digest() : context(EVP_MD_CTX_new()) {
    if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) failed = true;
  }
  ~Digest() { EVP_MD_CTX_free(context); }
  EVP_MD_CTX* context;
  bool failed = false;
};

DigestingContent::DigestingContent(std::unique_ptr<arvoclient::IPacketContent> file,
                                   std::function<void(const std::string&)> onDigest)
    : file_(std::move(file)), onDigest_(std::move(onDigest)), digest_(std::make_unique<Digest>()) {}

DigestingContent::~DigestingContent() = default;

Result<std::size_t> DigestingContent::Read(char* buffer, std::size_t capacity) {
  auto n = file_->Read(buffer, capacity);
  if (n.ok() && *n > 0 && EVP_DigestUpdate(digest_->context, buffer, *n) != 1) digest_->failed = true;
  return n;
}

Result<std::string> DigestingContent::Finish() {
  std::vector<char> rest(64 * 1024);
  while (file_->Size() > 0) {
    auto n = Read(rest.data(), rest.size());
    if (!n.ok()) return n.error();
    if (*n == 0) break;
  }
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (digest_->failed || EVP_DigestFinal_ex(digest_->context, sum, &length) != 1) {
    return Error("sha256 digest failed");
  }
  std::string digest = jsonkit::EncodeBase64(std::string_view(reinterpret_cast<const char*>(sum), length));
  if (onDigest_) onDigest_(digest);
  return digest;
}

}  // namespace updagent::tq_enrollment_sync::ps
