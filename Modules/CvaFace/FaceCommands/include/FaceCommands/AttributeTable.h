// A processing command's attributes as one table: per attribute its name, the
// member it sets (whose type gives the conversion), whether a script must give
// it, and the value the command keeps when the script does not. The command's
// parser, its "unspecified" lines and the command tests read the same rows.
//
// A command keeps its rows in its .cpp:
//   std::span<const Attribute<CheckFfnEyeDistance>> CheckFfnEyeDistance::attributes() {
//     static constexpr Attribute<CheckFfnEyeDistance> rowsC[] = {
//         {"imageId", &CheckFfnEyeDistance::imageIdM, requiredC}, ...};
//     return rowsC;
//   }
// and derives from TableCommand<Itself, Base>, which reads and checks them.
#pragma once

#include "Command/CmdUtilities.h"
#include "FaceCommands/ProcessingCommand.h"

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kqcmd {

// How a value text becomes the member's value; follows the variant's order.
// A path is a text resolved by the registry's path rules. A name not taken
// is one the command refuses although its base table has it.
enum class AttributeKind { text, flag, integer, real, wide, relative, byte, path, custom, notTaken };

struct NotTaken {};
inline constexpr NotTaken notTakenC{};

template <class C>
struct PathMember {
  std::string C::*member;
};
template <class C>
constexpr PathMember<C> asPath(std::string C::*memberA) {
  return {memberA};
}

// Whether a script must give an attribute, and the line init reports when a
// required text attribute is missing or empty.
struct AttributeNeed {
  bool required = false;
  // Null: "\t" + name + " unspecified.\n".
  const char* missingLine = nullptr;
};
inline constexpr AttributeNeed optionalC{};
inline constexpr AttributeNeed requiredC{true};
// A required attribute whose missing line is not the usual one (kept as
// callers and their logs already know it).
constexpr AttributeNeed requiredAs(const char* lineA) { return {true, lineA}; }

template <class C>
struct Attribute {
  // A command's own reading of a value: anything the plain kinds do not.
  using Custom = void (C::*)(const char*);
  using Member = std::variant<std::string C::*, bool C::*, int C::*, float C::*, double C::*, RelativeValue C::*,
                              std::uint8_t C::*, PathMember<C>, Custom, NotTaken>;
  // Called after the row's value is stored (a command that notes that one of
  // several attributes was given).
  using After = void (C::*)();

  const char* name;
  Member member;
  AttributeNeed need = optionalC;
  // The value the command keeps when the script does not give one, as a
  // script would write it; null where no script text gives it (a sentinel).
  const char* defaultText = "";
  After after = nullptr;

  constexpr AttributeKind kind() const { return AttributeKind(member.index()); }
};

// The processing command C (derived from this) reads its attributes from
// C::attributes(); checkAttributes reports the required ones left out, in
// table order. A command with further checks overrides checkAttributes and
// calls TableCommand::checkAttributes first (or checkRequired per row where
// its own lines come between). A command that declares
// `static constexpr bool unknownNamesIgnoredC = true;` takes names outside
// its table without a report (kept as its scripts expect).
// A Base with a table of its own extends it: names outside C's rows go to
// Base's, and Base's checks come before C's; a notTakenC row withholds one of
// Base's names.
// Values convert through the command's toBool, toInt, toDouble, toPath ...,
// which a command (or its Base) overrides to read its values literally.
template <class C, class Base = ProcessingCommand>
class TableCommand : public Base {
  static constexpr bool extendsC = requires { Base::attributes(); };

public:
  using Base::Base;

  std::vector<std::string> attributeNames() const override {
    std::vector<std::string> names;
    for (const Attribute<C>& row : C::attributes())
      if (row.kind() != AttributeKind::notTaken) names.emplace_back(row.name);
    if constexpr (extendsC)
      for (std::string& name : Base::attributeNames())
        if (!withheld(name)) names.push_back(std::move(name));
    return names;
  }

  bool ignoresUnknownAttributes() const override {
    if constexpr (extendsC) return Base::ignoresUnknownAttributes();
    if constexpr (requires { C::unknownNamesIgnoredC; }) return C::unknownNamesIgnoredC;
    return Base::ignoresUnknownAttributes();
  }

  std::vector<std::string> nonDefaultAttributes() const override {
    const C& self = static_cast<const C&>(*this);
    std::vector<std::string> names;
    for (const Attribute<C>& row : C::attributes()) {
      if (row.defaultText == nullptr || row.kind() >= AttributeKind::custom || row.kind() == AttributeKind::path)
        continue;
      C given(nullptr);
      static_cast<TableCommand&>(given).store(row.member, row.defaultText);
      if (!sameValue(self, given, row.member)) names.emplace_back(row.name);
    }
    if constexpr (extendsC)
      for (std::string& name : Base::nonDefaultAttributes()) names.push_back(std::move(name));
    return names;
  }

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override {
    for (const Attribute<C>& row : C::attributes()) {
      if (nameA != row.name) continue;
      if (row.kind() == AttributeKind::notTaken) return false;
      store(row.member, valueA);
      if (row.after != nullptr) (static_cast<C&>(*this).*row.after)();
      return true;
    }
    if constexpr (extendsC) return Base::readAttribute(nameA, valueA);
    return ignoresUnknownAttributes();
  }

  void checkAttributes() override {
    if constexpr (extendsC) Base::checkAttributes();
    for (const Attribute<C>& row : C::attributes()) checkRequired(row);
  }

  // The missing line of the row named nameA where it is required and left
  // empty: for a command whose further checks come between the rows' lines
  // (it then calls this for each required row instead of checkAttributes).
  void checkRequired(const char* nameA) {
    for (const Attribute<C>& row : C::attributes())
      if (std::string(nameA) == row.name) checkRequired(row);
  }

private:
  void checkRequired(const Attribute<C>& rowA) {
    if (!rowA.need.required) return;
    const C& self = static_cast<const C&>(*this);
    const std::string* text = nullptr;
    if (const auto* member = std::get_if<std::string C::*>(&rowA.member)) text = &(self.**member);
    if (const auto* path = std::get_if<PathMember<C>>(&rowA.member)) text = &(self.*(path->member));
    if (text == nullptr || !text->empty()) return;
    if (rowA.need.missingLine != nullptr)
      this->errorM += rowA.need.missingLine;
    else
      this->errorM += std::string("\t") + rowA.name + " unspecified.\n";
  }

  static bool withheld(const std::string& nameA) {
    for (const Attribute<C>& row : C::attributes())
      if (row.kind() == AttributeKind::notTaken && nameA == row.name) return true;
    return false;
  }

  static bool sameValue(const C& aA, const C& bA, const typename Attribute<C>::Member& memberA) {
    return std::visit(
        [&](auto memberB) {
          using M = decltype(memberB);
          if constexpr (std::is_same_v<M, typename Attribute<C>::Custom> || std::is_same_v<M, PathMember<C>> ||
                        std::is_same_v<M, NotTaken>)
            return true;
          else if constexpr (std::is_same_v<M, RelativeValue C::*>)
            return (aA.*memberB).rawValue() == (bA.*memberB).rawValue() &&
                   (aA.*memberB).isPercent() == (bA.*memberB).isPercent();
          else
            return aA.*memberB == bA.*memberB;
        },
        memberA);
  }

  void store(const typename Attribute<C>::Member& memberA, const char* valueA) {
    C& self = static_cast<C&>(*this);
    std::visit(
        [&](auto memberB) {
          using M = decltype(memberB);
          if constexpr (std::is_same_v<M, std::string C::*>)
            self.*memberB = valueA;
          else if constexpr (std::is_same_v<M, bool C::*>)
            self.*memberB = this->toBool(valueA);
          else if constexpr (std::is_same_v<M, int C::*>)
            self.*memberB = this->toInt(valueA);
          else if constexpr (std::is_same_v<M, float C::*>)
            self.*memberB = this->toFloat(valueA);
          else if constexpr (std::is_same_v<M, double C::*>)
            self.*memberB = this->toDouble(valueA);
          else if constexpr (std::is_same_v<M, RelativeValue C::*>)
            self.*memberB = this->toRelative(valueA);
          else if constexpr (std::is_same_v<M, std::uint8_t C::*>)
            self.*memberB = std::uint8_t(this->toInt(valueA));
          else if constexpr (std::is_same_v<M, PathMember<C>>)
            self.*(memberB.member) = this->toPath(valueA);
          else if constexpr (std::is_same_v<M, typename Attribute<C>::Custom>)
            (self.*memberB)(valueA);
        },
        memberA);
  }
};

}  // namespace kqcmd
