/*
 * Checks the INI reader and writer against each other: text is parsed into an IniFile model,
 * inspected through its getters, changed, and written out again in a form that must read back as
 * the same model. parsed() and written() do this through string streams, while the file tests use
 * a TempDir to show that a refused or failed write leaves the earlier file intact. Lines the
 * scanner rejects do not throw; they are reported on kqntc::error, where ErrorCapture collects
 * them. Failing streams, files that cannot be opened and models that cannot be written raise
 * kqxcp::Exception. The random tests run from fixed seeds, so a failure can be repeated.
 */
#include "core/IniFile.h"

#include "TestSupport.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <functional>
#include <tuple>

#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <random>
#include <stdexcept>

namespace {

using coretest::TempDir;
using kqutl::IniFile;

// Collects the notes sent to kqntc::error during its lifetime. The destructor sets the device to
// null and does not bring back an earlier one, so two of these should not overlap.
class ErrorCapture : public kqntc::Device {
public:
  ErrorCapture() { kqntc::error.setDevice(this); }
  ~ErrorCapture() override { kqntc::error.setDevice(nullptr); }
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  // Drops the last character so that entries compare equal to the result of lexError(), which has
  // no line end. For an empty text size() - 1 wraps to the largest count, and substr() then yields
  // an empty entry.
  void notify(const std::string& textA) override { texts.push_back(textA.substr(0, textA.size() - 1)); }
  std::vector<std::string> texts;
};

// The text is the part the scanner refused, which may be less than the line: for "k=v # c" without
// a line end it is "# c".
std::string lexError(int line, const std::string& text) {
  return "lex error in line " + std::to_string(line) + ": \n    invalid text: '" + text + "'";
}

std::string written(const IniFile& ini) {
  std::ostringstream out;
  ini.write(out);
  return out.str();
}

// The head is switched off so that a later written() gives the entries without a banner and can be
// compared with literal text.
IniFile parsed(const std::string& text) {
  IniFile ini;
  ini.setHead(false);
  std::istringstream in(text);
  ini.read(in);
  return ini;
}

// Each row goes from text to model and back. The result is normalised: LF line ends, an empty line
// between blocks, no banner lines, and no header for a block that ended up without entries.
TEST(IniScanner, TableOfLines) {
  struct Case {
    const char* name;
    std::string text;
    std::string written;
    // A refused line does not stop the reading, it just has no effect. In the row with "[A] # x"
    // the header is lost, so "k=v" falls into the block "" and is written without a header.
    std::vector<std::string> errors;
  } cases[] = {
      {"comment above key", "[A]\nx=1\n#c\ny=2", "[A]\nx=1\n#c\ny=2\n", {}},
      {"inline comment keeps blank", "[A]\nk=abc # note\n", "[A]\nk=abc # note\n", {}},
      {"comment behind header", "[A] # x\nk=v\n", "k=v\n", {lexError(1, "[A] # x")}},
      {"banner lines skipped", "#* banner\n#*\n[A]\nk=v\n", "[A]\nk=v\n", {}},
      {"block and key comments", "#c1\n#c2\n[A]\n#k1\n#k2\nk=v\n", "#c1\n#c2\n[A]\n#k1\n#k2\nk=v\n", {}},
      {"blank before =", "[A]\nk = v\nj=w\n", "[A]\nj=w\n", {lexError(2, "k = v")}},
      {"key not in first column", "[A]\n  k=v\n", "", {lexError(2, "k=v")}},
      {"comment lines absorbed by inline comment", "[A]\nk=v # c\n# more\n  # indented\nj=w\n",
       "[A]\nk=v # c\n# more\n  # indented\nj=w\n", {}},
      {"CR LF lines and block characters", "[A/b:c.d-e_f]  \r\nk=v\r\n", "[A/b:c.d-e_f]\nk=v\n", {}},
      {"repeated key keeps first place", "[A]\nk=1\nm=0\n[B]\nk=2\n[A]\nk=3\n", "[A]\nk=3\nm=0\n\n[B]\nk=2\n", {}},
      {"key starting with a digit", "[A]\n1k=v\n", "", {lexError(2, "1k=v")}},
      {"header needs its line end", "[A]", "", {lexError(1, "[A]")}},
      {"header must start with a letter", "[1A]\n", "", {lexError(1, "[1A]")}},
      {"inline comment needs its line end", "[A]\nk=v # c", "[A]\nk=v \n", {lexError(2, "# c")}},
      {"trailing blanks stay in the value", "[A]\nk=v \t\nj=w\n", "[A]\nk=v \t\nj=w\n", {}},
      {"value line without key below a header", "[A]\nk=1\n[B]\n=2\nk=3\n", "[A]\nk=1\n\n[B]\n=2\nk=3\n", {}},
      {"empty value", "[A]\nk=\n", "[A]\nk=\n", {}},
      {"keys before any header", "k=v\n[A]\nj=w\n", "k=v\n\n[A]\nj=w\n", {}},
      {"value with tab and equals", "[A]\nk=a\tb=c\n", "[A]\nk=a\tb=c\n", {}},
      {"error lines counted", "[A]\n#c\n\n?\n", "", {lexError(4, "?")}},
  };
  for (const auto& c : cases) {
    // Made anew for each row and before parsed() runs, so that the list holds the notes of this
    // row alone.
    ErrorCapture errors;
    EXPECT_EQ(written(parsed(c.text)), c.written) << c.name;
    EXPECT_EQ(errors.texts, c.errors) << c.name;
  }
}

TEST(IniScanner, ValueTextAndCommentsInTheModel) {
  ErrorCapture errors;
  const IniFile ini = parsed("[A]\nx=1\n#c\ny=2\nk=abc # note\n");
  std::string value;
  ASSERT_TRUE(ini.getStdString("A", "k", value));
  // The inline comment starts at the "#", so the blank in front of it belongs to the value.
  EXPECT_EQ(value, "abc ");
  // A comment belongs to the key below it: "#c" goes to y and not to x, which stands above.
  EXPECT_EQ(ini.getKeyComment("A", "y").linesM, (std::vector<std::string>{"c"}));
  EXPECT_TRUE(ini.getKeyComment("A", "x").linesM.empty());
  EXPECT_TRUE(ini.getBlockComment("missing").linesM.empty());
}

TEST(IniScanner, StateCarriesOverToTheNextRead) {
  IniFile ini;
  std::istringstream first("[A]\n#for k\n"), second("k=v\n");
  // The scanner's position is part of the model, not of the stream. The open block A and the
  // waiting comment "for k" outlast the end of the first text, so the key from the second one
  // picks up both.
  ini.read(first);
  ini.read(second);
  std::string value;
  EXPECT_TRUE(ini.getStdString("A", "k", value));
  EXPECT_EQ(ini.getKeyComment("A", "k").linesM, (std::vector<std::string>{"for k"}));
}

// Stands for a device that breaks while being read. The input functions of std::istream catch such
// an exception and set badbit, so a reader that looks just for the end of input would take the
// failure for a short text.
class FailingBuffer : public std::streambuf {
protected:
  int_type underflow() override { throw std::runtime_error("device gone"); }
};

TEST(IniScanner, FailingInputThrowsInsteadOfEndingTheProcess) {
  FailingBuffer buffer;
  std::istream in(&buffer);
  IniFile ini;
  try {
    ini.read(in);
    ADD_FAILURE();
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("cannot read INI text: the input stream failed\n"
                                                "in kqutl::IniFile::read[] @ ",
                                                0),
              0u);
  }
}

