// The station store's cache of loaded records, by path exactly as callers give it.
// Safe for concurrent use.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "updagent/arvostore/store_object.h"

namespace updagent::arvostore {

class ObjCache {
 public:
  ObjCache() = default;
  ObjCache(const ObjCache&) = delete;
  ObjCache& operator=(const ObjCache&) = delete;

  void Put(const std::string& path, StoreObjectPtr record);
  // The cached record, or null.
  StoreObjectPtr Get(const std::string& path) const;
  void Del(const std::string& path);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, StoreObjectPtr> records_;
};

std::shared_ptr<ObjCache> NewObjCache();

}  // namespace updagent::arvostore
