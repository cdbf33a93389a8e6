#include "sealed_codec.h"

#include "updagent/encrypter/base64.h"
#include "updagent/model/sealer.h"

namespace updagent::model {
namespace {

Error noSealer() { return Error("no sealer bound for the records' sealed fields"); }

}  // namespace

Result<std::string> MarshalSealed(std::string_view plain, encrypter::EncKeyType kind) {
  if (plain.empty()) return std::string("\"\"");
  const encrypter::IEncrypter* sealer = Sealer();
  if (!sealer) return noSealer();
  auto sealed = sealer->Encrypt(plain, kind);
  if (!sealed.ok()) return sealed.error();
  return "\"" + encrypter::Base64Encode(*sealed) + "\"";
}

Result<std::string> UnmarshalSealed(const jsonkit::Json& value, encrypter::EncKeyType kind) {
  std::string sealed;  // a null value holds no bytes, which no open accepts
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty()) return std::string();
    auto bytes = encrypter::Base64Decode(text);
    if (!bytes.ok()) return bytes.error();
    sealed = std::move(*bytes);
  }
  const encrypter::IEncrypter* sealer = Sealer();
  if (!sealer) return noSealer();
  return sealer->Decrypt(sealed, kind);
}

}  // namespace updagent::model
