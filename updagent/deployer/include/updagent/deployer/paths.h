// Path helpers of the deployer.
#pragma once

#include <string>
#include <string_view>

namespace updagent::deployer {

// The one order of the merge: element by element, each element byte-wise, so a
// folder's contents come right after it and before any sibling whose name
// extends the folder's ("x", "x/a", "x-y", "x.bak").
bool PathLess(std::string_view a, std::string_view b);

// An archive name as a relative native path: empty and "." elements dropped,
// ".." cancelling the element before it, no trailing separator.
std::string CleanArchivePath(std::string_view archivePath);

// Whether an archive name may be installed: relative, without ".." elements
// and not empty once cleaned.
bool IsSafeArchiveName(std::string_view archivePath);

// Whether `path` equals `folder` or lies under it.
bool IsUnder(std::string_view path, std::string_view folder);

}  // namespace updagent::deployer