TEST(IniFile, TypedGetters) {
  IniFile ini = parsed(
      "[T]\nyes=yes\ntrue= True\nten=10\nhex=0x1\nfalse=off FALSE\n"
      "int=  -12abc\nnone=x\nuint=42\nneg64=-9000000000\ndbl=2.5e3x\n"
      "list=1, 2,3\nempty=\nbad=1, x\nbad2=1, 2, x\nreals=1.5,-2\n");
  struct BoolCase {
    const char* key;
    bool expected;
  } bools[] = {{"yes", false}, {"true", true}, {"ten", true}, {"hex", false}, {"false", false}};
  for (const auto& c : bools) {
    // Starts from the opposite of the expected value, so a getter that returns true without
    // writing anything fails the comparison.
    bool value = !c.expected;
    // "yes" is the exception: the word is not recognised and the variable keeps its value.
    // Starting from false makes the row hold, and the check after the loop repeats it from true.
    if (std::string(c.key) == "yes") value = false;
    EXPECT_TRUE(ini.getKQbool("T", c.key, value));
    EXPECT_EQ(value, c.expected) << c.key;
  }
  bool unchanged = true;
  EXPECT_TRUE(ini.getKQbool("T", "yes", unchanged));
  EXPECT_TRUE(unchanged);

  KQint32 i = 5;
  EXPECT_TRUE(ini.getKQint32("T", "int", i));
  // Leading blanks are skipped and reading stops at the first character that does not fit, so "
  // -12abc" gives -12.
  EXPECT_EQ(i, -12);
  // True means that the key exists, not that its text is a number. For "x" the signed getter
  // stores 0, while the unsigned one below leaves the 7 in place.
  EXPECT_TRUE(ini.getZNint32("T", "none", i));
  EXPECT_EQ(i, 0);
  KQuint32 u = 7;
  EXPECT_TRUE(ini.getKQuint32("T", "none", u));
  EXPECT_EQ(u, 7u);
  EXPECT_TRUE(ini.getKQuint32("T", "uint", u));
  EXPECT_EQ(u, 42u);
  // The value does not fit into 32 bits, so a getter that went through a narrower type would show
  // here.
  KQint64 l = 0;
  EXPECT_TRUE(ini.getKQint64("T", "neg64", l));
  EXPECT_EQ(l, -9000000000);
  double d = 0;
  EXPECT_TRUE(ini.getZNdouble("T", "dbl", d));
  EXPECT_EQ(d, 2500.0);

  // The 99 must be gone afterwards, as a list getter replaces the contents instead of appending.
  std::vector<KQint32> list{99};
  EXPECT_TRUE(ini.getKQint32("T", "list", list));
  EXPECT_EQ(list, (std::vector<KQint32>{1, 2, 3}));
  EXPECT_TRUE(ini.getKQint32("T", "empty", list));
  EXPECT_TRUE(list.empty());
  std::vector<KQuint32> ulist;
  EXPECT_TRUE(ini.getKQuint32("T", "bad", ulist));
  // A list ends at the first element that is not a number, and the call still returns true: "1, x"
  // gives 1, and "1, 2, x" gives 1 and 2.
  EXPECT_EQ(ulist, (std::vector<KQuint32>{1}));
  std::vector<KQint64> llist;
  EXPECT_TRUE(ini.getKQint64("T", "bad2", llist));
  EXPECT_EQ(llist, (std::vector<KQint64>{1, 2}));
  std::vector<double> dlist;
  EXPECT_TRUE(ini.getKQdouble("T", "reals", dlist));
  EXPECT_EQ(dlist, (std::vector<double>{1.5, -2}));

  std::string s = "kept";
  EXPECT_FALSE(ini.getStdString("T", "missing", s));
  EXPECT_FALSE(ini.getKQint32("missing", "int", i));
  EXPECT_FALSE(ini.getKQdouble("T", "missing", dlist));
  // A missing key or block returns false and leaves the caller's variable untouched, so a default
  // set beforehand stays valid.
  EXPECT_EQ(s, "kept");
  EXPECT_EQ(i, 0);
}

