#include "ChannelCapture.h"
#include "RecordFixtures.h"
#include "framework/BioDescriptorList.h"
#include "framework/FaceDescriptor.h"
#include "framework/FacePose.h"
#include "framework/FingerprintDescriptor.h"
#include "framework/IrisDescriptor.h"

#include "CvaFinger/FingerprintTemplate.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/ColorImage.h"
#include "CvaImage/IOImage.h"
#include "EGM/FloatGraph.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/VultanQcheckResult.h"
#include "iris/IrisQcheckResult.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

#include <unistd.h>

using namespace wtcva;
using fixtures::startsWith;

namespace {

wtimg::ByteImage greyImage(unsigned sizeA) {
  std::vector<std::uint8_t> pixels(sizeA * sizeA);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  return wtimg::ByteImage(sizeA, sizeA, 0, ~0ull, pixels.data(), wtimg::unitNone, 0, 0);
}

std::string stored(const BioDescriptor& descriptorA, bool withInputImageA = true) {
  std::ostringstream out(std::ios::binary);
  descriptorA.write(out, withInputImageA);
  return out.str();
}

std::unique_ptr<BioDescriptor> created(const std::string& bytesA, const wtimg::Image* imageA = nullptr) {
  std::istringstream in(bytesA, std::ios::binary);
  return std::unique_ptr<BioDescriptor>(BioDescriptor::create(in, imageA));
}

wtimg::FacialFeaturePoints* eyePoints() {
  auto* points = new wtimg::FacialFeaturePoints;
  points->setPoint(1, {10, 20});
  points->setPoint(3, {11, 21});
  points->setPoint(5, {30, 20});
  points->setPoint(9, {20, 40});
  return points;
}

// A full float graph ("KG") of one node with a fixed capture time, so that
// its stream repeats.
kqegm::FloatGraph* smallGraph(float valueA) {
  auto* graph = new kqegm::FloatGraph((1u << 1) | (1u << 10) | (2u << 14), 1, 2, {valueA, valueA + 1});
  kqutl::DateTime time;
  time.setTime_t(1700000000);
  graph->setDateTime(time);
  return graph;
}

// Points, a texture image, a graph and a quality result.
FaceDescriptor sampleFace() {
  FaceDescriptor faceDescriptor;
  faceDescriptor.setFfp(eyePoints());
  wtimg::ByteImage texture = greyImage(6);
  faceDescriptor.setTextureImage(&texture);
  faceDescriptor.setLandMarkGraph(smallGraph(1));
  faceDescriptor.setVultanQcheckResult(new kqegm::VultanQcheckResult);
  return faceDescriptor;
}

// Each item a face descriptor stores, told apart by sizes and values.
FaceDescriptor everyStoredFaceItem() {
  FaceDescriptor faceDescriptor;
  wtimg::ByteImage texture = greyImage(12);
  faceDescriptor.setTextureImage(&texture);
  faceDescriptor.setDerotatedImage(greyImage(8).copy());
  faceDescriptor.setDerotationInfoGraph(smallGraph(1));
  auto* quality = new kqegm::VultanQcheckResult;
  quality->setFaceClassifierResidual(7.0f);
  faceDescriptor.setVultanQcheckResult(quality);
  faceDescriptor.setDerotatedFfp(eyePoints());
  faceDescriptor.setLandMarkGraph(smallGraph(2));
  faceDescriptor.setGraphForFeatureExtraction(smallGraph(3));
  faceDescriptor.setImageForFeatureExtracion(greyImage(5).copy());
  faceDescriptor.setFaceClassifierResidual(3.5f);
  return faceDescriptor;
}

// Every PNG stream inside the bytes, checked by pngcheck.
int pngcheckAll(const std::string& bytesA) {
  int checked = 0;
  for (std::size_t at = bytesA.find("\x89PNG"); at != std::string::npos; at = bytesA.find("\x89PNG", at + 1)) {
    std::size_t end = bytesA.find("IEND", at);
    if (end == std::string::npos) return -1;
    char path[] = "/tmp/descriptorpngXXXXXX";
    int fd = mkstemp(path);
    std::ofstream(path, std::ios::binary) << bytesA.substr(at, end + 8 - at);
    int status = std::system(("pngcheck -q " + std::string(path) + " >/dev/null").c_str());
    std::remove(path);
    close(fd);
    if (status != 0) return -1;
    ++checked;
  }
  return checked;
}

// Little-endian fields as the stored layouts hold them.
std::string le32(std::uint32_t valueA) {
  return {static_cast<char>(valueA), static_cast<char>(valueA >> 8), static_cast<char>(valueA >> 16),
          static_cast<char>(valueA >> 24)};
}
std::string le64(std::uint64_t valueA) { return le32(static_cast<std::uint32_t>(valueA)) + le32(valueA >> 32); }
std::string f32(float valueA) { return le32(std::bit_cast<std::uint32_t>(valueA)); }

struct BaseFields {
  std::uint32_t type, instance;
  std::uint64_t high, low, person, transaction;
  std::uint32_t qualityClass;
  float qualityValue;
  char valid;
  std::uint32_t ageClass;
};

// The 57-byte block every descriptor starts with.
std::string baseBlock(const BaseFields& f) {
  return "BD" + le32(f.type) + std::string("\x01\0", 2) + le32(f.instance) + le64(f.high) + le64(f.low) +
         le64(f.person) + le64(f.transaction) + le32(f.qualityClass) + f32(f.qualityValue) + std::string(1, f.valid) +
         le32(f.ageClass);
}

void setBaseFields(BioDescriptor& descriptorA, wtidy::Instance instanceA) {
  descriptorA.setInstance(instanceA);
  descriptorA.setSampleId({1, 2});
  descriptorA.setIdRecordKey({3, 4});
  descriptorA.setQualityClass(5);
  descriptorA.setQualityValue(0.5f);
  descriptorA.setAgeClass(static_cast<AgeClass>(6));
  descriptorA.setValid(true);
}

// Points 1, 5 and 9 of eyePoints(), each x then y.
const std::string eyePointBytes = le32(10) + le32(20) + le32(30) + le32(20) + le32(20) + le32(40);

std::string pngOf(const wtimg::Image& imageA) {
  std::ostringstream out(std::ios::binary);
  kqioi::IOImage(const_cast<wtimg::Image&>(imageA)).writePng(out, nullptr);
  return out.str();
}

template <class T>
std::string streamOf(const T& valueA) {
  std::ostringstream out(std::ios::binary);
  valueA.write(out);
  return out.str();
}

std::string graphStream(float valueA) { return streamOf(*std::unique_ptr<kqegm::FloatGraph>(smallGraph(valueA))); }

}  // namespace

