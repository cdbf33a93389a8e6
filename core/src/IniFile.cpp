#include "core/IniFile.h"

#include "IniScanner.h"
#include "TextMode.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Throw.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <sstream>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr std::size_t bannerWidthC = 77;

// The identification block of the banner: thirteen lines of at most 73 characters.
constexpr const char* bannerTextC[] = {
    "",
    "Corvana biometric framework",
    "Configuration file",
    "",
    "Written by kqutl::IniFile.",
    "Lines that begin with \"#*\" belong to this banner: they are",
    "skipped when the file is read and rewritten when it is saved.",
    "Comment lines above a block or a key begin with \"#\" and are kept.",
    "",
    "Syntax: [block] on a line of its own, then key=value lines;",
    "a key begins in the first column and is followed directly by \"=\".",
    "Lists separate their values with \",\".",
    "",
};

std::string bannerLine(const std::string& textA) {
  std::string line = "#* " + textA;
  line.resize(bannerWidthC - 1, ' ');
  return line + "#";
}

[[noreturn]] void throwCannotOpen(const char* nameA, std::source_location whereA = std::source_location::current()) {
  kqxcp::throwError(std::string("cannot open file: '") + nameA + "' !", nullptr, {}, whereA);
}

[[noreturn]] void throwWriteFailed(const std::string& nameA, const std::string& stepA, int errnoA,
                                   const std::source_location& whereA) {
  kqxcp::throwIOError("cannot write file: '" + nameA + "': " + stepA + " failed: " + std::strerror(errnoA), nullptr, {},
                      whereA);
}

// Writes bytesA to a new file beside nameA, flushes it to the disk and renames
// it over nameA, so that a failed write (a full disk, say) leaves the old file
// whole. Every write, the flush and the close are checked; on failure the new
// file is removed and the error raised. A name that is not a regular file (a
// device, a folder) is refused rather than replaced; a link is followed.
void replaceFileContent(const std::string& nameA, const std::string& bytesA,
                        std::source_location whereA = std::source_location::current()) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::weakly_canonical(nameA, error);
  if (error || target.empty()) target = nameA;
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode))
    throwWriteFailed(nameA, "replacing what is not a regular file", EINVAL, whereA);
  const std::string temp = target.string() + ".tmp-" + std::to_string(::getpid());
  ::unlink(temp.c_str());  // one left by a process that ended early; never written through
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throwCannotOpen(nameA.c_str(), whereA);
  const auto fail = [&](const char* stepA, int errnoA, bool closeA) {
    if (closeA) ::close(fd);
    ::unlink(temp.c_str());
    throwWriteFailed(nameA, stepA, errnoA, whereA);
  };
  // The new file keeps the old one's mode; failing that, it has the default one.
  if (exists) std::ignore = ::fchmod(fd, existing.st_mode & 07777);
  for (std::size_t done = 0; done < bytesA.size();) {
    const ssize_t n = ::write(fd, bytesA.data() + done, bytesA.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write", n < 0 ? errno : ENOSPC, true);
    done += std::size_t(n);
  }
  if (::fsync(fd) != 0) fail("flush", errno, true);
  if (::close(fd) != 0) fail("close", errno, false);
  if (::rename(temp.c_str(), target.c_str()) != 0) fail("rename", errno, false);
  // The new file is in place whatever the folder's flush gives; it only makes the rename last.
  const int folder = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    std::ignore = ::fsync(folder);
    ::close(folder);
  }
}

std::string rightTrimmed(std::string textA) {
  textA.erase(textA.find_last_not_of(" \t\n\v\f\r") + 1);
  return textA;
}

template <class T>
std::string numberText(const T& valueA) {
  std::ostringstream out;
  out << valueA;
  return out.str();
}

}  // namespace