TEST(IniFile, SettersBlocksAndPrefix) {
  IniFile ini;
  ini.setHead(false);
  // The last argument decides whether a missing block and key may be created. With false on an
  // empty model nothing is stored.
  EXPECT_FALSE(ini.setKQint32("B", "k", 1, false));
  EXPECT_TRUE(ini.setKQint32("B", "i", -3, true));
  EXPECT_TRUE(ini.setKQbool("A", "b", true, true));
  // Doubles are written with six significant digits, so 1.0 / 3 becomes 0.333333 and does not read
  // back as the same number.
  EXPECT_TRUE(ini.setKQdouble("B", "d", 1.0 / 3, true));
  EXPECT_TRUE(ini.setKQuint32("B", "u", std::vector<KQuint32>{1, 2, 3}, true));
  EXPECT_TRUE(ini.setStdString("B", "s", "text  # why", true));
  // A comment for a missing key in an existing block creates the key with an empty value, even
  // with false; it is written as "new=". The block "none" in the next line is not created.
  EXPECT_TRUE(ini.appKeyComment("B", "new", "added", false));
  EXPECT_FALSE(ini.appBlockComment("none", "x", false));
  EXPECT_TRUE(ini.appBlockComment("A", "about A", false));
  // The empty line keeps "#added" from reading as part of the inline comment above it.
  EXPECT_EQ(written(ini),
            "[B]\ni=-3\nd=0.333333\nu=1, 2, 3\ns=text  # why\n\n#added\nnew=\n\n#about A\n[A]\nb=true\n");
  EXPECT_EQ(parsed(written(ini)).getKeyComment("B", "new").linesM, std::vector<std::string>{"added"});

  ini.pushPrefix("p");
  ini.pushPrefix("q");
  EXPECT_EQ(ini.prefix(), "p/q/");
  // The prefix in force is put before the block name, so this entry is stored under "p/q/X". After
  // one pop the same entry is reached as "q/X", and without a prefix by its full name.
  EXPECT_TRUE(ini.setKQint64("X", "k", 5, true));
  ini.popPrefix();
  EXPECT_EQ(ini.prefix(), "p/");
  std::string value;
  EXPECT_TRUE(ini.getStdString("q/X", "k", value));
  ini.popPrefix();
  EXPECT_EQ(ini.prefix(), "");
  EXPECT_TRUE(ini.getStdString("p/q/X", "k", value));
  ini.pushPrefix("a");
  ini.popAllPrefix();
  EXPECT_EQ(ini.prefix(), "");

  std::string block, key;
  std::vector<std::string> seen;
  // True starts the walk at the first entry, false moves on to the next, and the call returns
  // false past the end. Entries come block by block in the order of creation, hence B before A.
  for (bool first = true; ini.getStdString(block, key, value, first); first = false) seen.push_back(block + "." + key);
  EXPECT_EQ(seen, (std::vector<std::string>{"B.i", "B.d", "B.u", "B.s", "B.new", "A.b", "p/q/X.k"}));
  seen.clear();
  for (bool first = true; ini.getStdStringBlock("B", key, value, first); first = false) seen.push_back(key);
  EXPECT_EQ(seen, (std::vector<std::string>{"i", "d", "u", "s", "new"}));

  EXPECT_TRUE(ini.deleteKey("B", "d"));
  // The second call returns false because the key is already gone; deleteBlock() reports the same
  // way.
  EXPECT_FALSE(ini.deleteKey("B", "d"));
  EXPECT_TRUE(ini.deleteBlock("B"));
  EXPECT_FALSE(ini.deleteBlock("B"));
  EXPECT_FALSE(ini.addKey("A", "b"));
  EXPECT_TRUE(ini.addBlock("C"));
  EXPECT_FALSE(ini.addBlock("C"));
  IniFile copy(ini);
  EXPECT_EQ(written(copy), written(ini));
}

