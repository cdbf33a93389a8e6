// The framework's model of an INI text: an ordered list of entries (block,
// key, value, the comment lines above the key) plus the comment lines above
// each block header. Reads INI text with a longest-match scanner, gives
// typed access to values and lists of values, and writes the model back as
// INI text, optionally under a framed banner. A block-name prefix lets a
// caller address blocks of the form prefix/name.
// Not safe for concurrent use: even the const members move the cursor or
// change the prefix.
#pragma once

#include "core/KQtypes.h"

#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kqutl {

class IniScanner;

class IniKey {
public:
  IniKey() = default;
  IniKey(const std::string& blockA, const std::string& keyA) : blockM(blockA), keyM(keyA) {}
  bool operator==(const IniKey& otherA) const { return blockM == otherA.blockM && keyM == otherA.keyM; }

  std::string blockM;  // the full block name, prefix included
  std::string keyM;
};

class IniComment {
public:
  std::vector<std::string> linesM;  // each without its leading "#"
};

class IniValue {
public:
  std::string textM;           // the text after "=" up to the first "#"
  IniComment commentM;         // the comment lines above the key
  std::string inlineCommentM;  // from the first "#" on, "#" included
};

class IniListClass {
public:
  IniKey keyM;
  IniValue valueM;
};

class IniFile {
public:
  IniFile();
  // Reads nameA at once; throws kqxcp::Exception when it cannot be opened.
  explicit IniFile(const char* nameA);
  IniFile(const IniFile& otherA);
  IniFile& operator=(const IniFile& otherA);
  ~IniFile();

  std::string& fileName() { return fileNameM; }
  void setFileName(const char* nameA);
  void setHead(const bool& onA) { headM = onA; }

  // Adds or updates entries; the model is not cleared first. Throws
  // kqxcp::Exception when the input cannot be read.
  std::istream& read(std::istream& inA);
  // The first line the last read could not take (reported on the error
  // channel and skipped); 0 when every line read.
  unsigned firstUnreadableLine() const;
  // The file is read in text mode (CR LF line ends read as LF). nameA null:
  // the model's file name.
  void read(const char* nameA = nullptr);
  // Throws kqxcp::Exception, writing nothing, when the model holds text
  // that would read back differently (see checkWritable).
  std::ostream& write(std::ostream& outA) const;
  // The file is written in text mode (CR LF line ends).
  void write(const char* nameA = nullptr) const;

  void pushPrefix(const std::string& pA) const;
  void popPrefix() const;
  void popAllPrefix() const;
  const std::string& prefix() const { return prefixM; }

  bool addBlock(const std::string& blockA);
  bool addKey(const std::string& blockA, const std::string& keyA);
  bool deleteKey(const std::string& blockA, const std::string& keyA);
  bool deleteBlock(const std::string& blockA);
  bool appBlockComment(const std::string& blockA, const std::string& lineA, bool clearA);
  bool appKeyComment(const std::string& blockA, const std::string& keyA, const std::string& lineA, bool clearA);
  const IniComment& getBlockComment(const std::string& blockA) const;
  const IniComment& getKeyComment(const std::string& blockA, const std::string& keyA) const;