namespace kqutl {

IniFile::IniFile() : cursorM(entriesM.begin()) {}

IniFile::IniFile(const char* nameA) : cursorM(entriesM.begin()), fileNameM(nameA != nullptr ? nameA : "Wexmoor.ini") {
  read(nameA);
}

IniFile::IniFile(const IniFile& otherA)
    : entriesM(otherA.entriesM),
      blockCommentsM(otherA.blockCommentsM),
      listSeparatorM(otherA.listSeparatorM),
      cursorM(entriesM.begin()),
      fileNameM(otherA.fileNameM),
      prefixM(otherA.prefixM),
      headM(otherA.headM) {}

IniFile& IniFile::operator=(const IniFile& otherA) {
  if (this == &otherA) return *this;
  entriesM = otherA.entriesM;
  blockCommentsM = otherA.blockCommentsM;
  listSeparatorM = otherA.listSeparatorM;
  scannerM.reset();
  cursorM = entriesM.begin();
  fileNameM = otherA.fileNameM;
  prefixM = otherA.prefixM;
  headM = otherA.headM;
  return *this;
}

IniFile::~IniFile() = default;

void IniFile::setFileName(const char* nameA) {
  fileNameM = nameA != nullptr ? nameA : "";
  read(nameA);
}

// A failing input or exhausted memory ends the read with an exception; the
// library runs inside host processes that must not be ended from here.
std::istream& IniFile::read(std::istream& inA) {
  try {
    std::string text((std::istreambuf_iterator<char>(inA)), std::istreambuf_iterator<char>());
    if (inA.bad()) {
      kqxcp::throwIOError("cannot read INI text: the input stream failed", nullptr);
    }
    if (!scannerM) scannerM = std::make_unique<IniScanner>();
    scannerM->scan(text, *this);
  } catch (const std::bad_alloc&) {
    kqxcp::throwError("cannot read INI text: out of memory", nullptr);
  } catch (const std::exception&) {
    kqxcp::throwIOError("cannot read INI text: the input stream failed", nullptr);
  }
  return inA;
}

unsigned IniFile::firstUnreadableLine() const { return scannerM ? scannerM->firstErrorLine() : 0; }

void IniFile::read(const char* nameA) {
  const std::string name = nameA != nullptr ? nameA : fileNameM;
  std::ifstream file(name, std::ios::binary);
  if (!file) throwCannotOpen(name.c_str());
  std::ostringstream content;
  content << file.rdbuf();
  std::istringstream text(kqutl::fromCrLf(content.str()));
  read(text);
}

// Keys of the block "" have no header a reader accepts: they go ahead of
// every header. Text the reader would read differently (a name outside its
// grammar, a line break in a value or comment, a comment that reads as a
// banner line) is refused before anything is written. Comment lines right
// below an inline comment would read as part of it: an empty line keeps them apart.
std::ostream& IniFile::write(std::ostream& outA) const {
  checkWritable();
  if (headM) writeBanner(outA);
  const std::string* previous = nullptr;
  bool inlineCommentAbove = false;
  const auto writeEntry = [&](const IniListClass& entryA) {
    const std::string& block = entryA.keyM.blockM;
    if (previous == nullptr || *previous != block) {
      if (previous != nullptr) outA << '\n';
      for (const std::string& line : getBlockCommentOf(block).linesM) outA << '#' << line << '\n';
      if (!block.empty()) outA << '[' << block << "]\n";
      previous = &block;
      inlineCommentAbove = false;
    }
    if (inlineCommentAbove && !entryA.valueM.commentM.linesM.empty()) outA << '\n';
    for (const std::string& line : entryA.valueM.commentM.linesM) outA << '#' << line << '\n';
    outA << entryA.keyM.keyM << '=' << valueLine(entryA.valueM) << '\n';
    inlineCommentAbove = !entryA.valueM.inlineCommentM.empty();
  };
  for (const IniListClass& entry : entriesM) {
    if (entry.keyM.blockM.empty()) writeEntry(entry);
  }
  for (const IniListClass& entry : entriesM) {
    if (!entry.keyM.blockM.empty()) writeEntry(entry);
  }
  return outA;
}

// The value text as it is: the reader keeps trailing blanks and tabs, and
// refuses nothing else the check lets through. An inline comment as read ends
// with its line feed, which the line end writes.
std::string IniFile::valueLine(const IniValue& valueA) { return valueA.textM + rightTrimmed(valueA.inlineCommentM); }

void IniFile::checkWritable() const {
  const IniScanner reader;
  const auto refuse = [](const std::string& whatA, const IniKey& whereA) {
    kqxcp::throwError("cannot write INI text: " + whatA + " (block '" + whereA.blockM + "', key '" + whereA.keyM + "')",
                      nullptr);
  };
  const auto checkComment = [&](const IniComment& commentA, const IniKey& whereA) {
    for (const std::string& line : commentA.linesM) {
      if (!reader.readsAsComment(line)) refuse("the comment line '" + line + "' would not read back", whereA);
    }
  };
  std::set<std::string> blocksSeen;
  for (const IniListClass& entry : entriesM) {
    const IniKey& where = entry.keyM;
    const bool firstOfBlock = blocksSeen.insert(where.blockM).second;
    if (!where.blockM.empty() && !reader.readsAsHeader(where.blockM)) refuse("the block name is no header", where);
    // A value line without key reads back as the value of the key above it:
    // only the first entry of a block, without comment lines, may have none.
    const bool keyReadsBack = where.keyM.empty() ? firstOfBlock && entry.valueM.commentM.linesM.empty()
                                                 : reader.readsAsKey(where.keyM);
    if (!keyReadsBack) refuse("the key name is no key", where);
    if (!reader.readsAsValue(valueLine(entry.valueM))) {
      refuse("the value '" + valueLine(entry.valueM) + "' would not read back", where);
    }
    checkComment(entry.valueM.commentM, where);
    checkComment(getBlockCommentOf(where.blockM), IniKey(where.blockM, ""));
    // Without a header, comment lines of the block "" would read as its first key's.
    if (where.blockM.empty() && !getBlockCommentOf("").linesM.empty()) {
      refuse("the block without name has comment lines", where);
    }
  }
}

void IniFile::write(const char* nameA) const {
  const std::string name = nameA != nullptr ? nameA : fileNameM;
  std::ostringstream text;
  write(text);  // before any file is touched: a refused model leaves the file as it was
  replaceFileContent(name, kqutl::toCrLf(text.str()));
}

void IniFile::writeBanner(std::ostream& outA) const {
  const std::string frame = "#" + std::string(bannerWidthC - 2, '*') + "#";
  outA << frame << '\n';
  for (const char* line : bannerTextC) outA << bannerLine(line) << '\n';
  outA << frame << '\n';
  DateTime now;
  now.now();
  std::ostringstream stamp;
  stamp << now;
  outA << "#* " << stamp.str() << std::string(45, ' ') << "#\n" << frame << "\n\n\n";
}

void IniFile::pushPrefix(const std::string& pA) const { prefixM += pA + "/"; }

void IniFile::popPrefix() const {
  if (prefixM.empty()) return;
  const auto slash = prefixM.rfind('/', prefixM.size() - 2);
  prefixM.erase(slash == std::string::npos || prefixM.size() < 2 ? 0 : slash + 1);
}

void IniFile::popAllPrefix() const { prefixM.clear(); }

IniFile::Entries::iterator IniFile::findInListIniKey(const IniKey& keyA) {
  return std::find_if(entriesM.begin(), entriesM.end(), [&](const IniListClass& e) { return e.keyM == keyA; });
}

IniFile::Entries::iterator IniFile::findInListIniKey(const std::string& fullBlockA, bool behindLastA) {
  auto it = std::find_if(entriesM.begin(), entriesM.end(),
                         [&](const IniListClass& e) { return e.keyM.blockM == fullBlockA; });
  if (!behindLastA || it == entriesM.end()) return it;
  while (it != entriesM.end() && it->keyM.blockM == fullBlockA) ++it;
  return it;
}

const IniValue* IniFile::findValue(const std::string& blockA, const std::string& keyA) const {
  const IniKey wanted(fullBlock(blockA), keyA);
  for (const IniListClass& entry : entriesM) {
    if (entry.keyM == wanted) return &entry.valueM;
  }
  return nullptr;
}

IniValue* IniFile::checkKey(const std::string& blockA, const std::string& keyA, bool createA) {
  auto it = findInListIniKey(IniKey(fullBlock(blockA), keyA));
  if (it != entriesM.end()) return &it->valueM;
  if (!createA) return nullptr;
  addKey(blockA, keyA);
  return &findInListIniKey(IniKey(fullBlock(blockA), keyA))->valueM;
}

IniComment* IniFile::checkBlock(const std::string& fullBlockA) {
  auto it = blockCommentsM.find(fullBlockA);
  return it == blockCommentsM.end() ? nullptr : &it->second;
}

const IniComment& IniFile::getBlockCommentOf(const std::string& fullBlockA) const {
  auto it = blockCommentsM.find(fullBlockA);
  return it == blockCommentsM.end() ? emptyCommentM : it->second;
}

unsigned IniFile::erase(const IniKey& keyA) {
  unsigned removed = 0;
  for (auto it = entriesM.begin(); it != entriesM.end();) {
    if (it->keyM == keyA) {
      if (cursorM == it) ++cursorM;
      it = entriesM.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

bool IniFile::addBlock(const std::string& blockA) {
  return blockCommentsM.emplace(fullBlock(blockA), IniComment()).second;
}

bool IniFile::addKey(const std::string& blockA, const std::string& keyA) {
  const std::string block = fullBlock(blockA);
  if (findInListIniKey(IniKey(block, keyA)) != entriesM.end()) return false;
  IniListClass entry;
  entry.keyM = IniKey(block, keyA);
  entriesM.insert(findInListIniKey(block, true), entry);
  addBlock(blockA);
  return true;
}

bool IniFile::deleteKey(const std::string& blockA, const std::string& keyA) {
  return erase(IniKey(fullBlock(blockA), keyA)) > 0;
}

bool IniFile::deleteBlock(const std::string& blockA) {
  const std::string block = fullBlock(blockA);
  bool existed = blockCommentsM.erase(block) > 0;
  for (auto it = entriesM.begin(); it != entriesM.end();) {
    if (it->keyM.blockM == block) {
      if (cursorM == it) ++cursorM;
      it = entriesM.erase(it);
      existed = true;
    } else {
      ++it;
    }
  }
  return existed;
}

bool IniFile::appBlockComment(const std::string& blockA, const std::string& lineA, bool clearA) {
  IniComment* comment = checkBlock(fullBlock(blockA));
  if (comment == nullptr) return false;
  if (clearA) comment->linesM.clear();
  comment->linesM.push_back(lineA);
  return true;
}

bool IniFile::appKeyComment(const std::string& blockA, const std::string& keyA, const std::string& lineA,
                            bool clearA) {
  IniComment& comment = checkKey(blockA, keyA, true)->commentM;
  if (clearA) comment.linesM.clear();
  comment.linesM.push_back(lineA);
  return true;
}

const IniComment& IniFile::getBlockComment(const std::string& blockA) const {
  return getBlockCommentOf(fullBlock(blockA));
}

const IniComment& IniFile::getKeyComment(const std::string& blockA, const std::string& keyA) const {
  const IniValue* value = findValue(blockA, keyA);
  return value == nullptr ? emptyCommentM : value->commentM;
}

bool IniFile::getStdString(const std::string& blockA, const std::string& keyA, std::string& valueA) const {
  const IniValue* value = findValue(blockA, keyA);
  if (value == nullptr) return false;
  valueA = value->textM;
  return true;
}

bool IniFile::getValueString(const std::string& blockA, const std::string& keyA, std::string& valueA) const {
  return getStdString(blockA, keyA, valueA);
}

bool IniFile::getStdString(std::string& blockA, std::string& keyA, std::string& valueA, bool firstA) const {
  if (firstA) cursorM = entriesM.begin();
  if (cursorM == entriesM.end()) return false;
  blockA = cursorM->keyM.blockM;
  keyA = cursorM->keyM.keyM;
  valueA = cursorM->valueM.textM;
  ++cursorM;
  return true;
}

bool IniFile::getStdStringBlock(const std::string& blockA, std::string& keyA, std::string& valueA,
                                bool firstA) const {
  const std::string block = fullBlock(blockA);
  if (firstA) {
    cursorM = std::find_if(entriesM.begin(), entriesM.end(),
                           [&](const IniListClass& e) { return e.keyM.blockM == block; });
  }
  if (cursorM == entriesM.end() || cursorM->keyM.blockM != block) return false;
  keyA = cursorM->keyM.keyM;
  valueA = cursorM->valueM.textM;
  ++cursorM;
  return true;
}

bool IniFile::getKQbool(const std::string& blockA, const std::string& keyA, bool& valueA) const {
  std::string text;
  if (!getStdString(blockA, keyA, text)) return false;
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 5, "FALSE") == 0 || text[i] == '0') {
      valueA = false;
      break;
    }
    if (text.compare(i, 4, "TRUE") == 0 || text[i] == '1') {
      valueA = true;
      break;
    }
  }
  return true;
}

bool IniFile::getKQint32(const std::string& blockA, const std::string& keyA, KQint32& valueA) const {
  std::string text;
  if (!getStdString(blockA, keyA, text)) return false;
  valueA = std::atoi(text.c_str());
  return true;
}

bool IniFile::getKQuint32(const std::string& blockA, const std::string& keyA, KQuint32& valueA) const {
  std::string text;
  if (!getStdString(blockA, keyA, text)) return false;
  std::istringstream in(text);
  KQuint32 value;
  if (in >> value) valueA = value;
  return true;
}

bool IniFile::getKQint64(const std::string& blockA, const std::string& keyA, KQint64& valueA) const {
  std::string text;
  if (!getStdString(blockA, keyA, text)) return false;
  valueA = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

bool IniFile::getKQdouble(const std::string& blockA, const std::string& keyA, double& valueA) const {
  std::string text;
  if (!getStdString(blockA, keyA, text)) return false;
  valueA = std::atof(text.c_str());
  return true;
}

template <class T>
bool IniFile::getList(const std::string& blockA, const std::string& keyA, std::vector<T>& valueA) const {
  std::string text;
  if (!getStdString(blockA, keyA, text)) return false;
  valueA.clear();
  std::istringstream in(text);
  while (in.good()) {
    T element;
    in >> std::ws;
    if (!(in >> element)) break;
    in >> std::ws;
    if (in.peek() == listSeparatorM) in.get();
    valueA.push_back(element);
  }
  return true;
}

bool IniFile::getKQint32(const std::string& blockA, const std::string& keyA, std::vector<KQint32>& valueA) const {
  return getList(blockA, keyA, valueA);
}

bool IniFile::getKQuint32(const std::string& blockA, const std::string& keyA,
                          std::vector<KQuint32>& valueA) const {
  return getList(blockA, keyA, valueA);
}

bool IniFile::getKQint64(const std::string& blockA, const std::string& keyA, std::vector<KQint64>& valueA) const {
  return getList(blockA, keyA, valueA);
}

bool IniFile::getKQdouble(const std::string& blockA, const std::string& keyA, std::vector<double>& valueA) const {
  return getList(blockA, keyA, valueA);
}

// The value text ends at the first "#"; the rest is the inline comment.
void IniFile::setValueText(IniValue& valueA, const std::string& textA) {
  const auto hash = textA.find('#');
  valueA.textM = textA.substr(0, hash);
  valueA.inlineCommentM = hash == std::string::npos ? std::string() : textA.substr(hash);
}

bool IniFile::setStdString(const std::string& blockA, const std::string& keyA, const std::string& valueA,
                           bool createA) {
  IniValue* value = checkKey(blockA, keyA, createA);
  if (value == nullptr) return false;
  setValueText(*value, valueA);
  return true;
}

bool IniFile::setValueString(const std::string& blockA, const std::string& keyA, const std::string& valueA,
                             bool createA) {
  return setStdString(blockA, keyA, valueA, createA);
}

bool IniFile::setKQbool(const std::string& blockA, const std::string& keyA, const bool& valueA, bool createA) {
  return setStdString(blockA, keyA, valueA ? "true" : "false", createA);
}

bool IniFile::setKQint32(const std::string& blockA, const std::string& keyA, const KQint32& valueA, bool createA) {
  return setStdString(blockA, keyA, numberText(valueA), createA);
}

bool IniFile::setKQuint32(const std::string& blockA, const std::string& keyA, const KQuint32& valueA,
                          bool createA) {
  return setStdString(blockA, keyA, numberText(valueA), createA);
}

bool IniFile::setKQint64(const std::string& blockA, const std::string& keyA, const KQint64& valueA, bool createA) {
  return setStdString(blockA, keyA, numberText(valueA), createA);
}

bool IniFile::setKQdouble(const std::string& blockA, const std::string& keyA, const double& valueA, bool createA) {
  return setStdString(blockA, keyA, numberText(valueA), createA);
}

template <class T>
bool IniFile::setList(const std::string& blockA, const std::string& keyA, const std::vector<T>& valueA,
                      bool createA) {
  std::ostringstream out;
  for (std::size_t i = 0; i < valueA.size(); ++i) {
    if (i > 0) out << listSeparatorM << ' ';
    out << valueA[i];
  }
  return setStdString(blockA, keyA, out.str(), createA);
}

bool IniFile::setKQint32(const std::string& blockA, const std::string& keyA, const std::vector<KQint32>& valueA,
                         bool createA) {
  return setList(blockA, keyA, valueA, createA);
}

bool IniFile::setKQuint32(const std::string& blockA, const std::string& keyA, const std::vector<KQuint32>& valueA,
                          bool createA) {
  return setList(blockA, keyA, valueA, createA);
}

bool IniFile::setKQint64(const std::string& blockA, const std::string& keyA, const std::vector<KQint64>& valueA,
                         bool createA) {
  return setList(blockA, keyA, valueA, createA);
}

bool IniFile::setKQdouble(const std::string& blockA, const std::string& keyA, const std::vector<double>& valueA,
                          bool createA) {
  return setList(blockA, keyA, valueA, createA);
}

}  // namespace kqutl
