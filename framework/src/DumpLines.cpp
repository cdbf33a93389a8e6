#include "DumpLines.h"

#include <cstring>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

void appendStart(std::string& outA, const char* nameA, const std::string& valueA, std::size_t widthA) {
  outA += "      ";
  outA += nameA;
  std::size_t length = std::strlen(nameA);
  if (length < widthA) outA.append(widthA - length, ' ');
  outA += "= \"";
  outA += valueA;
  outA += '"';
}
}  // namespace

namespace wtidy::detail {

void appendAttribute(std::string& outA, const char* nameA, const std::string& valueA, std::size_t widthA) {
  appendStart(outA, nameA, valueA, widthA);
  outA += '\n';
}

void appendLastAttribute(std::string& outA, const char* nameA, const std::string& valueA, std::size_t widthA,
                         const char* closerA) {
  appendStart(outA, nameA, valueA, widthA);
  outA += closerA;
}

}  // namespace wtidy::detail
