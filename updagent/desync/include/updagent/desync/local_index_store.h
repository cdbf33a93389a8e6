// Index files in a local directory.
//
// Safe for concurrent use: it holds only its path.
#pragma once

#include <string>

#include "updagent/desync/store.h"

namespace updagent::desync {

class LocalIndexStore final : public IndexStore {
 public:
  // Path always ends in "/".
  explicit LocalIndexStore(std::string path) : Path(std::move(path)) {}
  Result<std::unique_ptr<Reader>> GetIndexReader(const std::string& name) override;
  Result<Index> GetIndex(const std::string& name) override;
  Error StoreIndex(const std::string& name, const Index& index) override;
  Error Close() override { return {}; }
  std::string String() const override { return Path; }

  const std::string Path;
};

// Fails with "<path> is not a directory" for anything but a directory.
Result<std::unique_ptr<LocalIndexStore>> NewLocalIndexStore(const std::string& path);

}  // namespace updagent::desync
