/*
 * Resolves message ids to text through a shared library that exports a table of entries and their
 * count. The library is opened by absolute path, both symbols are fetched, and the result is a
 * callable that searches the table; an empty callable stands for every failure on the way.
 */
#include "finger6/ErrorLibrary.h"

#include <dlfcn.h>

#include <cstring>
#include <memory>

#include "MirsaErr.h"
#include "platform/dl.h"

namespace finger6 {

ErrorText::Lookup OpenErrorLibrary(const std::filesystem::path& file) {
  if (!file.is_absolute()) return {};  // a bare name would search the loader's path
  platform::SysResult<platform::dl::Library> loaded = platform::dl::Library::Load(file.string());
  if (!loaded.ok()) return {};
  auto library = std::make_shared<platform::dl::Library>(std::move(*loaded));
  const auto table = library->Symbol(MIRSAERR_TABLE_SYMBOL);
  const auto count = library->Symbol(MIRSAERR_COUNT_SYMBOL);
  if (!table.ok() || !count.ok()) return {};
  const auto* entries = static_cast<const MirsaErrString*>(*table);
  const std::int32_t n = *static_cast<const std::int32_t*>(*count);
  // The count comes from the library's own data, so it is bounded before it limits the loop.
  if (n < 0 || n > 65536) return {};
  // The closure shares ownership of the library because entries points into its memory; without
  // the capture that memory could go while the lookup is still in use.
  return [library, entries, n](std::int32_t id) -> std::optional<std::string> {
    for (std::int32_t i = 0; i < n; ++i)
      if (entries[i].id == id && entries[i].text) return std::string(entries[i].text, strnlen(entries[i].text, 255));
    return std::nullopt;
  };
}

std::filesystem::path FolderOfLoadedObject(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  const std::filesystem::path object = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::filesystem::path() : object.parent_path();
}

}  // namespace finger6
