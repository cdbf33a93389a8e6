// An object handed to the engine's registry together with the deleter of the
// code that made it. The registry names most of its kinds by forward
// declaration only; the deleter is made where the type is complete, so the
// registry can destroy what it holds without knowing the type.
#pragma once

#include <cstddef>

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
  Owned(T* objectA, Deleter deleterA) : objectM(objectA), deleterM(deleterA) {}

  T* get() const { return objectM; }
  Deleter deleter() const { return deleterM; }

private:
  static void deleteObject(T* objectA) { delete objectA; }

  T* objectM = nullptr;
  Deleter deleterM = nullptr;
};

}  // namespace kqcmd
