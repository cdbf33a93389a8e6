#include "updagent/arvostore/obj_cache.h"

namespace updagent::arvostore {

void ObjCache::Put(const std::string& path, StoreObjectPtr record) {
  std::lock_guard lock(mutex_);
  records_[path] = std::move(record);
}

StoreObjectPtr ObjCache::Get(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = records_.find(path);
  return found == records_.end() ? nullptr : found->second;
}

void ObjCache::Del(const std::string& path) {
  std::lock_guard lock(mutex_);
  records_.erase(path);
}

std::shared_ptr<ObjCache> NewObjCache() { return std::make_shared<ObjCache>(); }

}  // namespace updagent::arvostore
