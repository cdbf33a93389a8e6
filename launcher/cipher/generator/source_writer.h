// Writes the generated tables (and, when given, the enciphered distribution key)
// as a C++ source defining `launcher::cipher::<name>Tables` and
// `launcher::cipher::<name>EncipheredDistributionKey`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "enciphered_key.h"
#include "table_builder.h"

namespace launcher::cipher::generator {

// Replaces `path` whole or not at all; throws std::runtime_error on failure.
void writeTablesSource(const std::filesystem::path& path, const std::string& name,
                       const GeneratedTables& tables,
                       const std::optional<EncipheredKey>& encipheredKey);

}  // namespace launcher::cipher::generator
