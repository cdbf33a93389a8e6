// Who frees which buffer: padded images, hand-overs, arrays of images,
// vectors of components, plain blocks and allocated records. Run under the
// address sanitizer build to see leaks and double frees.
#include <gtest/gtest.h>

#include <vector>

#include "imaging-toolkit/AllocImage.h"
#include "imaging-toolkit/Containers.h"
#include "imaging-toolkit/ImageT.h"

namespace {

using namespace Nuvx;

std::vector<uchar> callerBuffer(int nA) {
  std::vector<uchar> buffer(std::size_t(nA), 0);
  for (int i = 0; i < nA; ++i) buffer[std::size_t(i)] = uchar(i * 7);
  return buffer;
}

TEST(Ownership, PadBorrowAdoptRelease) {
  std::vector<uchar> mine = callerBuffer(12);
  const std::vector<uchar> original = mine;
  {
    ImagePadT<uchar> pad;
    pad.borrow(mine.data(), 4, 3, 0.0f);
    EXPECT_EQ(pad.ownsBuffer(), 0);
    EXPECT_EQ(pad.count(), 12);
    uchar* out = nullptr;
    int width = -1, height = -1;
    pad.release(out, width, height);  // a borrower writes nothing
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(width, -1);
    pad.resize(3, 4, 0.0f);  // same count on a borrowed buffer: let go, fresh owned buffer
    EXPECT_EQ(pad.ownsBuffer(), 1);
    EXPECT_NE(pad.data(), mine.data());
  }
  EXPECT_EQ(mine, original);
  {
    ImagePadT<uchar> pad;
    pad.adopt(new uchar[6](), 3, 2, 1.5f);
    EXPECT_EQ(pad.ownsBuffer(), 1);
    EXPECT_EQ(pad.padValue(), 1.5f);
    uchar* out = nullptr;
    int width = 0, height = 0;
    pad.release(out, width, height);  // now the caller's; the pad borrows it
    EXPECT_EQ(pad.ownsBuffer(), 0);
    EXPECT_EQ(pad.padValue(), 0.0f);
    EXPECT_EQ(pad.data(), out);
    EXPECT_EQ(width, 3);
    pad.destroy();
    delete[] out;
  }
  {  // copies into a borrowed buffer of the same count, reallocates otherwise
    ImagePadT<uchar> source, borrower;
    source.adopt(new uchar[12](), 4, 3, 2.0f);
    source.fill(9);
    borrower.borrow(mine.data(), 6, 2, 0.0f);
    borrower.assign(source);
    EXPECT_EQ(borrower.data(), mine.data());
    EXPECT_EQ(borrower.ownsBuffer(), 0);
    EXPECT_EQ(mine[0], 9);
    EXPECT_EQ(borrower.width(), 4);
    ImagePadT<uchar> other;
    other.borrow(mine.data(), 2, 2, 0.0f);  // another count: let go, then owned
    other.assign(source);
    EXPECT_NE(other.data(), mine.data());
    EXPECT_EQ(other.ownsBuffer(), 1);
    EXPECT_EQ(other.padValue(), 2.0f);
  }
  {  // borrowBuffer leaves the other image its buffer
    ImageT<uchar> owner(5, 5);
    ImagePadT<uchar> view;
    view.borrowBuffer(owner, 0.0f);
    EXPECT_EQ(view.data(), owner.data());
  }
  {  // the int and float pads behave the same
    ImagePadT<float> floats;
    floats.resize(4, 4, 0.5f);
    floats.fill(1.0f);
    ImagePadT<int> ints;
    int local[4] = {1, 2, 3, 4};
    ints.borrow(local, 2, 2, 0.0f);
    ints.forgetBuffer();
    EXPECT_EQ(ints.data(), nullptr);
    EXPECT_EQ(local[3], 4);
  }
}

TEST(Ownership, TransferAndTakeOver) {
  {  // transferTo with keepDstBuffer 1: dst's buffer is left to its owner
    std::vector<uchar> mine = callerBuffer(4);
    ImageT<uchar> source(3, 3);
    uchar* sourceBuffer = source.data();
    ImagePadT<uchar> target;
    target.borrow(mine.data(), 2, 2, 0.0f);
    target.takeOwnership();  // pretend owning: keep=1 must still not free it
    source.transferTo(target, 1);
    EXPECT_EQ(target.data(), sourceBuffer);
    EXPECT_EQ(target.ownsBuffer(), 1);  // keeps its flag
    EXPECT_EQ(source.data(), nullptr);
    EXPECT_EQ(source.count(), 0);
    EXPECT_EQ(mine[1], 7);
  }
  {  // with 0 the destination's buffer is freed
    ImageT<uchar> source(3, 3), target(8, 8);
    source.transferTo(target, 0);
    EXPECT_EQ(target.width(), 3);
    EXPECT_EQ(target.roiX1(), 2);
  }
  {  // takeOver: the other image is emptied, its buffer now ours
    ImageT<uchar> a(4, 4), b(2, 2);
    a.setRoi(1, 1, 2, 2);
    uchar* buffer = a.data();
    b.takeOver(a);
    EXPECT_EQ(b.data(), buffer);
    EXPECT_EQ(b.roiX0(), 1);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_FALSE(a.roiActive());
    ImageT<uchar> c(7, 1);
    c.swap(b);
    EXPECT_EQ(c.data(), buffer);
    EXPECT_EQ(b.width(), 7);
  }
  {  // a borrowed buffer stays borrowed when another image takes it over
    std::vector<uchar> mine = callerBuffer(9);
    ImagePadT<uchar> view;
    view.borrow(mine.data(), 3, 3, 0.0f);
    ImageT<uchar> taker;
    taker.takeOver(view);
    EXPECT_EQ(taker.data(), mine.data());
    EXPECT_EQ(view.ownsBuffer(), 0);
  }  // taker must not free the caller's vector
  {
    ImageT<uchar> image;
    uchar* buffer = new uchar[6];
    image.attach(buffer, 3, 2);
    uchar* out = nullptr;
    int width = 0, height = 0;
    image.release(out, width, height);
    EXPECT_EQ(out, buffer);
    EXPECT_EQ(image.count(), 0);
    delete[] out;
  }
}

TEST(Ownership, ArraysVectorsAndBlocks) {
  {  // arrays of images are destroyed element by element through the base
    ImageT<float>* floats = new ImageT<float>[3];
    for (int i = 0; i < 3; ++i) floats[i].create(i + 2, 2, float(i));
    delete[] floats;
    ImageT<uchar>* bytes = new ImagePadT<uchar>;
    static_cast<ImagePadT<uchar>*>(bytes)->adopt(new uchar[4], 2, 2, 0.0f);
    delete bytes;  // virtual destructor: the adopted buffer is freed
  }
  {
    TImagePyramid<uchar, uchar> pyramid;
    EXPECT_EQ(pyramid.level(0), nullptr);
    ImageT<uchar> source(16, 16);
    pyramid.setSource(&source);
    pyramid.allocateLevels(3);
    for (int i = 0; i < 3; ++i) pyramid.level(i)->create(8 >> i, 8 >> i);
    EXPECT_EQ(pyramid.level(-1), pyramid.level(0));
    EXPECT_EQ(pyramid.level(3), pyramid.level(0));
    EXPECT_EQ(pyramid.level(2)->width(), 2);
    EXPECT_EQ(pyramid.source(), &source);  // never freed by the pyramid
  }
  {
    VecT<CComp> components;
    components.resize(3);
    components.at(2)->area = 5.0f;
    components.at(2)->centre = Coord2D<float>(1.0f, 2.0f);
    components.reserve(20);  // new elements default-constructed, old ones copied
    EXPECT_EQ(components.count(), 3);
    EXPECT_EQ(components.at(2)->area, 5.0f);
    EXPECT_EQ(components.at(2)->centre.y, 2.0f);
    EXPECT_EQ(components.at(10)->centre.x, 0.0f);
    CCTable<CComp> table;
    table.components.resize(4);
    table.valid.assign(4, 1);
    table.selected.assign(4, 0);
    EXPECT_EQ(*table.valid.at(3), 1);
    VecT<int> empty;
    empty.release();
    EXPECT_EQ(empty.items(), nullptr);
    EXPECT_EQ(empty.capacity(), 0);
    int* handed = nullptr;
    {
      VecT<int> vector;
      vector.push(1);
      handed = vector.items();
      vector.forget();  // handed elsewhere
    }
    delete[] handed;
  }
  {
    ImagePlainT<uchar> plain;
    plain.borrow(nullptr, 1024, 4096, 1);
    EXPECT_EQ(plain.allocate2048(), nullptr);  // same element count: kept, as borrowed
    EXPECT_EQ(plain.width(), 2048);
    EXPECT_EQ(plain.ownsBuffer(), 0);
    plain.clear();
    uchar* block = plain.allocate2048();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(plain.ownsBuffer(), 1);
    EXPECT_EQ(plain.pixelAddress(3, 1), block + 2051);
    std::vector<uchar> mine = callerBuffer(16);
    ImagePlainT<uchar> view;
    view.borrow(mine.data(), 4, 4, 1);
  }
  {
    AllocatedImage* record = allocImage(4, 3, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<char*>(record->secondPlane) - static_cast<char*>(record->plane), 48);
    freeImage(record);
    record = allocImage(5, 5, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->secondPlane, nullptr);
    freeImage(record);
  }
}

TEST(Ownership, TwoBandPixelsKeepTheirOwnEnd) {
  using Band = TPixBands<float, 2>;
  Band a(3.0f);
  Band b(a);
  EXPECT_EQ(b.bandsEnd, b.bands + 2);
  b = a;
  EXPECT_EQ(b.bandsEnd, b.bands + 2);
  EXPECT_EQ(a.mean(), 3.0f);

  ImageT<Band> image;
  Band* buffer = new Band[6];
  image.attach(buffer, 3, 2);
  EXPECT_EQ(image.count(), 6);
  EXPECT_EQ(image.lineBytes(), 3 * int(sizeof(Band)));
  EXPECT_EQ(image.totalBytes(), 6 * int(sizeof(Band)));
  EXPECT_EQ(image.pixelAt(2, 1), buffer + 5);
  image.fill(Band(0.0f));
  image.data()[5].bands[1] = 5.0f;
  ImageT<Band> copy;
  image.copyTo(copy);
  for (int i = 0; i < copy.count(); ++i) EXPECT_EQ(copy.data()[i].bandsEnd, copy.data()[i].bands + 2);
  EXPECT_EQ(copy.data()[5].bands[1], 5.0f);
  ImageT<float> reference(3, 2, 0.0f);
  copy.matchSize(reference);  // same size: kept
  EXPECT_EQ(copy.data()[5].bands[1], 5.0f);
  ImageT<float> larger(4, 2, 0.0f);
  copy.matchSize(larger);
  EXPECT_EQ(copy.data()[7].bands[0], 0.0f);
  EXPECT_EQ(copy.data()[7].bandsEnd, copy.data()[7].bands + 2);
  ImageT<Band> target(2, 2, Band(1.0f));
  Band* targetBuffer = target.data();
  image.transferTo(target, 0);  // target's old buffer freed
  EXPECT_EQ(target.data(), buffer);
  EXPECT_NE(target.data(), targetBuffer);
}

}  // namespace
