// The record of a removal in progress: a companion file "removal.intent" in
// the gallery folder naming the keys whose templates and metadata are being
// removed. It is written whole (a temporary file renamed over it) before
// the first file of a removal changes and deleted after the last, so its
// absence means no removal was interrupted; recovery finishes the removal
// it names. Format: count (4 bytes), then per key person id and transaction
// id (8 bytes each), little-endian. Not for concurrent use.
#pragma once

#include "framework/IdRecordKey.h"

#include <optional>
#include <string>
#include <vector>

namespace wtcva {

class RemovalIntent {
 public:
  explicit RemovalIntent(std::string folderA);

  // Throws kqxcp::Exception naming the file when it cannot be written.
  void record(const std::vector<wtidy::IdRecordKey>& keysA) const;
  // Empty when no removal was interrupted; nullopt for a file that cannot
  // be read whole.
  std::optional<std::vector<wtidy::IdRecordKey>> pending() const;
  // Throws when the file stays.
  void clear() const;
  const std::string& path() const { return pathM; }

 private:
  std::string pathM;
};

}  // namespace wtcva
