#include "IniScanner.h"

#include "core/IniFile.h"
#include "core/Notification.h"

#include <algorithm>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

bool isLetter(char cA) { return (cA >= 'A' && cA <= 'Z') || (cA >= 'a' && cA <= 'z') || cA == '_'; }
bool isNameChar(char cA) { return isLetter(cA) || (cA >= '0' && cA <= '9') || cA == '-' || cA == '.'; }
bool isBlockChar(char cA) { return isNameChar(cA) || cA == '/' || cA == ':'; }
bool isBlank(char cA) { return cA == ' ' || cA == '\t'; }
bool atLineStart(const std::string& textA, std::size_t posA) { return posA == 0 || textA[posA - 1] == '\n'; }

// Length up to and including the next LF at or behind posA, 0 without one.
std::size_t toLineEnd(const std::string& textA, std::size_t fromA, std::size_t startA) {
  const auto lf = textA.find('\n', fromA);
  return lf == std::string::npos ? 0 : lf + 1 - startA;
}

}  // namespace

namespace kqutl {

std::size_t IniScanner::banner(const std::string& textA, std::size_t posA) const {
  if (!atLineStart(textA, posA) || textA.compare(posA, 2, "#*") != 0) return 0;
  return toLineEnd(textA, posA, posA);
}

std::size_t IniScanner::comment(const std::string& textA, std::size_t posA) const {
  if (!atLineStart(textA, posA) || textA[posA] != '#') return 0;
  return toLineEnd(textA, posA, posA);
}

std::size_t IniScanner::header(const std::string& textA, std::size_t posA) const {
  std::size_t p = posA;
  if (!atLineStart(textA, posA) || textA[p] != '[' || p + 1 >= textA.size() || !isLetter(textA[p + 1])) return 0;
  for (p += 2; p < textA.size() && isBlockChar(textA[p]); ++p) {
  }
  if (p >= textA.size() || textA[p++] != ']') return 0;
  while (p < textA.size() && isBlank(textA[p])) ++p;
  if (p < textA.size() && textA[p] == '\r') ++p;
  return p < textA.size() && textA[p] == '\n' ? p + 1 - posA : 0;
}

std::size_t IniScanner::key(const std::string& textA, std::size_t posA) const {
  if (!atLineStart(textA, posA) || !isLetter(textA[posA])) return 0;
  std::size_t p = posA + 1;
  while (p < textA.size() && isNameChar(textA[p])) ++p;
  return p < textA.size() && textA[p] == '=' ? p - posA : 0;
}

std::size_t IniScanner::value(const std::string& textA, std::size_t posA) const {
  if (textA[posA] != '=') return 0;
  const auto stop = textA.find_first_of("#\n\r\v\f", posA + 1);
  if (stop == std::string::npos) return textA.size() - posA;
  if (textA[stop] != '#') return stop - posA;
  const std::size_t withComment = toLineEnd(textA, stop, posA);
  if (withComment == 0) return stop - posA;
  // Comment lines right below an inline comment belong to it.
  std::size_t end = posA + withComment;
  for (;;) {
    std::size_t p = end;
    while (p < textA.size() && isBlank(textA[p])) ++p;
    const std::size_t line = p < textA.size() && textA[p] == '#' ? toLineEnd(textA, p, end) : 0;
    if (line == 0) break;
    end += line;
  }
  return end - posA;
}

std::size_t IniScanner::blank(const std::string& textA, std::size_t posA) const {
  const char c = textA[posA];
  return isBlank(c) || c == '\r' || c == '\v' || c == '\f' ? 1 : 0;
}

std::size_t IniScanner::lineFeed(const std::string& textA, std::size_t posA) const {
  return textA[posA] == '\n' ? 1 : 0;
}

bool IniScanner::readsAsHeader(const std::string& blockA) const {
  const std::string line = "[" + blockA + "]\n";
  return header(line, 0) == line.size();
}

bool IniScanner::readsAsKey(const std::string& keyA) const {
  return !keyA.empty() && key(keyA + "=", 0) == keyA.size();
}

// A value without inline comment ends before the line feed, one with it
// takes the line feed in.
bool IniScanner::readsAsValue(const std::string& valueLineA) const {
  const std::string line = "=" + valueLineA + "\n";
  const std::size_t length = value(line, 0);
  return length == line.size() || (length + 1 == line.size() && valueLineA.find('#') == std::string::npos);
}

bool IniScanner::readsAsComment(const std::string& lineA) const {
  const std::string line = "#" + lineA + "\n";
  return comment(line, 0) == line.size() && banner(line, 0) == 0;
}

void IniScanner::scan(const std::string& textA, IniFile& modelA) {
  static constexpr Match rulesC[] = {&IniScanner::banner, &IniScanner::comment, &IniScanner::header,
                                     &IniScanner::key,    &IniScanner::value,   &IniScanner::blank,
                                     &IniScanner::lineFeed};
  lineM = 1;
  firstErrorLineM = 0;
  std::size_t pos = 0;
  while (pos < textA.size()) {
    int best = 0;
    std::size_t bestLength = 0;
    for (int rule = 0; rule < 7; ++rule) {
      const std::size_t length = (this->*rulesC[rule])(textA, pos);
      if (length > bestLength) {
        best = rule + 1;
        bestLength = length;
      }
    }
    if (best == 0) {
      pos = reportError(textA, pos);
      continue;
    }
    act(best, textA.substr(pos, bestLength), modelA);
    pos += bestLength;
  }
}

void IniScanner::act(int ruleA, const std::string& matchA, IniFile& modelA) {
  switch (ruleA) {
    case 1: ++lineM; break;
    case 2:
      pendingM.push_back(matchA.substr(1, matchA.size() - 2));
      ++lineM;
      break;
    case 3:
      blockM = matchA.substr(1, matchA.rfind(']') - 1);
      keyM.clear();  // a value line without key right below a header belongs to no key of the block above
      modelA.addBlock(blockM);
      takeComments(modelA, blockM, nullptr);
      ++lineM;
      break;
    case 4:
      keyM = matchA;
      modelA.addKey(blockM, keyM);
      takeComments(modelA, blockM, &keyM);
      break;
    case 5:
      modelA.setStdString(blockM, keyM, matchA.substr(1), true);
      lineM += unsigned(std::count(matchA.begin(), matchA.end(), '\n'));
      break;
    case 7: ++lineM; break;
    default: break;
  }
}

// Queued comments: the first replaces the comment of the block or key, the
// others are appended.
void IniScanner::takeComments(IniFile& modelA, const std::string& blockA, const std::string* keyA) {
  for (std::size_t i = 0; i < pendingM.size(); ++i) {
    if (keyA != nullptr) {
      modelA.appKeyComment(blockA, *keyA, pendingM[i], i == 0);
    } else {
      modelA.appBlockComment(blockA, pendingM[i], i == 0);
    }
  }
  pendingM.clear();
}

std::size_t IniScanner::reportError(const std::string& textA, std::size_t posA) {
  if (firstErrorLineM == 0) firstErrorLineM = lineM;
  const auto lf = textA.find('\n', posA);
  const std::size_t end = lf == std::string::npos ? textA.size() : lf;
  kqntc::error << "lex error in line " << lineM << ": " << '\n'
               << "    invalid text: '" << textA.substr(posA, end - posA) << "'" << kqntc::notify;
  ++lineM;
  return lf == std::string::npos ? end : end + 1;
}

}  // namespace kqutl
