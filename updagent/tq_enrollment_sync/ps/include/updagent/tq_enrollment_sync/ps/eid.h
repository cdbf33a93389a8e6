// Packet identity: the EID of a packet folder and where the folders lie.
//
// An EID is 28 decimal digits: an identifying part (agency id, then station id)
// and, from the 15th character on, the enrolment's date-time stamp, year first.
// Plain values; safe to share.
#pragma once

#include <string>
#include <string_view>

#include "updagent/arvoclient/ieid.h"

namespace updagent::tq_enrollment_sync::ps {

class Eid final : public arvoclient::IEid {
 public:
  Eid() = default;
  explicit Eid(std::string text) : text_(std::move(text)) {}

  std::string String() const override { return text_; }
  const std::string& Text() const { return text_; }
  // The date-time stamp (from the 15th character on); empty for shorter texts.
  std::string_view Stamp() const;

  // Order by stamp alone: 1 when this EID is later than `other`, 0 for the same
  // stamp, -1 when earlier; 1 whenever `other` has fewer than 15 characters.
  // REQUIRES: this EID has at least 14 characters.
  int DateCompare(const Eid& other) const;
  // The store's order: by stamp, then by the whole text, so that two packets with
  // one stamp are both kept and both reached by queries that continue after an EID.
  // Texts with fewer than 15 characters come before every EID.
  int OrderCompare(const Eid& other) const;
  // True when this EID comes after the cursor `from` in the store's order (every
  // EID comes after the zero EID and after texts shorter than 15 characters).
  bool IsAfter(const Eid& from) const { return OrderCompare(from) > 0; }

  friend bool operator==(const Eid& a, const Eid& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
};

// The cursor before every packet: 28 zeros.
inline constexpr std::string_view kZeroEid = "0000000000000000000000000000";
Eid ZeroEid();

// True for exactly 28 ASCII decimal digits.
bool IsValidEid(std::string_view text);

// <root>/data/packets-auto, cleaned of duplicate separators and dot segments.
std::string GetPacketAutoPath(const std::string& root);

}  // namespace updagent::tq_enrollment_sync::ps
