// The tag table: every script tag with its factory (CommandTags.def), the
// engine's commands and the module's alike, entered into the engine when the
// module loads, before any script is parsed.
#include "FaceCommands/CommandTable.h"

// Every header the table names.
#include "CommandHeaders.inc"

namespace kqcmd {
namespace {

constexpr TagEntry commandTableC[] = {
#define FACE_CONTAINER_TAG(tagA) {tagA, nullptr, TagKind::container},
#define FACE_ENGINE_TAG(tagA, classA, headerA) {tagA, &makeCommand<classA>},
#define FACE_MODULE_TAG(tagA, classA, headerA) {tagA, &makeCommand<classA>},
#include "CommandTags.def"
#undef FACE_CONTAINER_TAG
#undef FACE_ENGINE_TAG
#undef FACE_MODULE_TAG
};

const bool commandTableEnteredC = [] {
  enterTagTable(commandTableC);
  return true;
}();

}  // namespace

std::span<const TagEntry> commandTable() { return commandTableC; }

}  // namespace kqcmd
