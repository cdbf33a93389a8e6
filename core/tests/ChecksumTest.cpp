/*
 * Pins the MD5 digest and its 64-bit form, the angle and radius maths, the stopwatch, the observer
 * list and the flush-to-zero probe to known results. No test relies on objects left by another
 * one. What outlives a test is process or thread state, such as the counter frequency and the SSE
 * control register, and the test that switches that register saves it first and puts it back.
 */
#include "core/Checksum.h"
#include "core/MathUtils.h"
#include "core/Observable.h"
#include "core/PerfCount.h"
#include "core/Subnormal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

namespace {

// A pieceA of 0 feeds the text in a single update. For an empty text the piece is then 0 too, but
// the loop condition 0 < 0 fails at once, so the zero step cannot loop forever and the digest is
// that of no input.
std::string md5Hex(const std::string& textA, unsigned pieceA = 0) {
  kqutl::MD5Context context;
  kqutl::MD5Init(&context);
  const auto* bytes = reinterpret_cast<const unsigned char*>(textA.data());
  const unsigned piece = pieceA == 0 ? unsigned(textA.size()) : pieceA;
  for (unsigned at = 0; at < textA.size(); at += piece) {
    // The last piece is cut to what is left: 80 characters in pieces of 7 give eleven full updates
    // and one of 3 bytes at offset 77.
    kqutl::MD5Update(&context, bytes + at, std::min<unsigned>(piece, unsigned(textA.size()) - at));
  }
  unsigned char digest[16];
  kqutl::MD5Final(digest, &context);
  std::string hex;
  // Two hex digits and the terminating zero that snprintf writes.
  char two[3];
  for (unsigned char b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

TEST(MD5, Rfc1321TestSuite) {
  const std::pair<std::string, std::string> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : suite) {
    EXPECT_EQ(md5Hex(text), digest) << text;
    EXPECT_EQ(md5Hex(text, 7), digest) << text;  // fed in pieces across block borders
  }
  // 244 full pieces of 4096 bytes and one of 576. These pieces end on MD5's 64-byte block borders,
  // unlike the pieces of 7 above, so a single update spans many whole blocks.
  EXPECT_EQ(md5Hex(std::string(1000000, 'a'), 4096), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MD5, SixtyFourBitChecksum) {
  // The value is the first eight digest bytes read with the lowest byte first: 90 01 50 98 3c d2
  // 4f b0 becomes 0xB04FD23C98500190.
  EXPECT_EQ(kqutl::calculate64bitChecksum("abc", 3), 0xB04FD23C98500190ull);
  // A null pointer is accepted with length 0 and gives the checksum of the empty message.
  EXPECT_EQ(kqutl::calculate64bitChecksum(nullptr, 0), 0x04B2008FD98C1DD4ull);
  std::string buffer(1000, 'q');
  const std::string copy = buffer;
  // Two separate buffers with equal bytes, so the checksum must depend on content and not on the
  // address.
  EXPECT_EQ(kqutl::calculate64bitChecksum(buffer.data(), 1000), kqutl::calculate64bitChecksum(copy.data(), 1000));
  buffer[500] = 'r';
  EXPECT_NE(kqutl::calculate64bitChecksum(buffer.data(), 1000), kqutl::calculate64bitChecksum(copy.data(), 1000));
}

TEST(MathUtils, ConstantsAndPolarForm) {
  using kqutl::MathUtils;
  // Compared exactly: the constants are rounded to these digits, and a more precise value would
  // fail here.
  EXPECT_EQ(MathUtils::pi(), 3.1415926536);
  EXPECT_EQ(MathUtils::degToRad(), 0.01745329252);
  EXPECT_EQ(MathUtils::radToDeg(), 57.29577951289617);
  struct Case {
    double u, v, angle, radius;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 1.5707963, 1}, {0, -1, 3.1415926, 1}, {-1, 0, 4.7123890, 1},
               {0, 1, 0, 1}, {3, 4, 0.6435011, 5}, {0, 1e-11, 0, 1e-11}};
  // The angle starts at the positive v axis and grows towards positive u, from 0 up to below two
  // pi: (1, 0) gives a quarter turn, (0, -1) a half, (-1, 0) three quarters. For (3, 4) it is
  // atan(3/4) = 0.6435 with radius 5. The origin has no direction and gives 0 for both.
  for (const Case& c : cases) {
    // Starting at -1 shows up an output that was left unwritten, even where the right answer is 0.
    double angle = -1, radius = -1;
    MathUtils::calcAngleAndRadius(c.u, c.v, angle, radius);
    EXPECT_NEAR(angle, c.angle, 1e-6) << c.u << "," << c.v;
    EXPECT_NEAR(radius, c.radius, 1e-12);
    float angleF = -1, radiusF = -1;
    MathUtils::calcAngleAndRadius(float(c.u), float(c.v), angleF, radiusF);
    // Single precision needs the wider tolerance.
    EXPECT_NEAR(angleF, c.angle, 1e-5) << c.u << "," << c.v;
  }
}

TEST(PerfCount, MeasuresSecondsSinceRestart) {
  kqutl::PerfCount watch;
  EXPECT_GT(kqutl::PerfCount::frequencyM.load(), 0);
  EXPECT_GT(watch.elapsedSec(), 0.0);  // from the counter value -1
  watch.restart();
  // The sleep lasts at least 50 ms, so the lower bounds are firm; the upper bound of 5 s just
  // leaves room for a loaded machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const double seconds = watch.elapsedSec();
  EXPECT_GE(seconds, 0.05);
  EXPECT_LT(seconds, 5.0);
  EXPECT_GE(watch.elapsed(), 50000000);
  // The copy takes over the start point and keeps measuring from it, so a later reading cannot be
  // smaller.
  const kqutl::PerfCount copy = watch;
  EXPECT_GE(copy.elapsedSec(), seconds);
}

// Writes its number into a log shared by reference, so the log shows who was called and in which
// order. The vector must outlive the recorder.
class Recorder : public kqutl::Observer {
public:
  Recorder(std::vector<int>& logA, int idA) : logM(logA), idM(idA) {}
  void update(kqutl::Observable*) override { logM.push_back(idM); }

private:
  std::vector<int>& logM;
  int idM;
};

TEST(Observable, NotifiesEveryObserverInOrderOncePerChange) {
  std::vector<int> calls;
  Recorder first(calls, 1), second(calls, 2), stranger(calls, 3);
  kqutl::Observable subject;
  subject.addObserver(&first);
  subject.addObserver(&second);
  // A second registration is kept as an entry of its own, while the null added next leaves no
  // trace in the calls.
  subject.addObserver(&first);
  subject.addObserver(nullptr);
  subject.notifyObserver();
  EXPECT_TRUE(calls.empty());
  subject.setChanged();
  subject.notifyObserver();
  // The first notification used up the change mark, so this one calls nobody.
  subject.notifyObserver();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));
  subject.deleteObserver(&stranger);
  // Removes just the first of the two entries: 1, 2, 1 becomes 2, 1, which is what the next change
  // appends. Removing the unregistered stranger before it had no effect.
  subject.deleteObserver(&first);
  subject.setChanged();
  subject.notifyObserver();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2, 1}));
}

TEST(Subnormal, FlushToZeroMakesTheSlowPassFast) {
  // The register belongs to the thread and would carry its modes into later tests, so the whole
  // value is kept and written back below.
  const unsigned before = _mm_getcsr();
  kqutl::Subnormal check;
  kqutl::Subnormal::ftzOn();
  // 0x8000 is flush-to-zero for results and 0x0040 is denormals-are-zero for operands; both must
  // be on.
  EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
  check.run();
  kqutl::Subnormal::ftzOff();
  EXPECT_EQ(_mm_getcsr() & 0x8040u, 0u);
  _mm_setcsr(before);
  EXPECT_EQ(check.msg().rfind("total slow: ", 0), 0u);
  // The marker is 11 characters long with its newline, so the number begins at ratioAt + 11.
  const std::size_t ratioAt = check.msg().find("\nslow/fast=");
  ASSERT_NE(ratioAt, std::string::npos);
  // The verdict follows the measured ratio; the ratio itself depends on the
  // machine's load, so it is not asserted.
  const double ratio = std::stod(check.msg().substr(ratioAt + 11));
  EXPECT_EQ(check.isFtzOk(), ratio < 2) << check.msg();
  check.clear();
  EXPECT_EQ(check.msg(), "");
}

}  // namespace
