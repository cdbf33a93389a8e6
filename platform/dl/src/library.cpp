#include "platform/dl.h"

#include <dlfcn.h>

#include <utility>

namespace platform::dl {
namespace {

// dlerror() also clears the pending error; it may be null when the loader set none.
std::string LoaderMessage(std::string_view fallback) {
  const char* message = dlerror();
  return message ? std::string(message) : std::string(fallback);
}

}  // namespace

std::string LibraryFileName(std::string_view name) { return "lib" + std::string(name) + ".so"; }

SysResult<Library> Library::Load(const std::string& file) {
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return SysError(kErrorModNotFound, LoaderMessage(file + ": cannot load library"));
  return Library(handle);
}

Library::Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Library::~Library() { Unload(); }

SysResult<void*> Library::Symbol(const std::string& name) const {
  dlerror();
  void* address = dlsym(handle_, name.c_str());
  // A symbol may legitimately have the address 0; only a pending error means failure.
  if (const char* message = dlerror()) return SysError(kErrorProcNotFound, message);
  return address;
}

void Library::Unload() {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}

}  // namespace platform::dl
