// A finger template of the finger module: its bytes, opaque to the
// framework. A value: copies are independent. Not safe for concurrent
// modification.
#pragma once

#include <cstdint>
#include <vector>

namespace wtfpt {

class FingerprintTemplate {
public:
  FingerprintTemplate() = default;
  explicit FingerprintTemplate(std::vector<std::uint8_t> bytesA) : bytesM(std::move(bytesA)) {}
  FingerprintTemplate(const FingerprintTemplate&) = default;
  FingerprintTemplate& operator=(const FingerprintTemplate&) = default;
  virtual ~FingerprintTemplate();

  const std::vector<std::uint8_t>& bytes() const { return bytesM; }

  // The bytes, null for an empty template.
  const unsigned char* featurePtr() const { return bytesM.empty() ? nullptr : bytesM.data(); }
  unsigned featureSize() const { return static_cast<unsigned>(bytesM.size()); }
  bool empty() const { return bytesM.empty(); }
  // Replaces the bytes by a copy of sizeA bytes (none for null). With adoptA
  // the template takes over bytesA, an array-new buffer, and deletes it;
  // without, the bytes stay the caller's.
  void setFeatures(const unsigned char* bytesA, unsigned sizeA, bool adoptA);

private:
  std::vector<std::uint8_t> bytesM;
};

}  // namespace wtfpt
