// EID lists in the form the services log them: "[a b c]".
#pragma once

#include <string>
#include <vector>

namespace updagent::tq_enrollment_sync::process {

std::string FormatList(const std::vector<std::string>& items);

}  // namespace updagent::tq_enrollment_sync::process
