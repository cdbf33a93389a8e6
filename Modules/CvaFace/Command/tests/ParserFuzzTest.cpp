// Mutated plain and enciphered scripts into the parser: every failure is the
// parser's own exception. The count is bounded for the normal suite
// (CVAFACE_FUZZ_CASES raises it; CVAFACE_FUZZ_SECONDS bounds the time).
#include "Command/CommandParser.h"
#include "CommandTestSupport.h"
#include "Command/ScriptKey.h"

#include "core/Blowfish.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

namespace kqcmd::testing {
namespace {

// The seed for the mutations. It brings together an external and an internal entity, parameters,
// conditions, nested choices, an unknown tag and a section after main, so that small edits reach
// many branches of the parser. The external entity needs part.ent beside the script.
const char* const fuzzBaseC =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE s [ <!ENTITY part SYSTEM \"part.ent\"> <!ENTITY v \"1\"> ]>\n"
    "<s><externalParameters limit=\"2\" other=\"&v;\"/>\n"
    "<main><createValue id=\"m\" value=\"3\"/>&part;\n"
    "<if condition=\"#m &gt; @limit\" greater=\"1\"><createValue id=\"b\"/></if>\n"
    "<choose><when test=\"#m == 3\"><perfCount comment=\"t\"/></when><otherwise/></choose>\n"
    "<breakPoint continue=\"true\" writeLog=\"false\" message=\"x\"/><executeTag tag=\"main\"/>\n"
    "<createIlmCmd id=\"i\" modelFilename=\"m.ilm\" maxNumOfThreads=\"2\"/><fillHolese/><unknownTag/>\n"
    "</main><startEngine/></s>\n";

// A value without leading digits is read as 0, not as the default; for the case count that means
// no scripts are run and the last check of the test fails.
std::size_t envOr(const char* nameA, std::size_t defaultA) {
  const char* value = std::getenv(nameA);
  return value != nullptr ? std::size_t(std::strtoull(value, nullptr, 10)) : defaultA;
}

// Applies one to four random edits to its own copy. The loop ends early once the text is empty,
// because the position is taken modulo its length.
std::string mutate(std::string textA, std::mt19937& randomA) {
  const int edits = 1 + int(randomA() % 4);
  for (int e = 0; e < edits && !textA.empty(); ++e) {
    const std::size_t at = randomA() % textA.size();
    switch (randomA() % 5) {
      case 0: textA[at] = char(randomA()); break;
      case 1: textA.erase(at, 1 + randomA() % 8); break;
      // The list has 16 characters with the zero byte written at its end, so index 15 inserts a
      // zero into the middle of the script.
      case 2: textA.insert(at, 1, "<>&;\"=/!?[]%#@$\0"[randomA() % 16]); break;
      case 3: textA.resize(at); break;
      default: textA.insert(at, textA.substr(randomA() % textA.size(), randomA() % 32)); break;
    }
  }
  return textA;
}

TEST(ParserFuzz, MutatedScriptsFailOnlyWithTheParsersException) {
  registerMarkCommand();
  TempDir dir;
  dir.write("part.ent", "<createValue id=\"p\"/>");
  const std::size_t cases = envOr("CVAFACE_FUZZ_CASES", 1000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(envOr("CVAFACE_FUZZ_SECONDS", 10));
  std::mt19937 random(3838);
  kqcry::Blowfish cipher(scriptKey());
  cipher.encrypt(fuzzBaseC);
  const std::string enciphered = cipher.output();
  const std::string path = dir.file("fuzz.xml");
  std::size_t done = 0;
  std::size_t parsed = 0;
  for (; done < cases && std::chrono::steady_clock::now() < deadline; ++done) {
    std::string bytes;
    // The three kinds reach different depths: damaged plain text, damaged cipher text, and damaged
    // text enciphered afterwards, which deciphers properly and so brings the damage to the XML
    // stage.
    switch (done % 3) {
      case 0: bytes = mutate(fuzzBaseC, random); break;
      case 1: bytes = mutate(enciphered, random); break;
      default:
        cipher.encrypt(mutate(fuzzBaseC, random));
        bytes = cipher.output();
        break;
    }
    dir.write("fuzz.xml", bytes);
    CommandParser parser(990 + done % 2);
    try {
      parser.parseXmlFile(path);
      ++parsed;
    } catch (const kqxcp::Exception&) {
      // the parser's own failure
    } catch (...) {
      // Recorded without stopping, so the remaining scripts still run.
      ADD_FAILURE() << "case " << done << " threw something else";
    }
  }
  std::cout << "fuzz: " << done << " scripts, " << parsed << " parsed\n";
  EXPECT_GT(done, 0u);
}

}  // namespace
}  // namespace kqcmd::testing
