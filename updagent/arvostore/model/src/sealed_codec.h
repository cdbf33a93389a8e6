// JSON form of the sealed byte strings: "" for an empty value, else a string
// holding the Base64 text of the value sealed under the type's key kind.
#pragma once

#include "updagent/jsonkit/json.h"
#include "updagent/model/sealed_bytes.h"

namespace updagent::model {

// The JSON string token of `plain` sealed under `kind`, or the sealing error.
Result<std::string> MarshalSealed(std::string_view plain, encrypter::EncKeyType kind);
// The plain bytes of a sealed field's JSON value.
Result<std::string> UnmarshalSealed(const jsonkit::Json& value, encrypter::EncKeyType kind);

}  // namespace updagent::model

namespace updagent::jsonkit {

template <encrypter::EncKeyType Kind>
struct Codec<model::SealedBytes<Kind>> {
  static void Write(Encoder& encoder, const model::SealedBytes<Kind>& sealed) {
    auto token = model::MarshalSealed(sealed.value, Kind);
    if (!token.ok()) return encoder.Fail(token.error());
    encoder.Raw(*token);
  }
  static void Read(Decoder& decoder, const Json& value, model::SealedBytes<Kind>& sealed) {
    if (!value.is_null() && !value.is_string()) return decoder.TypeError(value, "[]uint8");
    auto plain = model::UnmarshalSealed(value, Kind);
    if (!plain.ok()) return decoder.Fail(plain.error());
    sealed.value = std::move(*plain);
  }
};

}  // namespace updagent::jsonkit