  // Getters return false and leave the output unchanged when the entry does
  // not exist; they never throw.
  bool getStdString(const std::string& blockA, const std::string& keyA, std::string& valueA) const;
  bool getValueString(const std::string& blockA, const std::string& keyA, std::string& valueA) const;
  // Iterate over all entries (firstA restarts at the first one).
  bool getStdString(std::string& blockA, std::string& keyA, std::string& valueA, bool firstA) const;
  // Iterate over the entries of one block.
  bool getStdStringBlock(const std::string& blockA, std::string& keyA, std::string& valueA, bool firstA) const;
  bool getKQbool(const std::string& blockA, const std::string& keyA, bool& valueA) const;
  bool getKQint32(const std::string& blockA, const std::string& keyA, KQint32& valueA) const;
  bool getKQuint32(const std::string& blockA, const std::string& keyA, KQuint32& valueA) const;
  bool getKQint64(const std::string& blockA, const std::string& keyA, KQint64& valueA) const;
  bool getKQdouble(const std::string& blockA, const std::string& keyA, double& valueA) const;
  bool getKQint32(const std::string& blockA, const std::string& keyA, std::vector<KQint32>& valueA) const;
  bool getKQuint32(const std::string& blockA, const std::string& keyA, std::vector<KQuint32>& valueA) const;
  bool getKQint64(const std::string& blockA, const std::string& keyA, std::vector<KQint64>& valueA) const;
  bool getKQdouble(const std::string& blockA, const std::string& keyA, std::vector<double>& valueA) const;
  // Older names of getKQint32 and getKQdouble, kept for their callers.
  bool getZNint32(const std::string& blockA, const std::string& keyA, KQint32& valueA) const {
    return getKQint32(blockA, keyA, valueA);
  }
  bool getZNdouble(const std::string& blockA, const std::string& keyA, double& valueA) const {
    return getKQdouble(blockA, keyA, valueA);
  }

  // Setters: a missing entry is added when createA, else they return false.
  bool setStdString(const std::string& blockA, const std::string& keyA, const std::string& valueA, bool createA);
  bool setValueString(const std::string& blockA, const std::string& keyA, const std::string& valueA, bool createA);
  bool setKQbool(const std::string& blockA, const std::string& keyA, const bool& valueA, bool createA);
  bool setKQint32(const std::string& blockA, const std::string& keyA, const KQint32& valueA, bool createA);
  bool setKQuint32(const std::string& blockA, const std::string& keyA, const KQuint32& valueA, bool createA);
  bool setKQint64(const std::string& blockA, const std::string& keyA, const KQint64& valueA, bool createA);
  bool setKQdouble(const std::string& blockA, const std::string& keyA, const double& valueA, bool createA);
  bool setKQint32(const std::string& blockA, const std::string& keyA, const std::vector<KQint32>& valueA,
                  bool createA);
  bool setKQuint32(const std::string& blockA, const std::string& keyA, const std::vector<KQuint32>& valueA,
                   bool createA);
  bool setKQint64(const std::string& blockA, const std::string& keyA, const std::vector<KQint64>& valueA,
                  bool createA);
  bool setKQdouble(const std::string& blockA, const std::string& keyA, const std::vector<double>& valueA,
                   bool createA);

private:
  using Entries = std::list<IniListClass>;

  std::string fullBlock(const std::string& blockA) const { return prefixM + blockA; }
  IniValue* checkKey(const std::string& blockA, const std::string& keyA, bool createA);
  const IniValue* findValue(const std::string& blockA, const std::string& keyA) const;
  IniComment* checkBlock(const std::string& fullBlockA);
  const IniComment& getBlockCommentOf(const std::string& fullBlockA) const;
  Entries::iterator findInListIniKey(const IniKey& keyA);
  Entries::iterator findInListIniKey(const std::string& fullBlockA, bool behindLastA);
  unsigned erase(const IniKey& keyA);
  void setValueText(IniValue& valueA, const std::string& textA);
  template <class T>
  bool getList(const std::string& blockA, const std::string& keyA, std::vector<T>& valueA) const;
  template <class T>
  bool setList(const std::string& blockA, const std::string& keyA, const std::vector<T>& valueA, bool createA);
  void writeBanner(std::ostream& outA) const;
  // Throws kqxcp::Exception for entries whose text would not read back.
  void checkWritable() const;
  static std::string valueLine(const IniValue& valueA);

  IniComment emptyCommentM;
  Entries entriesM;
  std::map<std::string, IniComment> blockCommentsM;
  char listSeparatorM = ',';
  std::unique_ptr<IniScanner> scannerM;
  mutable Entries::const_iterator cursorM;
  std::string fileNameM = "Wexmoor.ini";
  mutable std::string prefixM;
  bool headM = true;
};

}  // namespace kqutl
