// The JSON byte writer whose output stored and signed records depend on:
// compact, fields in declared order, texts escaped as the standard encoding
// does ("<", ">", "&" as \u003c, \u003e, \u0026; U+2028 and U+2029 always
// escaped; invalid UTF-8 replaced by U+FFFD), numbers in their shortest
// round-trip form. Not thread-safe; one encoder per document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "updagent/error.h"

namespace updagent::jsonkit {

enum class Escaping {
  kStandard,  // "<", ">", "&" escaped
  kPlain,     // "<", ">", "&" as they are
};

class Encoder {
 public:
  explicit Encoder(Escaping escaping = Escaping::kStandard) : escaping_(escaping) {}

  void Null() { out_ += "null"; }
  void Bool(bool value) { out_ += value ? "true" : "false"; }
  void Int(std::int64_t value) { out_ += std::to_string(value); }
  void Uint(std::uint64_t value) { out_ += std::to_string(value); }
  // `bits` is 32 for single precision (its shortest form differs), 64 for double.
  void Float(double value, int bits);
  void String(std::string_view text);
  // Appends JSON text as it is (punctuation and already encoded values).
  void Raw(std::string_view json) { out_ += json; }
  // Keeps the first failure; the document is then not used.
  void Fail(Error error) {
    if (!error_) error_ = std::move(error);
  }

  const Error& error() const { return error_; }
  std::string& text() { return out_; }

 private:
  Escaping escaping_;
  std::string out_;
  Error error_;
};

// Base64 with padding (standard alphabet), as byte lists are written.
std::string EncodeBase64(std::string_view bytes);
Result<std::string> DecodeBase64(std::string_view text);

}  // namespace updagent::jsonkit