TEST(IniFile, WriterBannerAndFileRoundTrip) {
  TempDir dir;
  // Zone and clock are pinned because the banner contains the time. 1326807544007 milliseconds
  // after the epoch are 13:39:04.007 UTC, and "CET-1" lies one hour ahead, which gives the
  // 14:39:04.007 expected below.
  coretest::ZoneScope zone("CET-1");
  coretest::FixedClock clock(1326807544007);
  const std::string text = "#block comment\n[LOGGING]\n#path of the logs\nlogPath=$WTRN_COMMON_DIR/logs\n"
                           "debugLevel=1 # errors only\n# and nothing else\nwriteInitialError=false\n\n"
                           "[Gallery/Face]\nthreshold=0.5\nids=1, 2, 3\n";
  IniFile ini = parsed(text);
  ini.setHead(true);
  const std::string out = written(ini);
  std::istringstream lines(out);
  std::vector<std::string> banner;
  for (std::string line; banner.size() < 19 && std::getline(lines, line);) banner.push_back(line);
  // 75 stars and two "#" make 77 characters, the width of each banner line.
  const std::string frame = "#" + std::string(75, '*') + "#";
  EXPECT_EQ(banner[0], frame);
  for (int i = 1; i <= 13; ++i) {
    EXPECT_EQ(banner[i].size(), 77u) << banner[i];
    EXPECT_EQ(banner[i].substr(0, 2), "#*");
    EXPECT_EQ(banner[i].back(), '#');
  }
  EXPECT_EQ(banner[14], frame);
  EXPECT_EQ(banner[15], "#* Tue Jan 17 14:39:04.007 2012" + std::string(45, ' ') + "#");
  EXPECT_EQ(banner[16], frame);
  EXPECT_EQ(banner[17], "");
  EXPECT_EQ(banner[18], "");
  // Skips 17 banner lines of 77 characters plus line end, 17 * 78 = 1326, and then the two empty
  // lines, so the body starts at 1328.
  const std::string body = out.substr(17 * 78 + 2);
  EXPECT_EQ(body, "#block comment\n[LOGGING]\n#path of the logs\nlogPath=$WTRN_COMMON_DIR/logs\n"
                  "debugLevel=1 # errors only\n# and nothing else\nwriteInitialError=false\n\n"
                  "[Gallery/Face]\nthreshold=0.5\nids=1, 2, 3\n");

  // File form: CR LF line ends; read -> write -> read is stable.
  const std::string file = dir.path("Corvana.dat");
  ini.write(file.c_str());
  const std::string onDisk = coretest::readFile(file);
  EXPECT_NE(onDisk.find("[LOGGING]\r\n"), std::string::npos);
  // A doubled carriage return would mean that the line ends had been converted twice on the way to
  // the file.
  EXPECT_EQ(onDisk.find("\r\r"), std::string::npos);
  IniFile again(file.c_str());
  EXPECT_EQ(again.fileName(), file);
  // The banner in the file is skipped on reading and made afresh on writing, so it does not pile
  // up. The texts can match because the clock is still fixed and a model opened from a file writes
  // its head by default.
  EXPECT_EQ(written(again), out);
  again.setHead(false);
  EXPECT_EQ(written(again), body);
}

