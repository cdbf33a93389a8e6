// Readers and writers on several threads at once, each with its own images
// (run under -DSANITIZE=thread).
#include "CodecSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace codectest;
using kqioi::IOImage;

TEST(CodecThreads, EightThreadsEncodeAndDecodeAlike) {
  using Writer = void (IOImage::*)(std::ostream&, const kqioi::WriteParams*) const;
  const Writer writers[] = {&IOImage::writeJpeg, &IOImage::writeJp2, &IOImage::writePng, &IOImage::writeBmp,
                            &IOImage::writePpm, &IOImage::writeJpegToken};
  // The expected bytes are made on one thread before the others start; afterwards the threads only
  // read them.
  wtimg::ByteImage reference = testImage(48, 40, 3);
  std::vector<std::string> expected;
  for (Writer writer : writers) expected.push_back(encode(reference, writer));
  // One counter for each thread, so no lock is needed. They are compared only after every thread
  // has joined.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Built inside the thread, so the threads share no pixel buffer.
      wtimg::ByteImage image = testImage(48, 40, 3);
      for (int round = 0; round < 5; ++round) {
        for (std::size_t w = 0; w < std::size(writers); ++w) {
          const std::string bytes = encode(image, writers[w]);
          const std::unique_ptr<wtimg::Image> back = decode(bytes);
          if (bytes != expected[w] || back->width() != 48) ++mismatches[t];
        }
        // The first 100 bytes of the JPEG serve as damaged input. The exception must be caught
        // here, since one leaving a thread function ends the process.
        try {  // failures on several threads at once
          decode(expected[0].substr(0, 100));
        } catch (const kqioi::ImageIOException&) {
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}
