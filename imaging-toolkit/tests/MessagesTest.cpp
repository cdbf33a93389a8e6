// Every text and throw of the toolkit's classes, captured byte for byte.
#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/AllocImage.h"
#include "imaging-toolkit/Allocation.h"
#include "imaging-toolkit/Containers.h"
#include "imaging-toolkit/Coord.h"
#include "imaging-toolkit/Histogram.h"
#include "imaging-toolkit/ImageT.h"

namespace {

using namespace Nuvx;
using toolkit_testing::capture;

// Drives the toolkit's classes into invalid sizes, failing allocations and bad indices, and pins
// down what they print, throw and leave behind. The first test walks a table: each action runs
// under capture, and its two output streams and thrown value are compared with literals. The
// second makes such calls again and inspects the state of the objects afterwards. Objects are
// shared between steps in both tests, so order matters: a step may rely on what an earlier one
// left. A failure armed with failAllocationAfter is disarmed with 0 before checking goes on.
struct MessageCase {
  const char* name;
  std::function<void()> action;
  std::string out;
  std::string err;
  std::string thrown;
};

TEST(ToolkitMessages, TextsAndThrowsByteForByte) {
  // The actions capture these objects by reference, so they must outlive the table, and a case
  // sees what earlier cases did to them.
  ImageT<uchar> bytes;
  ImageT<float> floats;
  ImageT<int> ints;
  ImageT<TPixBands<float, 2>> bands;
  VecT<int> vector;
  HistogramT<int> histogram;
  // Thrown values are written as a kind and a value, such as "int -1" or "text ..."; an empty
  // string stands for no throw.
  const std::vector<MessageCase> cases = {
      {"create_woinit 0 x 5", [&] { bytes.create_woinit(1, 0, 5); }, "",
       "\n [create_woinit]: *** Warning: width  = 0 is an invalid size (using 0)", ""},
      {"create_woinit -3 x 0", [&] { bytes.create_woinit(1, -3, 0); }, "",
       "\n [create_woinit]: *** Warning: width  = -3 is an invalid size (using 0)"
       "\n[create_woinit]: *** Warning: height = 0 is an invalid size (using 0)\n\n",
       ""},
      {"create_woinit height only", [&] { ints.create_woinit(1, 4, -2); }, "",
       "\n[create_woinit]: *** Warning: height = -2 is an invalid size (using 0)\n\n", ""},
      {"create_woinit kind 7", [&] { bytes.create_woinit(7, 10, 10); },
       "", "\n\n [create_woinit]: ****** Unknown ImageT Type ******\n\n", ""},
      {"create 0 x 5", [&] { floats.create(0, 5, 1.0f); }, "",
       "\n[create]: *** Warning: width  = 0 is an invalid size (using 0)", ""},
      {"create 0 x 0", [&] { floats.create(0, 0, 1.0f); }, "",
       "\n[create]: *** Warning: width  = 0 is an invalid size (using 0)"
       "\n[create]: *** Warning: height = 0 is an invalid size (using 0)\n\n",
       ""},
      {"two-band create 3 x -1", [&] { bands.create(3, -1, TPixBands<float, 2>(1.0f)); }, "",
       "\n[create]: *** Warning: height = -1 is an invalid size (using 0)\n\n", ""},
      {"count beyond 32 bits", [&] { bytes.create_woinit(1, 65536, 65536); }, "",
       "\n[create_woinit]: *** Warning: width x height = 65536 x 65536 is an invalid size (using 0)\n\n", ""},
      {"failed allocation in create_woinit",
       [&] {
         // Argument 1 makes the next allocation fail, so it is armed inside the action, directly
         // before the call under test.
         failAllocationAfter(1);
         bytes.create_woinit(1, 10, 10);
       },
       "", "\n[create_woinit]: *** Fatal: unable to allocate 100 elements ***\n", "int -1"},
      {"failed allocation in create",
       [&] {
         failAllocationAfter(1);
         floats.create(3, 2, 7.5f);
       },
       "", "\n[create]: *** Fatal: unable to allocate 6 elements ***\n", "int -1"},
      {"failed allocation in allocate",
       [&] {
         failAllocationAfter(1);
         floats.allocate(4, 4);
       },
       "", "\n*** Fatal: unable to allocate 16 elements ***\n", "int -1"},
      {"allocate beyond 32 bits", [&] { floats.allocate(65536, 65536); }, "",
       "\n*** Fatal: unable to allocate 4294967296 elements ***\n", "int -1"},
      {"byte size beyond 32 bits", [&] { floats.create_woinit(1, 40000, 20000); }, "",
       "\n[create_woinit]: *** Fatal: unable to allocate 800000000 elements ***\n", "int -1"},
      {"VecT grows 8 to 16",
       [&] {
         // Eight items fit the first block, so the ninth push is the one that grows it to 16.
         for (int i = 0; i < 9; ++i) vector.push(i);
       },
       "", "", ""},
      {"VecT growth fails",
       [&] {
         // Relies on the nine items of the previous case: seven more fill all 16 places, so the
         // push of 16 must grow and meets the armed failure.
         for (int i = 9; i < 16; ++i) vector.push(i);
         failAllocationAfter(1);
         vector.push(16);
       },
       "", "", "text VecT allocation failed\n"},
      {"histogram index 256", [&] { histogram.add(256); }, "", "index = 256\n", ""},
      {"histogram index -1", [&] { histogram.add(-1); }, "", "index = -1\n", ""},
      {"Get_CDF index 256", [&] { EXPECT_EQ(histogram.Get_CDF(256), 0.0f); }, "", "Wrong index in HISTOGRAM::Get_CDF",
       ""},
      {"Gaussian kernel on 2 x 3",
       [&] {
         // A valid size, created without any text, so the -5 can come only from
         // makeGaussianKernel.
         floats.create(2, 3, 0.0f);
         floats.makeGaussianKernel(1.0f);
       },
       "", "", "int -5"},
      {"allocImage bad type", [&] { EXPECT_EQ(allocImage(4, 3, 3), nullptr); }, "", "allocImage: Bad type 3\n", ""},
      {"allocImage plane fails",
       [&] {
         // With 2 the first allocation succeeds and the second fails; the caller gets the same
         // text and null pointer as when the first one fails.
         failAllocationAfter(2);
         EXPECT_EQ(allocImage(4, 3, 2), nullptr);
       },
       "", "allocImage: Insufficient memory\n", ""},
      {"allocImage record fails",
       [&] {
         failAllocationAfter(1);
         EXPECT_EQ(allocImage(4, 3, 0), nullptr);
       },
       "", "allocImage: Insufficient memory\n", ""},
      {"Coord2D<float> print", [] { Coord2D<float>(1.5f, 2.0f).print(); }, "", "(x,y)=(1.5, 2)\n", ""},
      {"Coord2D<int> print", [] { Coord2D<int>(-7, 12).print(); }, "", "(x,y)=(-7, 12)\n", ""},
      {"Coord3D print", [] { Coord3D<float>(1, 2, 3).print(); }, "", "(x,y,z)=(1, 2, 3)\n", ""},
  };
  for (const MessageCase& c : cases) {
    // The checks below are shared by all cases, so a failure needs the case name to be traceable.
    SCOPED_TRACE(c.name);
    const toolkit_testing::Captured got = capture(c.action);
    // Disarmed before the comparisons and the next case, even if the action never reached the
    // failing allocation.
    failAllocationAfter(0);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.thrown, c.thrown);
  }
}

