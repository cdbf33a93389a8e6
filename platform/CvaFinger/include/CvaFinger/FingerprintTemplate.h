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

private:
  std::vector<std::uint8_t> bytesM;
};

}  // namespace wtfpt
