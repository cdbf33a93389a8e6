// The tag table's lookup: which command each script element makes. The
// tags themselves are entered by the module's table.
#include "Command/CommandFactory.h"
#include "Command/CommandParser.h"

#include "Command/Command.h"
#include "Command/CommandError.h"
#include "TagTable.h"

#include "core/CorvanaInformation.h"
#include "core/Notification.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace kqcmd {
namespace {

constexpr const char* revisionC = "$Revision: 1.75 $";

// A known tag whose area is not built: accepted while parsing, refused when run.
class UnavailableCommand : public CommandTree {
public:
  UnavailableCommand(CommandData* dataA, const std::string& tagA) : CommandTree(dataA), tagM(tagA) {}
  float execute() override {
    // Named as callers and logs know it.
    throwError("command '" + tagM + "' is not available", revisionC,
               {.function = "kqcmd::UnavailableCommand::execute"});
  }

private:
  std::string tagM;
};

struct TagTable {
  std::mutex guard;
  std::map<std::string, CommandFactory> factories;  // every known command tag; null: not available
  std::set<std::string> containers;
};

TagTable& tagTable() {
  static TagTable* tableS = new TagTable;
  return *tableS;
}

std::atomic<bool> deactivateDebugCommandsS{false};

// What the table holds for a tag.
struct Lookup {
  bool known = false;
  TagKind kind = TagKind::command;
  CommandFactory factory = nullptr;
};

Lookup lookUp(const std::string& tagA) {
  TagTable& table = tagTable();
  std::lock_guard<std::mutex> hold(table.guard);
  if (auto found = table.factories.find(tagA); found != table.factories.end()) {
    return {true, TagKind::command, found->second};
  }
  if (table.containers.count(tagA) != 0) return {true, TagKind::container, nullptr};
  return {};
}

}  // namespace

namespace detail {
void deactivateDebugCommands() { deactivateDebugCommandsS = true; }
bool debugCommandsDeactivated() { return deactivateDebugCommandsS; }
}  // namespace detail

bool CommandParser::debugCommandsDeactivated() { return deactivateDebugCommandsS; }

void enterTagTable(std::span<const TagEntry> entriesA) {
  TagTable& table = tagTable();
  std::lock_guard<std::mutex> hold(table.guard);
  for (const TagEntry& entry : entriesA) {
    table.factories.erase(entry.tag);
    table.containers.erase(entry.tag);
    if (entry.kind == TagKind::container) {
      table.containers.insert(entry.tag);
    } else {
      table.factories[entry.tag] = entry.factory;
    }
  }
}

void registerCommandFactory(const std::string& tagA, CommandFactory factoryA) {
  TagTable& table = tagTable();
  std::lock_guard<std::mutex> hold(table.guard);
  auto found = table.factories.find(tagA);
  if (found == table.factories.end()) throw std::invalid_argument("not a command tag: " + tagA);
  found->second = factoryA;
}

std::vector<std::string> knownCommandTags() {
  TagTable& table = tagTable();
  std::lock_guard<std::mutex> hold(table.guard);
  std::vector<std::string> tags;
  for (const auto& entry : table.factories) tags.push_back(entry.first);
  for (const std::string& tag : table.containers) tags.push_back(tag);
  std::sort(tags.begin(), tags.end());
  return tags;
}

bool commandAvailable(const std::string& tagA) { return lookUp(tagA).factory != nullptr; }

Command* CommandParser::createCommand(const char* tagA, CommandData* dataA) {
  if (tagA == nullptr) {
    kqntc::error << "tag name is null!" << kqntc::notify;
    throwError("tag name is null!", revisionC);
  }
  const std::string tag = tagA;
  if (tag == "breakPoint" && deactivateDebugCommandsS) {
    kqntc::warning << "command 'breakPoint' is deactivated" << kqntc::notify;
    return new CommandTree(dataA);
  }
  if (tag == "deactivateDebugCommands") {
    deactivateDebugCommandsS = true;
    return new CommandTree(dataA);
  }
  const Lookup entry = lookUp(tag);
  if (entry.factory != nullptr) return entry.factory(dataA);
  if (entry.known && entry.kind == TagKind::command) return new UnavailableCommand(dataA, tag);
  if (!entry.known && kqutl::CorvanaInformation::debugLevelS > 4) {
    kqntc::warning << "Unknown XML Tag : " << tag << kqntc::notify;
  }
  return new CommandTree(dataA);
}

}  // namespace kqcmd