// What the writer writes reads back as the model held it: keys of the block
// "" go ahead of every header; text that would read back differently is
// refused, and a file written before is left as it was.
TEST(IniFile, WriterRefusesWhatDoesNotReadBack) {
  IniFile ini;
  ini.setHead(false);
  ini.setStdString("A", "a", "1", true);
  ini.setStdString("", "top", "2", true);
  ini.appKeyComment("", "top", "about top", false);
  const std::string text = written(ini);
  EXPECT_EQ(text, "#about top\ntop=2\n\n[A]\na=1\n");
  std::string value;
  EXPECT_TRUE(parsed(text).getStdString("", "top", value));
  EXPECT_EQ(value, "2");
  // Written below "[A]", the key top would have changed its block on reading; this shows that it
  // did not.
  EXPECT_FALSE(parsed(text).getStdString("A", "top", value));

  struct Case {
    const char* what;
    std::function<void(IniFile&)> change;
  } cases[] = {
      {"line feed in a value", [](IniFile& m) { m.setStdString("A", "v", "x\n[B]\ninjected=1", true); }},
      {"carriage return in a value", [](IniFile& m) { m.setStdString("A", "v", "x\ry", true); }},
      {"form feed in a value", [](IniFile& m) { m.setStdString("A", "v", "x\fy", true); }},
      {"line break in an inline comment", [](IniFile& m) { m.setStdString("A", "v", "x # c\ny=1", true); }},
      {"comment read as a banner", [](IniFile& m) { m.appKeyComment("A", "a", "* banner", false); }},
      {"line feed in a key comment", [](IniFile& m) { m.appKeyComment("A", "a", "c\n[B]", false); }},
      {"line feed in a block comment", [](IniFile& m) { m.appBlockComment("A", "c\nk=v", false); }},
      {"block comment read as a banner", [](IniFile& m) { m.appBlockComment("A", "*", false); }},
      {"key outside the grammar", [](IniFile& m) { m.setStdString("A", "two words", "x", true); }},
      {"key with a line feed", [](IniFile& m) { m.setStdString("A", "k\nj", "x", true); }},
      {"block outside the grammar", [](IniFile& m) { m.setStdString("A]\n[B", "k", "x", true); }},
      {"block starting with a digit", [](IniFile& m) { m.setStdString("1st", "k", "x", true); }},
  };
  TempDir dir;
  const std::string file = dir.path("kept.ini");
  for (const Case& c : cases) {
    // Each row starts from a model that can be written, so the file holds good text before the
    // change is made.
    IniFile model = parsed("[A]\na=1 # one\n");
    model.write(file.c_str());
    const std::string before = coretest::readFile(file);
    c.change(model);
    try {
      model.write(file.c_str());
      // ADD_FAILURE() records the failure and goes on, so the remaining rows still run; FAIL()
      // would leave the test here.
      ADD_FAILURE() << c.what << " was written:\n" << coretest::readFile(file);
    } catch (const kqxcp::Exception& e) {
      EXPECT_EQ(std::string(e.getMessage()).rfind("cannot write INI text: ", 0), 0u) << c.what << ": " << e.getMessage();
    }
    // A refusal must come before the old file is truncated or replaced, otherwise it would be lost
    // although nothing new was written.
    EXPECT_EQ(coretest::readFile(file), before) << c.what;
  }
}

