/*
 * Drives a script engine to cut a full frontal or token portrait from a photo with given eye
 * points, and packs the portrait as a JPEG into a facial record. Settings go into the engine's
 * registry as named entries and stay there until replaced. createImage and
 * calculateCropCoordinates share one course: write the points, lend the post check objects,
 * register the input image, execute a tag, copy the results out, then withdraw image and loans, on
 * failure too. createIsoImage builds on createImage and adds the eye features. The registry
 * entries are shared by these runs, so runs on one engine must not overlap.
 */
#include "Vultan/ISOImageGenerator.h"

#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "EGM/ImageQualityCheckResult.h"
#include "Vultan/JpegBudget.h"
#include "core/Throw.h"

#include <cstdint>
#include <exception>

namespace {
constexpr const char* revisionC = "$Revision: 1.14 $";
constexpr const char* photoMaskIdC = "photoMask";

// Widening goes through the signed type, so a 32-bit address with its top bit set is
// sign-extended: 0x80000000 becomes 0xFFFFFFFF80000000.
std::uint64_t addressId(const void* objectA) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(objectA)));
}
}  // namespace

namespace kqfrc {

// The object's own address serves as engine id, so generators alive at the same time get different
// ids. If init throws, the destructor of this class does not run but that of ImageQuality does,
// which shuts the owned engine down and deletes it.
ISOImageGenerator::ISOImageGenerator(const std::string& scriptFileA, const kqiso::Standard& standardA,
                                     const kqiso::ImageType& typeA)
    : ImageQuality(addressId(this)) {
  try {
    init(scriptFileA);
  } catch (const kqxcp::Exception& e) {
    // getMessage() may return null, and appending a null char pointer to a std::string is
    // undefined behaviour, hence the empty text in its place.
    kqxcp::throwError(std::string("ISOImageGenerator::ISOImageGenerator(...) : error during initialize engine") +
                          "\n\ndetailed description:\n" + (e.getMessage() ? e.getMessage() : ""),
                      revisionC);
  }
  setUp(standardA, typeA);
}

// The engine is borrowed: no script is loaded here, and it must outlive the generator, whose
// destructor still uses the registry.
ISOImageGenerator::ISOImageGenerator(kqcmd::CommandParser* engineA, const kqiso::Standard& standardA,
                                     const kqiso::ImageType& typeA)
    : ImageQuality(engineA) {
  setUp(standardA, typeA);
}

// The registry may outlive the generator (a borrowed engine): it keeps no
// pointer to the generator's placeholder mask.
ISOImageGenerator::~ISOImageGenerator() {
  // An exception leaving a destructor would end the program, so everything is caught here, not
  // just kqxcp::Exception. The base destructor, which may shut the engine down, runs after this
  // one, so the registry can still be used.
  try {
    registry()->unregisterImage(photoMaskIdC);
  } catch (...) {
    // not registered
  }
}

// The defaults go through the setters so that members and registry entries agree from the start.
// Age class 2 gives isChild "false", and the eye distance of 60 gives a token width of 240.
void ISOImageGenerator::setUp(const kqiso::Standard& standardA, const kqiso::ImageType& typeA) {
  setCreationMode(standardA, typeA);
  setAgeClass(2);
  setFullFrontalAspectratio(0.75f);
  setFullFrontalImageTargetWidth(0);
  setFullFrontalMaxDestWidthToEyeDistRatio(5.0f);
  setTokenImageEyeDistance(60);
  // Must exist before setPhotoMask(nullptr), which registers its address.
  noPhotoMaskM = std::make_unique<wtimg::ByteImage>(1u, 1u, 1u, 0, 0, nullptr, wtimg::UnitResolution(0), 0u, 0u);
  setPhotoMask(nullptr);
}

// The registry works with the mask's address, so a mask passed in has to live until another one or
// nullptr is set, or the generator is destroyed. With nullptr the placeholder is registered, so
// the id is still found when no mask is wanted.
void ISOImageGenerator::setPhotoMask(const wtimg::Image* maskA) {
  try {
    registry()->unregisterImage(photoMaskIdC);
  } catch (const kqxcp::Exception&) {
    // none yet
  }
  registry()->addImage(photoMaskIdC, maskA != nullptr ? maskA : noPhotoMaskM.get(), nullptr, nullptr, 0, 0);
}

// The old entry is destroyed and a new one added. On first use there is nothing to destroy, and
// the exception this raises is expected.
void ISOImageGenerator::replaceFloat(const char* idA, double valueA) {
  try {
    registry()->destroyFloat(idA);
  } catch (const kqxcp::Exception&) {
    // none yet
  }
  registry()->addFloat(idA, valueA);
}

void ISOImageGenerator::replaceParameter(const char* nameA, const std::string& valueA) {
  try {
    registry()->destroyExternalParameter(nameA);
  } catch (const kqxcp::Exception&) {
    // none yet
  }
  registry()->addExternalParameter(nameA, valueA);
}

// Both check results are made anew for the type, so pointers or references to the earlier ones
// dangle after this call. Types other than basic, full frontal and token frontal pass here,
// noImageTypeC excepted, and are refused when an image or a crop region is asked for.
void ISOImageGenerator::setCreationMode(kqiso::Standard standardA, kqiso::ImageType typeA) {
  if (typeA == kqiso::noImageTypeC)
    kqxcp::throwError("ISOImageGenerator::setCreationMode( isoMode ) : no valid mode.", revisionC);
  standardM = standardA;
  typeM = typeA;
  preChecksM = std::make_unique<wtcva::ImageQualityCheckResult>(typeA);
  postChecksM = std::make_unique<wtcva::ImageQualityCheckResult>(typeA);
  if (standardA == kqiso::iso19794_5C)
    replaceParameter("standard", "StandardISO_19794_5_FDIS");
  else if (standardA == kqiso::ansi385_2004C)
    replaceParameter("standard", "StandardANSI_385_2004");
  else
    kqxcp::throwError("unknown standard.", revisionC);
}

// Class 1 alone counts as a child; other values give "false". The setting outlasts a single
// portrait.
void ISOImageGenerator::setAgeClass(AgeClass ageClassA) {
  ageClassM = ageClassA;
  replaceParameter("isChild", ageClassA == 1 ? "true" : "false");
}

void ISOImageGenerator::setFullFrontalAspectratio(float ratioA) {
  aspectRatioM = ratioA;
  replaceFloat("fullFrontalAspectratio", ratioA);
}

void ISOImageGenerator::setFullFrontalImageTargetWidth(unsigned widthA) {
  targetWidthM = widthA;
  replaceFloat("fullFrontalTargetWidth", widthA);
}

void ISOImageGenerator::setFullFrontalMaxDestWidthToEyeDistRatio(float ratioA) {
  maxWidthToEyeDistanceM = ratioA;
  replaceFloat("fullFrontalMaxDestWidthToEyeDistRatio", ratioA);
}

// The token width is four eye distances: 60 gives 240, 120 gives 480. createIsoImage relies on
// this proportion when it places the eyes at 0.375 and 0.625 of the width, a quarter of it apart.
void ISOImageGenerator::setTokenImageEyeDistance(unsigned distanceA) {
  if (distanceA % 60 != 0)
    kqxcp::throwError("EyeDistance must be a muliplicator of 60: " + std::to_string(distanceA), revisionC);
  tokenEyeDistanceM = distanceA;
  tokenWidthM = 4 * distanceA;
  replaceFloat("tokenImageWidthId", tokenWidthM);
  replaceFloat("tokenImageEyeDistance", tokenEyeDistanceM);
}

// Resets the contents but keeps the objects, so pointers to them stay valid. createImage calls
// this before it returns the plain copy for the basic type, so results of an earlier run do not
// linger there.
void ISOImageGenerator::clearChecks() {
  for (wtcva::ImageQualityCheckResult* checks : {preChecksM.get(), postChecksM.get()}) {
    checks->appliedM->reset();
    checks->passedM->reset();
    checks->logDataM->reset();
  }
}

// With onA false the registry gets null pointers, so it keeps no address of objects that
// setCreationMode later replaces. Full frontal and token results have separate slots, so a loan
// must be withdrawn with the same fullFrontalA it was made with.
void ISOImageGenerator::lendPostChecks(bool fullFrontalA, bool onA) {
  kqegm::ImageQualityCheckBitString* applied = onA ? postChecksM->appliedM.get() : nullptr;
  kqegm::ImageQualityCheckBitString* passed = onA ? postChecksM->passedM.get() : nullptr;
  kqegm::ImageQualityCheckLogData* log = onA ? postChecksM->logDataM.get() : nullptr;
  if (fullFrontalA) {
    registry()->setFullFrontalImageQualityChecksAppliedBitString(applied);
    registry()->setFullFrontalImageQualityChecksPassedBitString(passed);
    registry()->setFullFrontalImageQualityCheckLogData(log);
  } else {
    registry()->setTokenImageQualityChecksAppliedBitString(applied);
    registry()->setTokenImageQualityChecksPassedBitString(passed);
    registry()->setTokenImageQualityCheckLogData(log);
  }
}

// The output points start as a copy of the input points: a point the script leaves alone keeps the
// given value, and none from an earlier run survives.
void ISOImageGenerator::assignPoints(const wtimg::FacialFeaturePoints& pointsA) {
  *registry()->getFacialFeaturePointsById("ffpInputImage") = pointsA;
  *registry()->getFacialFeaturePointsById("ffpOutputImage") = pointsA;
}

// The caller owns the returned image. For the basic type it is a plain copy, no script runs and
// outputPointsA is not written.
wtimg::Image* ISOImageGenerator::createImage(const wtimg::Image& imageA, wtimg::FacialFeaturePoints pointsA,
                                             wtimg::FacialFeaturePoints& outputPointsA) {
  const bool fullFrontal = typeM == kqiso::fullFrontalC;
  std::unique_ptr<wtimg::Image> result;
  try {
    assignPoints(pointsA);
    clearChecks();
    if (typeM == kqiso::basicC) return imageA.deepCopy();
    if (typeM != kqiso::fullFrontalC && typeM != kqiso::tokenFrontalC)
      kqxcp::throwError("Iso mode not specified.", nullptr);
    lendPostChecks(fullFrontal, true);
    registry()->addImage(inputImageIdC, &imageA, nullptr, nullptr, 0, 0);
    engine()->executeTag(fullFrontal ? "generateFullFrontalImage" : "generateTokenImage", true);
    outputPointsA = *registry()->getFacialFeaturePointsById("ffpOutputImage");
    // The engine's image is copied before destroyImage ends it. The input image belongs to the
    // caller and is therefore unregistered, not destroyed. Holding the copy in a unique_ptr frees
    // it if one of the following calls throws.
    result.reset(registry()->getConstImageById("outputImage")->deepCopy());
    registry()->destroyImage("outputImage");
    registry()->unregisterImage(inputImageIdC);
    lendPostChecks(fullFrontal, false);
    return result.release();
  } catch (...) {
    // How far the run got is unknown here, so each id is tried on its own and a missing one is
    // ignored. A leftover input entry would point to an image the caller may free.
    for (const char* id : {"outputImage", inputImageIdC}) {
      try {
        if (std::string(id) == inputImageIdC)
          registry()->unregisterImage(id);
        else
          registry()->destroyImage(id);
      } catch (const kqxcp::Exception&) {
        // not registered
      }
    }
    if (typeM == kqiso::fullFrontalC || typeM == kqiso::tokenFrontalC) lendPostChecks(fullFrontal, false);
    // Exceptions swallowed during the cleanup are finished by now, so the bare throw raises the
    // original one again, to be sorted by type and given a matching prefix.
    try {
      throw;
    } catch (const kqxcp::EnrollException& e) {
      kqxcp::throwError(std::string("Kq enroll exception caught: ") + (e.getMessage() ? e.getMessage() : ""), nullptr);
    } catch (const kqxcp::Exception& e) {
      kqxcp::throwError(std::string("Kqxcp caught: ") + (e.getMessage() ? e.getMessage() : ""), nullptr);
    } catch (...) {
      kqxcp::throwError("Unknown exception caught.", nullptr);
    }
  }
}

// Works like createImage but executes the crop tags and returns a region instead of an image. For
// the basic type the region is the whole image, so 640 x 480 gives (0, 0, 640, 480), and the
// points are passed through.
wtimg::Roi ISOImageGenerator::calculateCropCoordinates(const wtimg::Image& imageA, wtimg::FacialFeaturePoints pointsA,
                                                       wtimg::FacialFeaturePoints& outputPointsA) {
  const bool fullFrontal = typeM == kqiso::fullFrontalC;
  try {
    if (typeM == kqiso::basicC) {
      outputPointsA = pointsA;
      return wtimg::Roi(0, 0, imageA.width(), imageA.height());
    }
    if (typeM != kqiso::fullFrontalC && typeM != kqiso::tokenFrontalC)
      kqxcp::throwError("Iso mode not specified.", nullptr);
    assignPoints(pointsA);
    lendPostChecks(fullFrontal, true);
    registry()->addImage(inputImageIdC, &imageA, nullptr, nullptr, 0, 0);
    engine()->executeTag(fullFrontal ? "calculateFullFrontalCropRoi" : "calculateTokenFrontalCropRoi", true);
    registry()->unregisterImage(inputImageIdC);
    // Copied by value, so the result does not depend on what later runs do to the registry's
    // region.
    wtimg::Roi region = *registry()->getRoiById("cropRoi");
    outputPointsA = *registry()->getFacialFeaturePointsById("ffpOutputImage");
    lendPostChecks(fullFrontal, false);
    return region;
  } catch (...) {
    // For other types nothing was lent, so there is nothing to withdraw.
    if (typeM == kqiso::fullFrontalC || typeM == kqiso::tokenFrontalC) lendPostChecks(fullFrontal, false);
    try {
      registry()->unregisterImage(inputImageIdC);
    } catch (const kqxcp::Exception&) {
      // not registered
    }
    try {
      throw;
    } catch (const kqxcp::EnrollException& e) {
      kqxcp::throwError(std::string("kq enroll exception caught: ") + (e.getMessage() ? e.getMessage() : ""), nullptr);
    } catch (const kqxcp::Exception& e) {
      kqxcp::throwError(std::string("Kqxcp caught: ") + (e.getMessage() ? e.getMessage() : ""), nullptr);
    } catch (...) {
      kqxcp::throwError("Unknown exception caught.", nullptr);
    }
  }
}

// A maxSizeA of 0 means no limit: the image is encoded once, without parameters of our own.
// Otherwise jpegWithinBudget chooses the quality, and its exception leaves outA empty when no
// permitted quality fits.
void ISOImageGenerator::writeJpeg(kqioi::IOImage& imageA, std::ostringstream& outA, unsigned maxSizeA) const {
  if (maxSizeA == 0) {
    imageA.writeJpeg(outA, nullptr);
    return;
  }
  // Every attempt writes to a fresh stream, so the length of the string is the size of that one
  // encoding.
  auto encode = [&](int qualityA) {
    std::ostringstream out(std::ios::binary);
    kqioi::WriteParams params;
    params.setJpegQuality(qualityA);
    imageA.writeJpeg(out, &params);
    return out.str();
  };
  outA.str("");
  outA << jpegWithinBudget(encode, maxSizeA);
}

kqiso::ImageColorSpace ISOImageGenerator::mapToIsoImageColorSpace(const wtimg::Image* imageA) {
  if (imageA->type() != wtimg::byteImage)
    kqxcp::throwError("ISOImageGenerator::mapToIsoImageColorSpace():invalid imageType", nullptr);
  if (imageA->bitsPerChannel() != 8)
    kqxcp::throwError(
        "ISOImageGenerator::mapToIsoImageColorSpace():iso images suport only images with 8 bit per color channel.",
        nullptr);
  switch (static_cast<int>(imageA->channelSequence())) {
  case 0: return kqiso::grey8C;
  case 1:
  case 4: return kqiso::yuv422C;  // kept as stored records and their readers expect
  default: return kqiso::otherColorSpaceC;
  }
}

// A null image gives a null record; otherwise the caller owns the record. Failures, the refused
// data type among them, leave as kqxcp errors with a prefix telling their kind.
kqiso::IsoImageFacialData* ISOImageGenerator::kqimageToIsoImageFacialData(const wtimg::Image* imageA) const {
  if (imageA == nullptr) return nullptr;
  try {
    std::unique_ptr<wtimg::Image> copy(imageA->deepCopy());
    kqioi::IOImage io(*copy);
    if (dataTypeM != kqiso::jpegC) kqxcp::throwError("ISOImageGenerator .. invalid imageDataType", nullptr);
    std::ostringstream jpeg(std::ios::binary);
    writeJpeg(io, jpeg, maxImageSizeM);
    // str() returns a temporary; the named copy keeps the data pointer valid until setImageData
    // has returned.
    const std::string bytes = jpeg.str();
    auto record = std::make_unique<kqiso::IsoImageFacialData>(standardM);
    record->setImageData(typeM, dataTypeM, imageA->width(), imageA->height(), mapToIsoImageColorSpace(imageA), 0,
                         bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()), 0, 0);
    return record.release();
  } catch (const kqxcp::Exception& e) {
    kqxcp::throwError(std::string("kqxcp caught: ") + (e.getMessage() ? e.getMessage() : ""), nullptr);
  } catch (const std::exception& e) {
    kqxcp::throwError(std::string("std exc caught: ") + e.what(), nullptr);
  } catch (...) {
    kqxcp::throwError("unknown exc caught.", nullptr);
  }
}

