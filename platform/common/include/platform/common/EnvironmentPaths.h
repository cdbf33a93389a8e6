// The folders the programs and libraries take from the environment
// (SCM_ROOT, REGISTRY_ROOT, WTRN_COMMON_DIR, STATION_SCRIPTS,
// CLDVOLTRA_TABLES). A program changes into its own folder early, so a
// relative value would then name a place below the program; anchoring turns
// each relative value into an absolute path against the caller's working
// folder first. NBIS_BIN is not among them: a relative one is refused where
// it is read.
// Not for concurrent use (it sets environment variables): call it first in
// main, before any thread starts.
#pragma once

#include <span>
#include <string_view>

namespace platform::common {

// The variables anchorEnvironmentPaths() turns absolute.
std::span<const std::string_view> environmentPathVariables();

// Makes every set, non-empty, relative variable of environmentPathVariables()
// absolute against the current working folder; others stay as they are.
void anchorEnvironmentPaths();

}  // namespace platform::common
