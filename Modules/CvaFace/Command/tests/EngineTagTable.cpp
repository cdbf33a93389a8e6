// The tag table as the engine alone sees it: the module's table with the
// engine's commands made and the module's commands left without a factory
// (they parse, and fail as "not available" when run). Entered at load, as
// the module enters its table.
#include "Command/CommandFactory.h"

#include "Command/EngineCommands.h"

namespace kqcmd::testing {
namespace {

constexpr TagEntry engineTableC[] = {
#define FACE_CONTAINER_TAG(tagA) {tagA, nullptr, TagKind::container},
#define FACE_ENGINE_TAG(tagA, classA, headerA) {tagA, &makeCommand<classA>},
#define FACE_MODULE_TAG(tagA, classA, headerA) {tagA, nullptr},
#include "CommandTags.def"
#undef FACE_CONTAINER_TAG
#undef FACE_ENGINE_TAG
#undef FACE_MODULE_TAG
};

const bool engineTableEnteredC = [] {
  enterTagTable(engineTableC);
  return true;
}();

}  // namespace
}  // namespace kqcmd::testing
