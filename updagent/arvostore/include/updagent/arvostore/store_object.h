// What the station store reads and writes: records that know their path, their
// key kind and their JSON text, and the catalogue that turns a stored path and
// JSON body back into the right record.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "updagent/encrypter/key_type.h"
#include "updagent/error.h"

namespace updagent::arvostore {

class IStoreObject {
 public:
  virtual ~IStoreObject() = default;
  // Fills the record from its JSON text; on failure the record is unchanged.
  virtual Error FromJson(std::string_view json) = 0;
  virtual bool IsCacheAble() const = 0;
  // The key that signs the file (and seals the record's secret fields).
  virtual encrypter::EncKeyType KeyType() const = 0;
  // Relative to the store's base folder, with forward slashes.
  virtual std::string Path() const = 0;
  virtual Result<std::string> ToJson() const = 0;
};

// Records handed out by the store may be shared with other readers through the
// cache: they are never changed after they are handed over.
using StoreObjectPtr = std::shared_ptr<const IStoreObject>;

class IStoreCatalogue {
 public:
  virtual ~IStoreCatalogue() = default;
  // Whether `path` names a kind of record that the store keeps.
  virtual bool Recognises(std::string_view path) const = 0;
  // A new record of the kind of `path`, filled from `body`.
  virtual Result<std::shared_ptr<IStoreObject>> GetStoreObject(std::string_view path,
                                                               std::string_view body) const = 0;
  // The key kind that signs the records of `path`, so that a file's signature can be
  // checked before its body is decoded. By default taken from a record decoded from
  // "{}"; catalogues whose records need more than that override it.
  virtual Result<encrypter::EncKeyType> KeyTypeOf(std::string_view path) const {
    auto blank = GetStoreObject(path, "{}");
    if (!blank.ok()) return blank.error();
    return (*blank)->KeyType();
  }
};

}  // namespace updagent::arvostore
