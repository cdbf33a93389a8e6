/*
 * Tests how exceptions form their text, how that text is stored in a fixed pool shared by the
 * process, and how the throw helpers find the name of the throwing function. An exception takes a
 * block from the pool when it is built or copied and returns it when destroyed. The pool tests
 * therefore end by checking that the chain is one free block again, and a leaked exception
 * anywhere earlier would upset them. A generation number travels with each block, so that blocks
 * from before a restart of the pool are recognised on return.
 */
#include "core/Exception.h"
#include "core/Throw.h"

#include "ExceptionTextPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kqxcp {

// Reaches the pool's private operations.
class ExceptionPoolInspector {
public:
  // Takes and returns one byte before looking. The returned block merges with its free neighbour,
  // so the chain is listed as it was before the call.
  static std::vector<ExceptionTextPool::Block> blocks() {
    unsigned size = 1;
    KQuint32 generation;
    // Lay the pool out if no exception was built yet in this process.
    char* text = Exception::allocString(size, generation);
    Exception::freeString(text, generation);
    return ExceptionTextPool(Exception::stringPoolPtrS).blocks();
  }
  // Fills in the generation the block belongs to; the caller has to hand the same number back to
  // free.
  static char* alloc(unsigned size, KQuint32& generation) { return Exception::allocString(size, generation); }
  static void free(char* text, KQuint32 generation) { Exception::freeString(text, generation); }
  static void show() { Exception::showStringPoolLayout(); }
};

namespace {

using Inspector = ExceptionPoolInspector;
// Data bytes of the single free block in an empty pool, without its own 8-byte header.
constexpr KQint32 freshFreeC = 65524;

// The sign tells the state: negative is in use, positive is free, and 0 marks the end of the
// chain.
std::vector<KQint32> sizes() {
  std::vector<KQint32> result;
  for (const auto& block : Inspector::blocks()) result.push_back(block.size);
  return result;
}

Exception make(const char* message, const char* file = "a/b/c/d", unsigned line = 12) {
  return Exception(message, file, line, "f", "r", Exception::noCodeC);
}

TEST(ExceptionText, FormsTheTwoLinesFromItsParts) {
  struct Case {
    const char* message;
    const char* file;
    const char* function;
    const char* revision;
    const char* expected;
  } cases[] = {
      {"M", "a/b/c/d", "f", "r", "M\nin f[r] @ b/c/d(12)"},
      {"M", "b/c/d", "f", "r", "M\nin f[r] @ b/c/d(12)"},
      {"M", "..\\..\\x\\y\\z", "f", "r", "M\nin f[r] @ x\\y\\z(12)"},
      {"M", "/src/core/src/Exception.cpp", "kqutl::IniFile::read", nullptr,
       "M\nin kqutl::IniFile::read[] @ core/src/Exception.cpp(12)"},
      {"M", "d", nullptr, nullptr, "M\nin [] @ d(12)"},
      {nullptr, nullptr, nullptr, nullptr, "\nin [] @ (12)"},
      {"a\rb\tc\x01", "f", "g", "r", "a#b\tc#\nin g[r] @ f(12)"},
  };
  // At most the last three parts of the path are kept, with either kind of slash, and null parts
  // count as empty. Control characters such as \r and \x01 become '#', while a tab stays.
  for (const auto& c : cases) {
    Exception e(c.message, c.file, 12, c.function, c.revision, 7);
    EXPECT_STREQ(e.getMessage(), c.expected);
    EXPECT_EQ(e.errorCode(), 7u);
  }
}

TEST(ExceptionText, LongMessageIsCutTo4095Characters) {
  const std::string message(5000, 'x');
  Exception e(message.c_str(), "a/b", 1, "f", "r", 1);
  // The limit covers the whole text, so a message this long leaves no room for the line with the
  // place.
  EXPECT_EQ(std::string(e.getMessage()), std::string(4095, 'x'));
}

TEST(ExceptionText, CopiesAndAssignmentsOwnTheirText) {
  // The optional lets the test destroy the original early, while its copies are still to be read.
  std::optional<Exception> original(make("first"));
  Exception copy(*original);
  Exception assigned = make("second");
  assigned = copy;
  original.reset();
  EXPECT_STREQ(copy.getMessage(), "first\nin f[r] @ b/c/d(12)");
  EXPECT_STREQ(assigned.getMessage(), copy.getMessage());
  // Compares the addresses: equal texts must lie in separate blocks, or destroying one exception
  // would take the text from the other.
  EXPECT_NE(assigned.getMessage(), copy.getMessage());
  // Self-assignment must not give the block back before copying from it.
  assigned = assigned;
  EXPECT_STREQ(assigned.getMessage(), copy.getMessage());
}

TEST(ExceptionText, SubclassesAreCaughtAsException) {
  try {
    throw IOException("io", "x/y", 3, "kqutl::IniFile::read", nullptr, 0xFFFFFFFFu);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.getMessage(), "io\nin kqutl::IniFile::read[] @ x/y(3)");
    EXPECT_NE(dynamic_cast<const IOException*>(&e), nullptr);
  }
  try {
    throw EnrollException("no face", "x", 1, "f", "1.0", 5);
  } catch (const Exception& e) {
    EXPECT_NE(dynamic_cast<const EnrollException*>(&e), nullptr);
    EXPECT_EQ(e.errorCode(), 5u);
  }
}

