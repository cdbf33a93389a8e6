// The face module's tag table: every script tag with its factory or kind,
// in byte order. The module enters it into the engine when it loads.
#pragma once

#include "Command/CommandFactory.h"

#include <span>

namespace kqcmd {

std::span<const TagEntry> commandTable();

}  // namespace kqcmd
