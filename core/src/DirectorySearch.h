// The directory search behind FilePath's listings: the entries of one folder
// whose names match a wildcard pattern ("*" any run of characters, "?" one
// character, "*.*" everything), read without following symbolic links.
#pragma once

#include "core/FilePath.h"

#include <string>
#include <vector>

namespace kqutl {

bool matchesWildcard(const std::string& patternA, const std::string& nameA);
// The entry that pathA names itself, read with lstat; false when missing.
bool describeEntry(const std::string& pathA, FindData& dataA);
// Entries that match the last component of patternA inside the folder the
// rest names (the working folder when there is none), sorted by name. A last
// component without wildcards finds that one entry.
std::vector<FindData> searchEntries(const std::string& patternA);

}  // namespace kqutl