TEST(DescriptorTest, StoredLayoutsGoldenBytes) {
  // Graphs go in as full "KG" streams: header, two floats, station, time,
  // 80-byte display graph, one node position, no edges.
  ASSERT_EQ(graphStream(1).size(), 34u + 8 + 4 + 4 + 80 + 8 + 4);
  EXPECT_EQ(graphStream(1).substr(0, 2), "KG");
  EyeDescriptor eye;
  setBaseFields(eye, wtidy::faceFrontal);
  eye.setFfp(eyePoints());
  eye.setRoi(new wtimg::Roi(-5, 7, 100, 120));
  eye.setDetectionConfidence(0.75f);
  const std::string eyeBytes = baseBlock({0, 11, 1, 2, 3, 4, 5, 0.5f, 1, 6}) + le32(3) + eyePointBytes + le32(7) +
                               le32(static_cast<std::uint32_t>(-5)) + le32(100) + le32(120) + f32(0.75f);
  EXPECT_EQ(stored(eye), eyeBytes);

  FingerprintDescriptor finger;
  setBaseFields(finger, wtidy::fingerRightThumb);
  finger.setWorkingImage(greyImage(7));
  finger.setResolution(19685, 23622, wtimg::unitPerMeter);
  finger.setCertificate(certificateOne, true);
  EXPECT_EQ(stored(finger), baseBlock({2, 101, 1, 2, 3, 4, 5, 0.5f, 1, 6}) + le32(2) + pngOf(greyImage(7)) +
                                le32(19685) + le32(23622) + le32(2) + le32(1));

  IrisDescriptor irisDescriptor;
  setBaseFields(irisDescriptor, wtidy::irisLeft);
  EXPECT_EQ(stored(irisDescriptor), baseBlock({3, 200, 1, 2, 3, 4, 5, 0.5f, 1, 6}) + le32(0));

  // Every stored face item, in the stored order after its presence mask.
  FaceDescriptor faceDescriptor = everyStoredFaceItem();
  kqegm::VultanQcheckResult quality;
  quality.setFaceClassifierResidual(7.0f);
  const std::string faceItems = le32(0x1FD) + pngOf(greyImage(12)) + pngOf(greyImage(8)) + graphStream(1) +
                                streamOf(quality) + eyePointBytes + graphStream(2) + graphStream(3) +
                                pngOf(greyImage(5)) + f32(3.5f);
  EXPECT_EQ(stored(faceDescriptor), baseBlock({1, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0}) + le32(0) + f32(-1.0f) + faceItems);
}

