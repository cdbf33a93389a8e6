// Texts that describe the running operating system, for reports and logs.
// On Linux: the distribution's name, the kernel release and the kernel's
// build text; "Failed to get OS version" when the system does not tell.
// Reentrant: every call reads the facts afresh.
#pragma once

#include <string>

namespace kqsys {

// The distribution's PRETTY_NAME ("Debian GNU/Linux 12 (bookworm)"), or the
// kernel's name and release when there is no os-release file.
std::string osVersion();
// The kernel release ("6.1.0-18-amd64").
std::string osBuildNumber();
// The kernel's build text ("#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"),
// which names the update level of the running system.
std::string osServicePack();

}  // namespace kqsys