wtimg::Image* ISOImageGenerator::isoImageFacialDataToKqimage(const kqiso::IsoImageFacialData* recordA) {
  if (recordA == nullptr) return nullptr;
  const auto& bytes = recordA->imageBytes();
  return kqioi::IOImageFactory::createFromBlob(bytes.data(), bytes.size());
}

// The caller owns the record; imageA must not be null. The age class set here stays in force for
// later portraits.
kqiso::IsoImageFacialData* ISOImageGenerator::createIsoImage(const wtimg::Image* imageA,
                                                             const wtimg::FacialFeaturePoints& pointsA,
                                                             AgeClass ageClassA) {
  setAgeClass(ageClassA);
  wtimg::FacialFeaturePoints output;
  std::unique_ptr<wtimg::Image> generated(createImage(*imageA, pointsA, output));
  std::unique_ptr<kqiso::IsoImageFacialData> record(kqimageToIsoImageFacialData(generated.get()));
  const unsigned width = generated->width();
  generated.reset();
  wtimg::Point2DT<int> first, second;
  if (typeM == kqiso::fullFrontalC) {
    first = output.point(wtimg::FacialFeaturePoints::leftEyeCenterC);
    second = output.point(wtimg::FacialFeaturePoints::rightEyeCenterC);
  } else if (typeM == kqiso::tokenFrontalC) {
    // Token eyes are computed from the width, not read from the output points. For a width of 240,
    // y is 144, the first x is 90 (89 for the ANSI standard) and the second x is 149.
    const double w = width;
    const int y = static_cast<int>(w * 0.6);
    first = {static_cast<int>(standardM == kqiso::ansi385_2004C ? w * 0.375 - 1 : w * 0.375), y};
    second = {static_cast<int>(w * 0.625 - 1), y};
  } else {
    // A basic image gets no eye features, as its output points were never filled.
    return record.release();
  }
  // Values beyond 16 bits (negative ones too) are refused by the record.
  record->addFeature(1, 12, 1, unsigned(second.x), unsigned(second.y));
  // The first point goes in under 2 and the second under 1. In a token portrait the first has the
  // smaller x; exchanging the numbers would swap the eyes in the record.
  record->addFeature(1, 12, 2, unsigned(first.x), unsigned(first.y));
  return record.release();
}

}  // namespace kqfrc