TEST(DescriptorTest, FacePresenceBits) {
  struct Case {
    const char* item;
    std::function<void(FaceDescriptor&)> set;
    std::uint32_t bit;
  };
  const Case cases[] = {
      {"texture image", [](FaceDescriptor& f) { wtimg::ByteImage image = greyImage(2); f.setTextureImage(&image); }, 0},
      {"derotated image", [](FaceDescriptor& f) { f.setDerotatedImage(greyImage(2).copy()); }, 2},
      {"derotation info graph", [](FaceDescriptor& f) { f.setDerotationInfoGraph(smallGraph(1)); }, 3},
      {"face quality result", [](FaceDescriptor& f) { f.setVultanQcheckResult(new kqegm::VultanQcheckResult); }, 4},
      {"derotated points", [](FaceDescriptor& f) { f.setDerotatedFfp(eyePoints()); }, 5},
      {"landmark graph", [](FaceDescriptor& f) { f.setLandMarkGraph(smallGraph(1)); }, 6},
      {"graph for feature extraction", [](FaceDescriptor& f) { f.setGraphForFeatureExtraction(smallGraph(1)); }, 7},
      {"image for feature extraction", [](FaceDescriptor& f) { f.setImageForFeatureExtracion(greyImage(2).copy()); },
       8},
  };
  for (const Case& c : cases) {
    FaceDescriptor faceDescriptor;
    c.set(faceDescriptor);
    EXPECT_EQ(stored(faceDescriptor).substr(65, 4), le32(1u << c.bit)) << c.item;
  }
}

TEST(DescriptorTest, DefaultEyeDescriptorLayout) {
  EyeDescriptor eye;
  std::string bytes = stored(eye);
  ASSERT_EQ(bytes.size(), 65u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("BD\0\0\0\0\x01\0", 8));
  EXPECT_EQ(bytes.substr(57), std::string("\0\0\0\0\x00\x00\x80\xBF", 8));
  auto reread = created(bytes);
  EXPECT_EQ(reread->type(), eyeDescriptorType);
  EXPECT_TRUE(reread->isValid());
}

TEST(DescriptorTest, BaseFieldsAndEyeFieldsRoundTrip) {
  EyeDescriptor eye;
  eye.setInstance(wtidy::faceFrontal);
  eye.setSampleId({1, 2});
  eye.setIdRecordKey({3, 4});
  eye.setQualityClass(5);
  eye.setQualityValue(0.5f);
  eye.setAgeClass(static_cast<AgeClass>(6));
  eye.setFfp(eyePoints());
  eye.setRoi(new wtimg::Roi(-5, 7, 100, 120));
  eye.setDetectionConfidence(0.75f);
  std::string bytes = stored(eye);
  EXPECT_EQ(bytes.substr(12, 16), std::string("\x01\0\0\0\0\0\0\0\x02\0\0\0\0\0\0\0", 16));  // high half first
  auto reread = created(bytes);
  auto& back = dynamic_cast<EyeDescriptor&>(*reread);
  EXPECT_EQ(back.sampleId(), KQuint128(1, 2));
  EXPECT_EQ(back.idRecordKey(), wtidy::IdRecordKey(3, 4));
  EXPECT_EQ(back.qualityValue(), 0.5f);
  EXPECT_EQ(back.ageClass(), 6);
  EXPECT_EQ(back.roi()->left(), -5);
  EXPECT_EQ(back.roi()->height(), 120u);
  EXPECT_EQ(back.facialFeaturePoints()->point(9), wtimg::Point2DT<int>(20, 40));
  EXPECT_FALSE(back.facialFeaturePoints()->isValid(3));
  EXPECT_EQ(stored(back), bytes);
}

