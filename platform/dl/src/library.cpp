#include "platform/dl.h"

#include <dlfcn.h>

#include <filesystem>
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

std::string LibraryBeside(const void* address, std::string_view name) {
  const std::string file = LibraryFileName(name);
  Dl_info module{};
  if (dladdr(address, &module) != 0 && module.dli_fname != nullptr &&
      std::string_view(module.dli_fname).find('/') != std::string_view::npos)
    return (std::filesystem::path(module.dli_fname).parent_path() / file).string();
  return file;
}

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