TEST(ToolkitMessages, StatesAfterTheMessages) {
  ImageT<uchar> image;
  capture([&] { image.create_woinit(1, 0, 5); });
  EXPECT_EQ(image.count(), 0);
  EXPECT_EQ(image.data(), nullptr);
  EXPECT_TRUE(image.roiActive());
  // The last column is inclusive, so width 0 gives 0 - 1 = -1. The row bound is -1 too although
  // height 5 was valid: one bad side empties both.
  EXPECT_EQ(image.roiX1(), -1);
  EXPECT_EQ(image.roiY1(), -1);

  // An unknown kind changes nothing: no count is recorded without a buffer.
  image.create(4, 4);
  // Keeping the address shows that the rejected calls neither replace nor release the buffer.
  uchar* buffer = image.data();
  capture([&] { image.create_woinit(7, 10, 10); });
  EXPECT_EQ(image.kind(), 1);
  EXPECT_EQ(image.count(), 16);
  EXPECT_EQ(image.data(), buffer);
  EXPECT_EQ(image.width(), 4);
  // Kind 3 is turned away like kind 7: the count stays 4 x 4 = 16, not 100.
  capture([&] { image.create_woinit(3, 10, 10); });
  EXPECT_EQ(image.count(), 16);
  EXPECT_EQ(image.data(), buffer);

  // A failed allocation leaves the image empty, not a count without a buffer.
  const auto failed = capture([&] {
    failAllocationAfter(1);
    image.create_woinit(1, 20, 20);
  });
  failAllocationAfter(0);
  EXPECT_EQ(failed.thrown, "int -1");
  EXPECT_EQ(image.data(), nullptr);
  EXPECT_EQ(image.count(), 0);
  EXPECT_EQ(image.width(), 0);
  image.create(2, 2);  // usable again
  EXPECT_EQ(image.count(), 4);

  // A count beyond 32 bits is an invalid size: empty image, no wrapped count.
  capture([&] { image.create_woinit(1, 50000, 50000); });
  // 50000 x 50000 = 2,500,000,000 is above 2,147,483,647, the largest signed 32-bit value;
  // wrapped, it would be negative.
  EXPECT_EQ(image.count(), 0);
  EXPECT_EQ(image.data(), nullptr);

  // The failed VecT growth left the vector as it was.
  VecT<int> vector;
  for (int i = 0; i < 8; ++i) vector.push(i);
  EXPECT_EQ(vector.capacity(), 8);
  vector.push(8);
  EXPECT_EQ(vector.capacity(), 16);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(*vector.at(i), i);
  // The address, capacity and count together show that a failed reserve keeps the old block.
  int* items = vector.items();
  failAllocationAfter(1);
  // The thrown type is a plain C string, unlike the int thrown by the image classes.
  EXPECT_THROW(vector.reserve(40), const char*);
  failAllocationAfter(0);
  EXPECT_EQ(vector.items(), items);
  EXPECT_EQ(vector.capacity(), 16);
  EXPECT_EQ(vector.count(), 9);

  // A bad histogram index changes nothing.
  HistogramT<int> histogram;
  capture([&] { histogram.add(256); });
  EXPECT_EQ(histogram.total(), 0.0f);
}

}  // namespace