TEST(DescriptorTest, FactoryErrors) {
  EyeDescriptor eye;
  std::string bytes = stored(eye);
  std::string type7 = bytes;
  type7[2] = 7;
  std::string version2 = bytes;
  version2[6] = 2;
  struct Case {
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {type7, "BioDescriptor::create: Invalid BioDesciptor type.\nin wtcva::BioDescriptor::create["},
      {"DB" + bytes.substr(2), "BioDescriptor::create:  Invalid Magic Number\nin wtcva::BioDescriptor::create["},
      {"BD\1", "BioDescriptor::create:  Invalid stream."},
      {version2, "BioDescriptor::read:  Invalid version\nin wtcva::BioDescriptor::read["},
      {bytes.substr(0, 40), "Unexpected end of stream."},
  };
  for (const Case& c : cases) {
    std::string text = fixtures::thrownText([&] { created(c.bytes); });
    EXPECT_TRUE(startsWith(text, c.message)) << text;
  }
  EyeDescriptor target;
  std::istringstream in("XD" + bytes.substr(2), std::ios::binary);
  EXPECT_TRUE(startsWith(fixtures::thrownText([&] { target.read(in, nullptr); }), "BioDescriptor::read:  Invalid Magic Number"));
}

TEST(DescriptorTest, FaceDescriptorStoresItsItems) {
  FaceDescriptor faceDescriptor = everyStoredFaceItem();
  faceDescriptor.setFfp(eyePoints());
  faceDescriptor.setQualityImage(greyImage(4).copy());  // not stored
  std::string bytes = stored(faceDescriptor);
  EXPECT_EQ(pngcheckAll(bytes), 3);
  auto reread = created(bytes);
  auto& back = dynamic_cast<FaceDescriptor&>(*reread);
  EXPECT_EQ(back.textureImage()->width(), 12u);
  EXPECT_EQ(back.derotatedImage()->width(), 8u);
  EXPECT_EQ(dynamic_cast<const kqegm::FloatGraph&>(*back.landMarkGraph()).feature()[0], 2.0f);
  EXPECT_EQ(back.vultanQcheckResult()->faceClassifierResidual(), 7.0f);
  EXPECT_EQ(back.derotatedFfp()->point(5), wtimg::Point2DT<int>(30, 20));
  EXPECT_EQ(back.imageForFeatureExtraction()->width(), 5u);
  EXPECT_EQ(back.qualityImage(), nullptr);
  EXPECT_EQ(back.faceClassifierResidual(), 3.5f);
  EXPECT_EQ(stored(back), bytes);

  FaceDescriptor plain;
  std::string plainBytes = stored(plain);
  wtimg::ByteImage given = greyImage(6);
  auto withGiven = created(plainBytes, &given);
  EXPECT_EQ(dynamic_cast<FaceDescriptor&>(*withGiven).textureImage()->width(), 6u);
}