TEST(IniFile, FilesThatCannotBeOpened) {
  TempDir dir;
  // The directory "missing" does not exist, so the path can neither be read nor created. One path
  // thus serves both rows, which differ in the method named in the message.
  const std::string missing = dir.path("missing/x.ini");
  struct Case {
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {[&] { IniFile ini(missing.c_str()); }, "cannot open file: '" + missing + "' !\nin kqutl::IniFile::read[] @ "},
      {[&] { IniFile().write(missing.c_str()); }, "cannot open file: '" + missing + "' !\nin kqutl::IniFile::write[] @ "},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.text;
    } catch (const kqxcp::Exception& e) {
      EXPECT_EQ(std::string(e.getMessage()).rfind(c.text, 0), 0u) << e.getMessage();
      EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
    }
  }
  IniFile defaults;
  EXPECT_EQ(defaults.fileName(), "Wexmoor.ini");
}

}  // namespace

namespace {

// Random texts over the characters the scanner's rules turn on: reading
// never fails, and what the writer makes of a model reads back unchanged.
TEST(IniScanner, RandomTextsReadAndWriteStably) {
  ErrorCapture errors;
  const std::string alphabet = "[]#=*\n\r\t a1_/:.-\v";
  std::mt19937 random(5);
  // Single random characters seldom form a whole header or key line, so the odd rounds join ready
  // pieces instead: "[A]\n", "k=", "v" and "\n" give a valid entry.
  const std::vector<std::string> fragments = {"[A]\n", "[b/c]  \r\n", "k=", "key.2=", "v", " # c", "\n",
                                              "#x\n",   "#*\n",        "  ", "=",  "\r\n",  "[A] #\n"};
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    if (round % 2 == 0) {
      text.assign(random() % 60, ' ');
      for (char& c : text) c = alphabet[random() % alphabet.size()];
    } else {
      for (int n = int(random() % 12); n > 0; --n) text += fragments[random() % fragments.size()];
    }
    // The first pass may drop refused lines and normalise the rest, so its result need not equal
    // the random text. From then on nothing may change, which is why the second pass is compared
    // with the first. A model that came from reading must also be accepted by the writer, as an
    // exception would fail the test.
    const std::string once = written(parsed(text));
    EXPECT_EQ(written(parsed(once)), once) << testing::PrintToString(text);
  }
}

}  // namespace