TEST(ExceptionText, NestedRethrowCarriesTheCaughtTextBehindItsPrefix) {
  try {
    try {
      throw Exception("inner", "p/q", 5, "kqcry::Blowfish::decrypt", "$Revision: 1.11 $", 11002);
    } catch (const Exception& caught) {
      // Copies the caught text out before the new exception is built. Its line break survives, so
      // the places line up from the innermost to the outermost.
      const std::string text = std::string("kqxcp caught: ") + caught.getMessage();
      throw Exception(text.c_str(), "m/n", 9, "wtidy::IdRecordImp::read", nullptr, caught.errorCode());
    }
  } catch (const Exception& outer) {
    EXPECT_STREQ(outer.getMessage(),
                 "kqxcp caught: inner\nin kqcry::Blowfish::decrypt[$Revision: 1.11 $] @ p/q(5)"
                 "\nin wtidy::IdRecordImp::read[] @ m/n(9)");
    EXPECT_EQ(outer.errorCode(), 11002u);
  }
}

TEST(Win32ExceptionText, TransferKeepsNumberAndExplains) {
  try {
    transferFromWin32(0xC0000094u, nullptr);
  } catch (const Win32Exception& e) {
    EXPECT_EQ(e.getWin32ExceptionNumber(), 0xC0000094u);
    // The system's number is kept apart from the error code, which stays at the value for no code.
    EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
    EXPECT_STREQ(e.getMessage(),
                 "Win32 exception: The thread tried to divide an integer value by an integer divisor of zero."
                 "\nin [] @ (0)");
  }
  EXPECT_STREQ(win32ExceptionText(0x12345u), "Win32 exception: unknown exception code.");
}

// The pool tests take blocks directly so that they see the chain exactly.
// Exceptions built by earlier tests in this process are all destroyed, so
// the chain is one free block again.
TEST(ExceptionPool, FirstBlockIsSplitOffTheFront) {
  ASSERT_EQ(sizes(), (std::vector<KQint32>{freshFreeC, 0}));
  KQuint32 generation;
  char* text = Inspector::alloc(100, generation);
  // 100 data bytes and an 8-byte header leave the front block 108 bytes shorter.
  EXPECT_EQ(sizes(), (std::vector<KQint32>{-100, freshFreeC - 108, 0}));
  // The layout is printed while the block is in use, so the dump shows a negative size followed by
  // a second block.
  testing::internal::CaptureStderr();
  Inspector::show();
  const std::string dump = testing::internal::GetCapturedStderr();
  Inspector::free(text, generation);
  EXPECT_EQ(sizes(), (std::vector<KQint32>{freshFreeC, 0}));
  EXPECT_EQ(dump.rfind("string pool:\n", 0), 0u) << dump;
  EXPECT_NE(dump.find(" 1   prev: ----------   address: 0x"), std::string::npos) << dump;
  EXPECT_NE(dump.find("   size:   -100\n 2   prev: 0x"), std::string::npos) << dump;
  EXPECT_NE(dump.find("   size:      0\n"), std::string::npos) << dump;
}