TEST(DescriptorTest, FaceDescriptorCopiesAndTextureCheck) {
  FaceDescriptor source;
  source.setIlmLandmarks({{1, 2}, {3, 4}});
  source.setFaceClassifierResidual(2.0f);
  source.setLandMarkGraph(smallGraph(5));
  source.setImageQualityCheckAppliedBitString(new kqegm::ImageQualityCheckBitString);
  FaceDescriptor target;
  target = source;
  EXPECT_EQ(target.ilmLandmarkVec().size(), 2u);
  EXPECT_EQ(target.faceClassifierResidual(), 2.0f);
  EXPECT_NE(target.landMarkGraph(), source.landMarkGraph());
  EXPECT_NE(target.imageQualityCheckAppliedBitString(), nullptr);
  EXPECT_EQ(target.imageQualityCheckPassedBitString(), nullptr);
  FaceDescriptor copied(source);
  EXPECT_EQ(copied.ilmLandmarkVec()[1], wtimg::Point2DT<int>(3, 4));

  wtimg::ColorImage colour(2, 2, nullptr);
  EXPECT_TRUE(startsWith(fixtures::thrownText([&] { target.setTextureImage(&colour); }),
                         "setInputImage( ... ): ImageType must be byteImage\nin wtcva::FaceDescriptor::setTextureImage["));
  EyeDescriptor eye;
  FingerprintDescriptor finger;
  std::vector<fixtures::ChannelCapture::Line> lines;
  {
    fixtures::ChannelCapture capture;
    EXPECT_EQ(eye.vultanQcheckResult(), nullptr);
    EXPECT_EQ(finger.facialFeaturePoints(), nullptr);
    lines = capture.lines;
  }
  const fixtures::ChannelCapture::Line wrongType{kqntc::Notification::error, "wrong BioDescriptor type!"};
  EXPECT_EQ(lines, (std::vector<fixtures::ChannelCapture::Line>{wrongType, wrongType}));
}

TEST(DescriptorTest, FingerprintDescriptorImagesAndResolution) {
  FingerprintDescriptor finger;
  wtimg::ByteImage input = greyImage(10);
  finger.setInputImage(input);
  finger.setWorkingImage(greyImage(7));
  finger.setResolution(500, 500, wtimg::unitPerInch);
  finger.setCertificate(certificateOne, true);
  finger.setValid(true);
  std::string withInput = stored(finger, true);
  std::string withoutInput = stored(finger, false);
  EXPECT_EQ(pngcheckAll(withInput), 2);
  EXPECT_EQ(pngcheckAll(withoutInput), 1);

  wtimg::ByteImage given = greyImage(3);
  auto reread = created(withoutInput, &given);
  auto& back = dynamic_cast<FingerprintDescriptor&>(*reread);
  EXPECT_EQ(back.inputImage()->width(), 3u);
  EXPECT_EQ(back.workingImage()->width(), 7u);
  EXPECT_EQ(back.xResolution(), 500u);
  EXPECT_TRUE(back.queryCertificate(certificateOne));
  EXPECT_TRUE(back.isValid());
  EXPECT_EQ(dynamic_cast<FingerprintDescriptor&>(*created(withoutInput)).inputImage(), nullptr);
  EXPECT_EQ(stored(*created(withInput), true), withInput);

  finger.setValid(false);
  EXPECT_FALSE(created(stored(finger))->isValid());  // the stored byte is kept
}

TEST(DescriptorTest, ResolutionConversions) {
  struct Case {
    unsigned value;
    wtimg::UnitResolution unit;
    unsigned perInch, perMeter;
  };
  const Case cases[] = {
      {500, wtimg::unitPerInch, 500, 19685},
      {19685, wtimg::unitPerMeter, 500, 19685},
      {500, wtimg::unitNone, 0, 0},
      {500, static_cast<wtimg::UnitResolution>(5), 0, 0},
  };
  for (const Case& c : cases) {
    FingerprintDescriptor finger;
    finger.setResolution(c.value, c.value, c.unit);
    EXPECT_EQ(finger.xResolutionPerInch(), c.perInch);
    EXPECT_EQ(finger.yResolutionPerMeter(), c.perMeter);
  }
}

