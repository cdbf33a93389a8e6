// One process-wide registered object of a type, replaced and read under a lock.
#pragma once

#include <memory>
#include <mutex>

namespace wtfpt::detail {

template <class T>
class Registry {
public:
  static void set(std::shared_ptr<T> objectA) {
    const std::lock_guard<std::mutex> lock(mutexS);
    objectS = std::move(objectA);
  }
  static std::shared_ptr<T> get() {
    const std::lock_guard<std::mutex> lock(mutexS);
    return objectS;
  }

private:
  static inline std::mutex mutexS;
  static inline std::shared_ptr<T> objectS;
};

}  // namespace wtfpt::detail
