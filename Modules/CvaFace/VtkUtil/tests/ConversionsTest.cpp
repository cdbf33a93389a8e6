// Image import and export through VTK (extent, flip, byte-exact round trip,
// refusals) and the 4 x 4 matrix conversions. No display needed.
#include "VtkTestSupport.h"

#include "CvaImage/ColorImage.h"
#include "Matrix/Matrix"
#include "VtkUtil/ExportImage.h"
#include "VtkUtil/Functions.h"
#include "VtkUtil/ImportImage.h"

#include <gtest/gtest.h>

#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkTransform.h>

#include <cmath>

namespace {

using vtktest::errorText;
using vtktest::makeImage;

// Refusals matches this text at position 0 of the error, followed at once by the case's own
// message, so a change in the order or line breaks of the exporter's text fails every case there.
constexpr const char* exportPrefixC = "ExportImage::updateImage:\n";

// The three weights make neighbouring columns, rows and channels differ, so a swapped axis, a
// missing flip or a channel mix-up shows as a wrong value. The modulus keeps the result within 0
// to 255: pixel (1, 3) of channel 0 gives 7 + 39 = 46.
int pattern(unsigned xA, unsigned yA, unsigned cA) { return int((xA * 7 + yA * 13 + cA * 101) % 256); }

TEST(ImportImageTest, ExtentComponentsAndFlip) {
  auto image = makeImage(640, 480, 3, pattern);
  kqvut::ImportImage import;
  import.SetInput(*image);
  vtkImageData* data = import.GetOutput();
  int extent[6];
  data->GetExtent(extent);
  // VTK extents are inclusive pairs for each axis, so 640 columns end at 639 and a single slice is
  // 0 to 0.
  EXPECT_EQ(std::vector<int>(extent, extent + 6), (std::vector<int>{0, 639, 0, 479, 0, 0}));
  EXPECT_EQ(data->GetNumberOfScalarComponents(), 3);
  EXPECT_EQ(data->GetScalarType(), VTK_UNSIGNED_CHAR);
  // VTK row 0 is the image's bottom row.
  for (auto [x, vtkRow] : {std::pair{0, 0}, {639, 0}, {17, 479}, {320, 200}})
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(data->GetScalarComponentAsDouble(x, vtkRow, 0, c), pattern(x, 479 - vtkRow, c))
          << x << ", " << vtkRow << ", " << c;
  // The output object stays the same across inputs.
  auto other = makeImage(5, 3, 1, pattern);
  import.SetInput(*other);
  // The pointer was fetched before the second SetInput. A consumer may therefore hold on to it,
  // and the checks below read the new size and channel count through that old pointer.
  EXPECT_EQ(import.GetOutput(), data);
  data->GetExtent(extent);
  EXPECT_EQ(extent[1], 4);
  EXPECT_EQ(data->GetNumberOfScalarComponents(), 1);
}

TEST(ImportImageTest, CopiesShareThePipeline) {
  auto image = makeImage(4, 4, 1, pattern);
  kqvut::ImportImage first;
  first.SetInput(*image);
  {
    kqvut::ImportImage copy(first);
    kqvut::ImportImage assigned;
    // The assigned object had a pipeline of its own until here and now has to give the output of
    // the first. Both copies are destroyed at the end of this block.
    assigned = copy;
    EXPECT_EQ(copy.GetOutput(), first.GetOutput());
    EXPECT_EQ(assigned.GetOutput(), first.GetOutput());
  }
  // Reading through the first object after its copies are gone shows that their destruction left
  // the shared output alive. VTK row 0 of a 4-row image is image row 3, so the expected value is
  // 46.
  EXPECT_EQ(first.GetOutput()->GetScalarComponentAsDouble(1, 0, 0, 0), pattern(1, 3, 0));
}

// An image of a type code the library does not know.
class OddImage : public wtimg::Image {
public:
  // Size, channel count and channel order are ordinary ones, which leaves the type code as the
  // reason for a refusal.
  explicit OddImage(int codeA) : Image(2, 2, 1, wtimg::channelSequenceGray, nullptr), codeM(codeA) {}
  wtimg::ImageType type() const override { return wtimg::ImageType(codeM); }
  // Both ways of copying go through the copy constructor, which carries codeM along, so a
  // duplicate reports the same odd code.
  Image* copy() const override { return new OddImage(*this); }
  Image* deepCopy() const override { return new OddImage(*this); }

private:
  int codeM;
};

TEST(ImportImageTest, UnknownTypeCodesAndEmptyImagesAreRefused) {
  auto image = makeImage(3, 2, 1, pattern);
  kqvut::ImportImage import;
  import.SetInput(*image);
  // Code 1 is missing from the list because it belongs to colour images, which are accepted at the
  // end of this test. The number is part of the expected text, so the message has to report the
  // code it was given.
  for (int code : {2, 7, -1}) {
    OddImage odd(code);
    EXPECT_NE(errorText([&] { import.SetInput(odd); }).find("unknown image type code " + std::to_string(code)),
              std::string::npos);
  }
  wtimg::ByteImage empty(0, 0, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  EXPECT_NE(errorText([&] { import.SetInput(empty); }).find("at least 1 x 1"), std::string::npos);
  // Row padding would be read as pixels.
  wtimg::ByteImage padded(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  // The padding is set through reallocate, on an object that was built 1 x 1. The new 4 x 3 grey
  // layout is otherwise acceptable, so the padding is what gets it refused.
  padded.reallocate(4, 3, 1, wtimg::channelSequenceGray, wtimg::dataOrderPixel, 2);
  EXPECT_NE(errorText([&] { import.SetInput(padded); }).find("an unpadded image"), std::string::npos);
  // The previous input stays.
  int extent[6];
  import.GetOutput()->GetExtent(extent);
  // Last column 2 belongs to the 3-wide first input. Had a refused image got through, this would
  // be 1 for the 2 x 2 odd image or 3 for the padded one.
  EXPECT_EQ(extent[1], 2);
  // A colour image (type 1, 8-bit samples) is taken.
  wtimg::ColorImage colour(2, 2, nullptr);
  EXPECT_EQ(errorText([&] { import.SetInput(colour); }), "(nothing thrown)");
}

TEST(ExportImageTest, ImportThenExportIsByteExact) {
  // The small sizes have rows of 3 or 21 bytes, not multiples of 4, so rows aligned on either side
  // would break the comparison. The pair 7 x 3 and 3 x 7 would show width and height being
  // swapped.
  for (auto [width, height, channels] : {std::tuple{640u, 480u, 3u}, {1u, 1u, 1u}, {7u, 3u, 3u}, {3u, 7u, 1u}}) {
    auto image = makeImage(width, height, channels, pattern);
    kqvut::ImportImage import;
    import.SetInput(*image);
    kqvut::ExportImage exporter;
    exporter.SetInputConnection(import.GetOutputPort());
    // The target starts at 1 x 1, so the exporter has to resize it. The size checks below are
    // ASSERTs because the byte comparison reads as many bytes from the target as the source holds,
    // and would run past the end of a smaller one.
    wtimg::ByteImage target(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
    exporter.UpdateImage(target);
    ASSERT_EQ(target.width(), width);
    ASSERT_EQ(target.height(), height);
    ASSERT_EQ(target.channels(), channels);
    EXPECT_EQ(target.channelSequence(), channels == 1 ? wtimg::channelSequenceGray : wtimg::channelSequenceRgb);
    // Import turns the rows upside down and export has to turn them back, which is why the bytes
    // can be compared in order without any row arithmetic.
    EXPECT_TRUE(std::equal(image->bytePixelPtr(), image->bytePixelPtr() + image->byteCount(), target.bytePixelPtr()))
        << width << " x " << height << " x " << channels;
    // The data form, and the variant that makes its own image.
    kqvut::ExportImage fromData;
    fromData.SetInput(import.GetOutput());
    // The form without a target returns a raw pointer that the caller has to delete, hence the
    // unique_ptr.
    std::unique_ptr<wtimg::Image> made(fromData.UpdateImage());
    EXPECT_TRUE(std::equal(image->bytePixelPtr(), image->bytePixelPtr() + image->byteCount(), made->bytePixelPtr()));
  }
}

vtkNew<vtkImageData> vtkImage(int widthA, int heightA, int depthA, int componentsA, int typeA) {
  vtkNew<vtkImageData> data;
  // The upper ends are inclusive, hence the - 1: a depth of 1 gives the slice range 0 to 0. No
  // sample values are written here, so callers should check only sizes and messages.
  data->SetExtent(0, widthA - 1, 0, heightA - 1, 0, depthA - 1);
  data->AllocateScalars(typeA, componentsA);
  return data;
}

TEST(ExportImageTest, Refusals) {
  struct Case {
    const char* name;
    int depth, components, type;
    const char* message;
    // Tells whether the target has already taken the source's size when the refusal comes. A wrong
    // sample type is reported after the resize, so the target is 6 wide by then, while a wrong
    // channel or slice count leaves it at 2.
    bool reallocated;
  };
  const Case cases[] = {
      {"two components", 1, 2, VTK_UNSIGNED_CHAR, "vtk image must either have 1 or 3 channels", false},
      {"four components", 1, 4, VTK_UNSIGNED_CHAR, "vtk image must either have 1 or 3 channels", false},
      {"float samples", 1, 1, VTK_FLOAT, "Can't convert vtk data type to unsigned char", true},
      {"short samples", 1, 3, VTK_SHORT, "Can't convert vtk data type to unsigned char", true},
      {"two slices", 2, 1, VTK_UNSIGNED_CHAR, "Can't convert vtk data type to 2d images", false},
  };
  for (const Case& c : cases) {
    auto data = vtkImage(6, 4, c.depth, c.components, c.type);
    kqvut::ExportImage exporter;
    exporter.SetInput(data);
    wtimg::ByteImage target(2, 2, 1, 0, nullptr, wtimg::unitNone, 0, 0);
    const std::string text = errorText([&] { exporter.UpdateImage(target); });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The expected text stops after the @ sign, which leaves the source position that follows it
    // unchecked.
    EXPECT_EQ(text.rfind(std::string(exportPrefixC) + c.message + "\nin kqvut::ExportImage::UpdateImage[$Revision: 1.8 $] @ ", 0), 0u)
        << c.name << ": " << text;
    EXPECT_EQ(target.width(), c.reallocated ? 6u : 2u) << c.name;
  }
  // A target that is not a byte image is refused before anything changes.
  auto data = vtkImage(6, 4, 1, 3, VTK_UNSIGNED_CHAR);
  // This source has three 8-bit channels and one slice, which a byte image would accept, so the
  // kind of target is the sole ground for refusal.
  kqvut::ExportImage exporter;
  exporter.SetInput(data);
  wtimg::ColorImage colour(2, 2, nullptr);
  EXPECT_NE(errorText([&] { exporter.UpdateImage(colour); }).find("only byte images can be filled"), std::string::npos);
  EXPECT_EQ(colour.width(), 2u);
  // Nothing to export.
  kqvut::ExportImage unconnected;
  wtimg::ByteImage target(2, 2, 1, 0, nullptr, wtimg::unitNone, 0, 0);
  EXPECT_NE(errorText([&] { unconnected.UpdateImage(target); }).find("no vtk image to export"), std::string::npos);
}

wtmtx::Matrix matrixOf(vtkMatrix4x4* sourceA) {
  wtmtx::Matrix m(4, 4);
  // Matrix takes the column first and VTK the row first, so i and j change places. The narrowing
  // to float is one reason why the turns are compared with a tolerance of 1e-6 and not exactly.
  for (unsigned i = 0; i < 4; ++i)
    for (unsigned j = 0; j < 4; ++j) m.setValue(j, i, float(sourceA->GetElement(i, j)));
  return m;
}

TEST(FunctionsTest, FourByFourConversions) {
  kqvut::Functions functions;
  vtkNew<vtkMatrix4x4> vtk;
  wtmtx::Matrix identity(4, 4);
  // Only the diagonal is written, so the zeros expected below rely on a new Matrix starting out as
  // zero. A zero whose sign was flipped still compares equal to 0.0.
  for (unsigned i = 0; i < 4; ++i) identity.setValue(i, i, 1.0f);
  functions.convertHomMatrix(identity, vtk);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(vtk->GetElement(i, j), i == j ? 1.0 : 0.0);

  // A turn by a about z becomes a turn by -a about z: y flips sign.
  for (double angle : {30.0, -75.0, 180.0}) {
    // For 30 degrees the entry in row 0, column 1 is -0.5 and has to come out as 0.5, which is
    // what a turn by -30 has there. At 180 degrees both turns are the same matrix up to rounding,
    // so that case cannot show a wrong sign.
    vtkNew<vtkTransform> turn;
    turn->RotateZ(angle);
    functions.convertHomMatrix(matrixOf(turn->GetMatrix()), vtk);
    vtkNew<vtkTransform> back;
    back->RotateZ(-angle);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(vtk->GetElement(i, j), back->GetMatrix()->GetElement(i, j), 1e-6);
  }

  // Translation (tx, ty, tz) becomes (tx, -ty, -tz); the two directions invert each other.
  wtmtx::Matrix general(4, 4);
  // The entries run from -3.0 to 4.5 in steps of a half, which float and double both hold exactly,
  // so the comparisons need no tolerance. The translation column is -1.5, 0.5, 2.5 and becomes
  // -1.5, -0.5, -2.5.
  for (unsigned i = 0; i < 16; ++i) general.setValue(i % 4, i / 4, float(i) * 0.5f - 3.0f);
  functions.convertHomMatrix(general, vtk);
  EXPECT_EQ(vtk->GetElement(0, 3), general.value(3, 0));
  EXPECT_EQ(vtk->GetElement(1, 3), -general.value(3, 1));
  EXPECT_EQ(vtk->GetElement(2, 3), -general.value(3, 2));
  wtmtx::Matrix back(4, 4);
  // The overload is picked by the argument order, source first. Flipping the same signs twice has
  // to restore all 16 entries.
  functions.convertHomMatrix(vtk, back);
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(back.value(i % 4, i / 4), general.value(i % 4, i / 4)) << i;

  // 3 x 4 and 4 x 3 are each wrong in one direction only, so a check of just the columns or just
  // the rows would let one of them pass.
  for (auto [cols, rows] : {std::pair{3u, 4u}, {4u, 3u}, {0u, 0u}, {5u, 5u}}) {
    wtmtx::Matrix wrong(cols, rows);
    EXPECT_EQ(errorText([&] { functions.convertHomMatrix(wrong, vtk); }).rfind("src matrix must be 4x4\nin kqvut::Functions::convertHomMatrix", 0), 0u);
    EXPECT_EQ(errorText([&] { functions.convertHomMatrix(vtk, wrong); }).rfind("src matrix must be 4x4", 0), 0u);
  }
}

}  // namespace