TEST(DescriptorTest, FingerprintValuesCertificatesAndCopies) {
  FingerprintDescriptor finger;
  EXPECT_EQ(finger.rotationTolerance(), 181);
  EXPECT_EQ(finger.contactArea(), FingerprintDescriptor::notMeasuredC);
  EXPECT_EQ(finger.minQuality(), -5);
  EXPECT_TRUE(finger.queryCertificate(certificateNone));
  finger.setCertificate(static_cast<Certificate>(2), false);
  EXPECT_TRUE(finger.queryCertificate(certificateNone));
  EXPECT_TRUE(startsWith(fixtures::thrownText([&] { finger.setCertificate(static_cast<Certificate>(2), true); }),
                         "FingerprintDescriptor::setCertificate:  Unknown type."));
  wtfpt::FingerprintTemplate fingerTemplate({1, 2, 3});
  finger.setFG5Template(&fingerTemplate);
  finger.setClassification(4);
  finger.setClassificationConfidence(0.5f);
  finger.setQualityConfidence(0.25f);
  const KQuint8 bytes[] = {9, 8};
  finger.setRqmAuxData(AuxData(static_cast<AuxDataEnum>(2), bytes, 2));
  FingerprintDescriptor copy;
  copy = finger;
  EXPECT_EQ(copy.classification(), 4);
  EXPECT_EQ(copy.classificationConfidence(), 0.5f);
  EXPECT_EQ(copy.qualityConfidence(), 0.25f);
  EXPECT_NE(copy.getFG5Template(), finger.getFG5Template());
  EXPECT_EQ(copy.getFG5Template()->bytes(), fingerTemplate.bytes());
  EXPECT_TRUE(*copy.inputRqmAuxData() == *finger.inputRqmAuxData());
}

TEST(DescriptorTest, IrisDescriptor) {
  IrisDescriptor irisDescriptor;
  auto irisResult = [](unsigned errorCodeA) {
    auto* result = new kqegm::IrisQcheckResult;
    result->setErrorCode(errorCodeA);
    result->setQuality(0.9f);
    result->setImageWidth(640);
    result->setImageHeight(480);
    return result;
  };
  irisDescriptor.setIrisQcheckResult(irisResult(32));
  EXPECT_EQ(irisDescriptor.qualityValue(), 0.0f);
  irisDescriptor.setIrisQcheckResult(irisResult(0));
  EXPECT_EQ(irisDescriptor.qualityValue(), 0.9f);
  wtimg::ByteImage image = greyImage(4);
  irisDescriptor.setInputImage(&image);
  irisDescriptor.setProbeData(new KQuint8[3]{1, 2, 3});
  irisDescriptor.setProbeDataSize(3);
  IrisDescriptor copy(irisDescriptor);
  EXPECT_NE(copy.probeData(), irisDescriptor.probeData());
  EXPECT_EQ(copy.probeData()[2], 3);
  EXPECT_EQ(copy.inputImage()->width(), 4u);
  std::string bytes = stored(irisDescriptor);
  EXPECT_EQ(bytes.size(), 61u);
  auto reread = created(bytes);
  EXPECT_TRUE(reread->isValid());
  EXPECT_EQ(dynamic_cast<IrisDescriptor&>(*reread).inputImage(), nullptr);
  EXPECT_EQ(reread->modality(), wtidy::iris);
}

TEST(DescriptorTest, TruncatedDescriptorsFailCleanly) {
  FaceDescriptor faceDescriptor = sampleFace();
  FingerprintDescriptor finger;
  finger.setWorkingImage(greyImage(5));
  for (const BioDescriptor* descriptor : std::initializer_list<const BioDescriptor*>{&faceDescriptor, &finger}) {
    std::string bytes = stored(*descriptor);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      bool failed = false;
      try {
        created(bytes.substr(0, length));
      } catch (const kqxcp::Exception&) {
        failed = true;
      }
      EXPECT_TRUE(failed) << length;
    }
  }
}

