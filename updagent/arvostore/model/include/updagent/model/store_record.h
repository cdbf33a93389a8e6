// The common frame of the station store's record kinds: a record declares its
// JSON fields (JsonFields), its path, key kind and encoding; this base gives it
// the store's view (IStoreObject).
//
// Records are plain values: not safe to change while other threads read them.
#pragma once

#include <string>
#include <string_view>

#include "updagent/arvostore/store_object.h"

namespace updagent::model {

enum class Encoding {
  kStandard,  // compact JSON, "<", ">", "&" escaped
  kPlain,     // compact JSON without those escapes (jsonencoder::Marshal)
};

// REQUIRES: Derived has static members kKeyType and kEncoding, a static JsonFields(),
// and either a static kPath or its own Path().
template <class Derived>
class StoreRecord : public arvostore::IStoreObject {
 public:
  // Decodes into a blank record and, on success, takes over all its JSON fields.
  Error FromJson(std::string_view json) override;
  Result<std::string> ToJson() const override;
  bool IsCacheAble() const override { return true; }
  encrypter::EncKeyType KeyType() const override { return Derived::kKeyType; }
  // Records without a fixed path (kPath) give their own.
  std::string Path() const override {
    if constexpr (requires { Derived::kPath; }) {
      return std::string(Derived::kPath);
    } else {
      return {};
    }
  }

  // The record that decoding starts from: by default an empty one.
  Derived BlankCopy() const { return Derived{}; }
};

}  // namespace updagent::model
