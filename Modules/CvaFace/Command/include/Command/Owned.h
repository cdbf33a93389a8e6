// An object handed to the engine's registry together with the deleter of the
// code that made it. The registry names most of its kinds by forward
// declaration only; the deleter is made where the type is complete, so the
// registry can destroy what it holds without knowing the type.
// An Owned deletes its object unless release() hands it on; it moves, it is
// never copied.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace kqcmd {

template <class T>
class Owned {
public:
  using Deleter = void (*)(T*);

  // A null entry (the registry stores it and never deletes it).
  Owned(std::nullptr_t) {}
  // Takes an object made with new; T must be complete where this is called.
  template <class U>
  Owned(U* objectA) : objectM(objectA), deleterM(objectA == nullptr ? nullptr : &deleteObject) {}
  template <class U>
  Owned(std::unique_ptr<U> objectA) : Owned(objectA.release()) {}
  Owned(T* objectA, Deleter deleterA) : objectM(objectA), deleterM(deleterA) {}

  Owned(Owned&& otherA) noexcept
      : objectM(std::exchange(otherA.objectM, nullptr)), deleterM(std::exchange(otherA.deleterM, nullptr)) {}
  Owned& operator=(Owned&& otherA) noexcept {
    if (this != &otherA) {
      reset();
      objectM = std::exchange(otherA.objectM, nullptr);
      deleterM = std::exchange(otherA.deleterM, nullptr);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  T* get() const { return objectM; }
  Deleter deleter() const { return deleterM; }
  // Hands the object on: the caller deletes it, with deleter().
  T* release() { return std::exchange(objectM, nullptr); }

private:
  static void deleteObject(T* objectA) { delete objectA; }
  void reset() {
    if (objectM != nullptr && deleterM != nullptr) deleterM(objectM);
    objectM = nullptr;
  }

  T* objectM = nullptr;
  Deleter deleterM = nullptr;
};

}  // namespace kqcmd
