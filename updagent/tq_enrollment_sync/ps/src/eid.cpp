#include "updagent/tq_enrollment_sync/ps/eid.h"

#include <filesystem>

namespace updagent::tq_enrollment_sync::ps {
namespace {

constexpr std::size_t kStampOffset = 14;
constexpr std::size_t kEidLength = 28;

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

std::string_view Eid::Stamp() const {
  if (text_.size() <= kStampOffset) return {};
  return std::string_view(text_).substr(kStampOffset);
}

int Eid::DateCompare(const Eid& other) const {
  if (other.text_.size() <= kStampOffset) return 1;
  return sign(Stamp().compare(other.Stamp()));
}

int Eid::OrderCompare(const Eid& other) const {
  const bool shortThis = text_.size() <= kStampOffset;
  const bool shortOther = other.text_.size() <= kStampOffset;
  if (shortThis || shortOther) return shortThis == shortOther ? 0 : (shortThis ? -1 : 1);
  if (int byStamp = sign(Stamp().compare(other.Stamp()))) return byStamp;
  return sign(text_.compare(other.text_));
}

Eid ZeroEid() { return Eid(std::string(kZeroEid)); }

bool IsValidEid(std::string_view text) {
  if (text.size() != kEidLength) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string GetPacketAutoPath(const std::string& root) {
  std::filesystem::path joined = std::filesystem::path(root) / "data" / "packets-auto";
  return joined.lexically_normal().string();
}

}  // namespace updagent::tq_enrollment_sync::ps
