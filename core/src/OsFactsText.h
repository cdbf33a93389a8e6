// The texts of kqsys::osVersion and its siblings, made from given facts.
#pragma once

#include "platform/sysinfo.h"

#include <optional>
#include <string>

namespace kqsys {

std::string osVersionOf(const std::optional<platform::sysinfo::OsFacts>& factsA);
std::string osBuildNumberOf(const std::optional<platform::sysinfo::OsFacts>& factsA);
std::string osServicePackOf(const std::optional<platform::sysinfo::OsFacts>& factsA);

}  // namespace kqsys