TEST(ExceptionPool, BlockNeedsSizePlus256AndMergesBack) {
  KQuint32 g;
  // Leave a free hole of exactly 100 + 255 bytes between two blocks in use.
  char* a = Inspector::alloc(10, g);
  char* hole = Inspector::alloc(355 - 8 + 0, g);  // data 347 + 8 = 355 bytes of chain
  char* b = Inspector::alloc(10, g);
  Inspector::free(hole, g);
  // A block of 10 costs 18 bytes with its header and the hole 347 + 8 = 355, which is where the
  // rest of the last free block comes from.
  ASSERT_EQ(sizes(), (std::vector<KQint32>{-10, 347, -10, freshFreeC - 18 - 355 - 18, 0}));
  // A free block is taken only if it holds the request and 256 bytes more. 92 + 256 = 348 exceeds
  // 347, so the request goes to the large block behind.
  char* skipped = Inspector::alloc(347 - 255, g);  // 92 + 255 = 347: too small by one
  EXPECT_EQ(sizes()[1], 347);
  Inspector::free(skipped, g);
  // 91 + 256 = 347 just fits. The rest is 347 - 91 = 256, less 8 for the new header, so 248.
  char* taken = Inspector::alloc(347 - 256, g);  // 91 + 256 = 347: taken, rest 248
  EXPECT_EQ(sizes(), (std::vector<KQint32>{-10, -91, 248, -10, freshFreeC - 18 - 355 - 18, 0}));
  Inspector::free(a, g);
  Inspector::free(taken, g);
  // A freed block joins the free blocks on both sides, and the two headers between them turn into
  // usable data.
  EXPECT_EQ(sizes(), (std::vector<KQint32>{10 + 8 + 91 + 8 + 248, -10, freshFreeC - 18 - 355 - 18, 0}));
  Inspector::free(b, g);
  EXPECT_EQ(sizes(), (std::vector<KQint32>{freshFreeC, 0}));
}

TEST(ExceptionPool, FullPoolStartsOverAndIgnoresOlderBlocks) {
  KQuint32 g1, g2;
  std::vector<char*> old;
  for (int i = 0; i < 15; ++i) old.push_back(Inspector::alloc(4096, g1));
  // 15 blocks of 4104 leave 3964 bytes: a 4096 request no longer fits.
  char* fresh = Inspector::alloc(4096, g2);
  EXPECT_NE(g1, g2);
  EXPECT_EQ(sizes(), (std::vector<KQint32>{-4096, freshFreeC - 4104, 0}));
  // These addresses now lie inside the new layout. The old generation number is what keeps them
  // from freeing blocks that belong to others.
  for (char* text : old) Inspector::free(text, g1);  // returns nothing into the new layout
  EXPECT_EQ(sizes(), (std::vector<KQint32>{-4096, freshFreeC - 4104, 0}));
  Inspector::free(fresh, g2);
  Inspector::free(fresh, g2);  // a second return changes nothing
  EXPECT_EQ(sizes(), (std::vector<KQint32>{freshFreeC, 0}));
}

TEST(ExceptionPool, ExceptionsSurviveARestartWithoutSharingBytes) {
  // 21 texts of 3029 bytes fill the pool; the 22nd starts it over.
  std::vector<Exception> alive;
  // Reserving keeps the vector from growing, which would copy exceptions and take extra blocks,
  // upsetting the count above.
  alive.reserve(40);
  for (int i = 0; i < 40; ++i) {
    alive.emplace_back(std::string(3000, char('a' + i % 26)).c_str(), "a/b/c/d", 12, "f", "r", 1);
  }
  std::vector<Exception> later;
  later.reserve(10);
  // After the restart texts 22 to 40 hold 19 * 3029 = 57551 bytes, so these ten short ones still
  // fit without another restart.
  for (int i = 0; i < 10; ++i) later.emplace_back(("later " + std::to_string(i)).c_str(), "a/b/c/d", 12, "f", "r", 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(std::string(later[i].getMessage()), "later " + std::to_string(i) + "\nin f[r] @ b/c/d(12)");
  }
  // The first 21 belong to the old generation and return nothing; the others give their blocks
  // back.
  alive.clear();
  later.clear();
  EXPECT_EQ(sizes(), (std::vector<KQint32>{freshFreeC, 0}));
}

