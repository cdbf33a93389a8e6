// Loading shared libraries by name, as the callers once loaded DLLs.
//
// Failures carry the Windows numbers the callers report (126: the module
// could not be loaded, 127: the procedure was not found) with the system
// loader's own message (dlerror) as text. A Library is movable, not copyable,
// and unloads itself when destroyed. Load and symbol lookup are safe to call
// from several threads; one Library object is not.
#pragma once

#include <string>
#include <string_view>

#include "platform/syserr.h"

namespace platform::dl {

// The file name of the library `name` on this system ("Corvana" -> "libCorvana.so").
std::string LibraryFileName(std::string_view name);

// The path of the library `name` in the folder of the loaded module that
// holds `address` (a function of the caller's own library), so that a
// library finds its companions without the loader's search; the bare file
// name only when that module's path is unknown.
std::string LibraryBeside(const void* address, std::string_view name);

class Library {
 public:
  // Loads `file` (a bare file name is searched on the loader's path; a name
  // with a slash is a path). Every symbol is resolved at once.
  static SysResult<Library> Load(const std::string& file);

  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // The address of the symbol `name`.
  // REQUIRES: loaded()
  SysResult<void*> Symbol(const std::string& name) const;

  // The symbol `name` as a function pointer of type F.
  template <class F>
  SysResult<F> Function(const std::string& name) const {
    SysResult<void*> address = Symbol(name);
    if (!address.ok()) return address.error();
    return reinterpret_cast<F>(*address);
  }

  // Unloads the library; the addresses it gave become invalid. Safe to call twice.
  void Unload();
  bool loaded() const { return handle_ != nullptr; }

 private:
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace platform::dl