namespace {

// What a model holds, as its public getters show it: every entry in order
// (block, key, value, key comment) and the comment of each block with entries.
using Seen = std::vector<std::tuple<std::string, std::string, std::string, std::vector<std::string>>>;
Seen seen(const IniFile& iniA) {
  Seen entries;
  std::string block, key, value;
  for (bool first = true; iniA.getStdString(block, key, value, first); first = false) {
    entries.emplace_back(block, key, value, iniA.getKeyComment(block, key).linesM);
  }
  // The writer puts the block "" ahead of every header.
  std::stable_partition(entries.begin(), entries.end(), [](const auto& e) { return std::get<0>(e).empty(); });
  // Blocks are gathered from the entries, so one without entries is left out, just as it is
  // missing from the written text.
  std::set<std::string> blocks;
  for (const auto& e : entries) blocks.insert(std::get<0>(e));
  // The "#" in the first field marks a block comment and sets it apart from the entries; no name
  // used by the random models is "#".
  for (const std::string& b : blocks) entries.emplace_back("#", b, "", iniA.getBlockComment(b).linesM);
  return entries;
}

// Seeded random models over the texts the reader turns on: each one is
// written and read back equal, or refused with the file written before left
// byte for byte; an accepted text reads and writes again unchanged.
TEST(IniFile, RandomModelsReadBackEqualOrAreRefused) {
  ErrorCapture errors;
  std::mt19937 random(109);
  // Names and characters the reader refuses come up rarely enough that about
  // half of the models are written.
  const std::vector<std::string> blocks = {"", "A", "b/c", "A:1"};
  const std::vector<std::string> keys = {"", "k", "key.2", "x-y", "_"};
  const std::vector<std::string> badNames = {"1st", "two words", "A]\n[B", "k\nj", "="};
  const std::string plain = "ab1 \t#=[]*";
  const std::string breaks = "\r\n\v\f";
  // True about once in 40 draws. It is asked for each name and for each character of a text, so
  // longer models are refused more often.
  const auto rare = [&] { return random() % 40 == 0; };
  const auto name = [&](const std::vector<std::string>& namesA) {
    return rare() ? badNames[random() % badNames.size()] : namesA[random() % namesA.size()];
  };
  const auto text = [&](std::size_t maxA) {
    // Lengths run from 0 to maxA inclusive, so empty values and empty comments occur as well. The
    // blanks are placeholders that the loop overwrites.
    std::string t(random() % (maxA + 1), ' ');
    for (char& c : t) c = rare() ? breaks[random() % breaks.size()] : plain[random() % plain.size()];
    return t;
  };
  TempDir dir;
  const std::string file = dir.path("model.ini");
  IniFile first;
  first.setStdString("A", "a", "1", true);
  // Gives the file valid contents before the first round, as a refused model may come up before an
  // accepted one has been saved.
  first.write(file.c_str());
  int accepted = 0, refused = 0;
  for (int round = 0; round < 20000; ++round) {
    IniFile model;
    model.setHead(round % 7 == 0);
    for (int n = 1 + int(random() % 5); n > 0; --n) {
      // Block and key are drawn in statements of their own. As arguments of one call their order
      // would be up to the compiler, and the same seed could give different models.
      const std::string block = name(blocks);
      const std::string key = name(keys);
      model.setStdString(block, key, text(6), true);
      if (random() % 4 == 0) model.appKeyComment(block, key, text(4), false);
      if (random() % 5 == 0) model.appBlockComment(block, text(4), false);
    }
    std::string out;
    try {
      out = written(model);
    } catch (const kqxcp::Exception&) {
      ++refused;
      if (round % 50 == 0) {
        // The contents are whatever the last saved model left there. The refused model must throw
        // when written to the file as well, and leave them unchanged.
        const std::string before = coretest::readFile(file);
        EXPECT_THROW(model.write(file.c_str()), kqxcp::Exception);
        EXPECT_EQ(coretest::readFile(file), before);
      }
      continue;
    }
    ++accepted;
    const IniFile back = parsed(out);
    // Compares what the getters show, not the text, so a value that moved to another key or turned
    // into a comment is noticed.
    ASSERT_EQ(seen(back), seen(model)) << testing::PrintToString(out);
    // parsed() switches the head off, so in the rounds with a banner, 0, 7, 14 and so on, the
    // texts cannot be equal.
    if (round % 7 != 0) {
      ASSERT_EQ(written(back), out);
    }
    if (round % 500 == 0) {
      // Takes the way over a real file with its CR LF ends, which the string streams above do not
      // cover.
      model.write(file.c_str());
      IniFile fromFile(file.c_str());
      EXPECT_EQ(seen(fromFile), seen(model));
    }
  }
  RecordProperty("accepted", accepted);
  // These floors keep the test meaningful: if nearly all of the 20000 models were refused, or
  // nearly all accepted, one of the two branches would hardly be tried.
  EXPECT_GT(accepted, 5000);
  EXPECT_GT(refused, 5000);
}

// Writing into a full disk (a file size limit here, and the device that is
// always full) raises and leaves the old file as it was.
TEST(IniFile, FailedWritesRaiseAndKeepTheOldFile) {
  TempDir dir;
  const std::string file = dir.path("kept.ini");
  IniFile model;
  model.setHead(false);
  model.setStdString("A", "a", "1", true);
  model.write(file.c_str());
  const std::string before = coretest::readFile(file);
  // With 100000 characters the new text is far above the limit of 4096 bytes set below, while the
  // file already written stays under it.
  model.setStdString("A", "long", std::string(100000, 'x'), true);

  // The limit is set in a child process because it holds for a whole process, and a lowered hard
  // limit cannot be raised again without privileges.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past this limit fails with EFBIG, "File too large", instead of
    // killing the child.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code carries the result to the parent: 0 for the expected message, 2 for another
    // one, 1 if nothing was thrown. _exit() skips the destructors and exit handlers that the child
    // has copied from the parent.
    try {
      model.write(file.c_str());
    } catch (const kqxcp::Exception& e) {
      ::_exit(std::string(e.getMessage()).find("write failed: File too large") != std::string::npos ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  // Waiting comes first, so that the child has finished with the file before it is compared.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(coretest::readFile(file), before);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path(""))) names.push_back(entry.path().filename());
  // The failed write must not leave a partial or temporary file beside the old one.
  EXPECT_EQ(names, std::vector<std::string>{"kept.ini"});

  // Opening this device succeeds and writing to it fails for lack of space, so the error appears
  // only once data is written out.
  EXPECT_THROW(model.write("/dev/full"), kqxcp::Exception);
  struct stat device {};
  ASSERT_EQ(::stat("/dev/full", &device), 0);
  // The path must still name the character device; a writer that renamed a finished file over its
  // target would have put a regular file there.
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

}  // namespace