TEST(ExceptionPool, SixteenThreadsThrowingAtOnce) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    // t is captured by value because the loop goes on while the thread runs; the counter is shared
    // and therefore atomic.
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 2000; ++i) {
        const std::string message = "thread " + std::to_string(t) + " throw " + std::to_string(i);
        try {
          throw Exception(message.c_str(), "x/y/z", unsigned(i), "t::f", nullptr, unsigned(t));
        } catch (const Exception& e) {
          // Copying in the handler takes another block while the other threads take and return
          // theirs, and the text is then read from the copy.
          Exception copy(e);
          const std::string expected = message + "\nin t::f[] @ x/y/z(" + std::to_string(i) + ")";
          if (expected != copy.getMessage() || copy.errorCode() != unsigned(t)) ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(sizes(), (std::vector<KQint32>{freshFreeC, 0}));
}

}  // namespace
namespace frame {

// Two places to throw from: a plain static method, and a lambda inside a template method. The
// second must be reported as the method with its template argument, without the lambda.
struct Thrower {
  [[noreturn]] static void fail() { throwError("broken", "rev"); }
  template <class T>
  void failWith(T) const {
    [] { throwIOError("lost", nullptr); }();
  }
};

}  // namespace frame

TEST(ThrowFrame, QualifiedNameDropsReturnTypeParametersAndLambdas) {
  struct Case {
    const char* signature;
    const char* expected;
  } cases[] = {
      {"void kqcmd::Step::execute()", "kqcmd::Step::execute"},
      {"static void ns::A::f(int, const char*)", "ns::A::f"},
      {"std::vector<int> ns::B::g(std::map<int, int>) const", "ns::B::g"},
      {"void ns::C<T>::h(T) [with T = int]", "ns::C<T>::h"},
      {"ns::D::run()::<lambda()>", "ns::D::run"},
      {"int main()", "main"},
      {"plain", "plain"},
  };
  // The name is cut out of the compiler's signature text: return type, parameters, qualifiers, the
  // "with" part and a trailing lambda go, while template arguments of the class stay. Blanks and
  // commas inside template brackets must not end the name early.
  for (const auto& c : cases) EXPECT_EQ(qualifiedName(c.signature), c.expected) << c.signature;
}

TEST(ThrowFrame, CarriesTheThrowingFunctionItsSourceAndLine) {
  try {
    frame::Thrower::fail();
  } catch (const IOException&) {
    FAIL() << "a plain error is not an I/O error";
  } catch (const Exception& e) {
    const std::string text = e.getMessage();
    EXPECT_EQ(text.rfind("broken\nin kqxcp::frame::Thrower::fail[rev] @ ", 0), 0u) << text;
    EXPECT_NE(text.find("ExceptionTest.cpp("), std::string::npos) << text;
    EXPECT_EQ(e.errorCode(), Exception::noCodeC);
  }
  try {
    frame::Thrower().failWith(1.5);
  } catch (const IOException& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("lost\nin kqxcp::frame::Thrower::failWith<double>[] @ ", 0), 0u)
        << e.getMessage();
  }
  try {
    // An origin passed in replaces function, file and line together.
    throwError("named", "r", ErrorOrigin{"Known::name", "Known/src/File", 7});
  } catch (const Exception& e) {
    EXPECT_STREQ(e.getMessage(), "named\nin Known::name[r] @ Known/src/File(7)");
  }
}

TEST(ThrowFrame, CarriesTheCallersCodeAndTheSourceStemOnRequest) {
  // The throw has to stay exactly two lines below this one, because its line is part of the
  // expected text.
  const unsigned line = __LINE__ + 2;
  try {
    // With sourceStem the file name loses its extension: ExceptionTest instead of
    // ExceptionTest.cpp.
    throwCodedError("coded", "r", 400, ErrorOrigin{.sourceStem = true});
  } catch (const IOException&) {
    FAIL() << "a coded error is not an I/O error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.getMessage(),
                 ("coded\nin kqxcp::ThrowFrame_CarriesTheCallersCodeAndTheSourceStemOnRequest_Test::TestBody[r] @ "
                  "core/tests/ExceptionTest(" +
                  std::to_string(line) + ")")
                     .c_str());
    EXPECT_EQ(e.errorCode(), 400u);
  }
  try {
    // knownAs replaces the function name only; file and line are still those of this call.
    throwCodedIOError("io", nullptr, 7, knownAs("Known::name"));
  } catch (const IOException& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("io\nin Known::name[] @ core/tests/ExceptionTest.cpp(", 0), 0u)
        << e.getMessage();
    EXPECT_EQ(e.errorCode(), 7u);
  }
}

}  // namespace kqxcp
