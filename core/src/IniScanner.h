// The INI text scanner: at each position the longest match among eight
// rules wins, the lower-numbered rule between equally long ones. Rules 1
// to 4 match only at the start of a line.
//   1 "#*" ... LF             banner line, skipped
//   2 "#" ... LF              comment, queued for the next block or key
//   3 "[" name "]" blanks CR? LF   block header
//   4 name, followed by "="   key
//   5 "=" value [ "#" ... LF { blanks "#" ... LF } ]   value
//   6 blank, CR, VT or FF     skipped
//   7 LF                      next line
//   8 anything else           lex error on the error channel, rest of line dropped
// The current block, key and queued comments carry over to the next read of
// the same model; the line counter starts at 1 for every read.
#pragma once

#include <string>
#include <vector>

namespace kqutl {

class IniFile;

class IniScanner {
public:
  void scan(const std::string& textA, IniFile& modelA);
  // The first line the last scan could not read; 0 when it read every line.
  unsigned firstErrorLine() const { return firstErrorLineM; }

  // Whether what the writer makes of a block name, key name, value line
  // (the text behind "=", inline comment included) or comment line (the
  // text behind "#") reads back as that, whole.
  bool readsAsHeader(const std::string& blockA) const;
  bool readsAsKey(const std::string& keyA) const;
  bool readsAsValue(const std::string& valueLineA) const;
  bool readsAsComment(const std::string& lineA) const;

private:
  using Match = std::size_t (IniScanner::*)(const std::string&, std::size_t) const;

  std::size_t banner(const std::string& textA, std::size_t posA) const;
  std::size_t comment(const std::string& textA, std::size_t posA) const;
  std::size_t header(const std::string& textA, std::size_t posA) const;
  std::size_t key(const std::string& textA, std::size_t posA) const;
  std::size_t value(const std::string& textA, std::size_t posA) const;
  std::size_t blank(const std::string& textA, std::size_t posA) const;
  std::size_t lineFeed(const std::string& textA, std::size_t posA) const;

  void act(int ruleA, const std::string& matchA, IniFile& modelA);
  void takeComments(IniFile& modelA, const std::string& blockA, const std::string* keyA);
  std::size_t reportError(const std::string& textA, std::size_t posA);

  std::string blockM;
  std::string keyM;
  std::vector<std::string> pendingM;
  unsigned lineM = 1;
  unsigned firstErrorLineM = 0;
};

}  // namespace kqutl