TEST(DescriptorTest, DamagedImagesFailAsFrameworkErrors) {
  FingerprintDescriptor finger;
  finger.setWorkingImage(greyImage(5));
  FaceDescriptor faceDescriptor = sampleFace();
  for (const BioDescriptor* descriptor : std::initializer_list<const BioDescriptor*>{&finger, &faceDescriptor}) {
    std::string bytes = stored(*descriptor);
    const std::size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    bytes[idat + 6] ^= 0x10;  // breaks the chunk's CRC
    std::string text = fixtures::thrownText([&] { created(bytes); });
    EXPECT_TRUE(startsWith(text, "Invalid PNG image in the descriptor stream: Error Reading PNG Image: ")) << text;
  }
}

TEST(DescriptorTest, RandomMutationsNeverCrash) {
  const std::string good = stored(sampleFace());
  std::mt19937 random(7);
  for (int done = 0; done < 20000; ++done) {
    std::string bytes = good;
    for (unsigned n = 1 + random() % 3; n > 0; --n) bytes[random() % bytes.size()] ^= static_cast<char>(1 << (random() % 8));
    try {
      created(bytes);
    } catch (const kqxcp::Exception&) {
    }
  }
}

TEST(DescriptorListTest, AccessByKind) {
  BioDescriptorList list;
  list.append(new EyeDescriptor);
  list.append(new FaceDescriptor);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_NE(list.getEyeDescriptor(1), nullptr);
  struct Case {
    std::function<void()> call;
    std::string message;
    unsigned code;
  };
  const Case cases[] = {
      {[&] { list.getFaceDescriptor(0); },
       "\nkqxcp caught: dynamic cast failed, descriptorList with index 0is not a FaceDescriptor\nin ", 0xFFFFFFFFu},
      {[&] { list.getBioDescriptor(5); }, "\nstd::exc caught: invalid vector<T> subscript\nin wtcva::BioDescriptorList::getBioDescriptor[", 0},
      {[&] { list.getEyeDescriptor(5); }, "\nkqxcp caught: \nstd::exc caught: invalid vector<T> subscript", 0},
      {[&] { list.getFingerprintDescriptor(0); },
       "dynamic cast failed, descriptorList with index 0is not a FingerprintDescriptor\nin ", 0xFFFFFFFFu},
      {[&] { list.getIrisDescriptor(1); }, "dynamic cast failed, descriptorList with index 1is not a IrisDescriptor", 0xFFFFFFFFu},
      {[&] { list.getIrisDescriptor(2); }, "\nstd::exc caught: invalid vector<T> subscript", 0},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.message;
    } catch (const kqxcp::Exception& e) {
      EXPECT_TRUE(startsWith(e.getMessage(), c.message)) << e.getMessage();
      EXPECT_EQ(e.errorCode(), c.code) << c.message;
    }
  }
  list.clear();
  EXPECT_EQ(list.size(), 0u);
  static_assert(!std::is_copy_constructible_v<BioDescriptorList>);
}

TEST(DescriptorValuesTest, FacePoseAndAuxData) {
  FacePose pose;
  EXPECT_FALSE(pose.isValid());
  pose.SetYawAngle(1);
  pose.SetPitchAngle(2);
  EXPECT_FALSE(pose.isValid());
  pose.SetRollAngle(3);
  EXPECT_TRUE(pose.isValid());
  FacePose other;
  other = pose;
  EXPECT_EQ(other.GetRollAngle(), 3.0f);
  other.reset();
  EXPECT_FALSE(other.isValid());

  const KQuint8 bytes[] = {1, 2, 3};
  AuxData a(static_cast<AuxDataEnum>(2), bytes, 3);
  AuxData b(static_cast<AuxDataEnum>(2), bytes, 3);
  AuxData c(static_cast<AuxDataEnum>(3), bytes, 3);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  std::unique_ptr<AuxData> copy;
  {
    AuxData temporary(static_cast<AuxDataEnum>(4), bytes, 3);
    copy.reset(temporary.copy());
  }
  ASSERT_EQ(copy->dataSize(), 3u);
  EXPECT_EQ(copy->dataPtr()[2], 3);
  AuxData empty;
  EXPECT_EQ(empty.dataPtr(), nullptr);
  EXPECT_EQ(empty.dataSize(), 0u);
  EXPECT_EQ(AuxData(auxDataNone, nullptr, 0).dataPtr(), nullptr);
}
