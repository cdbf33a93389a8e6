/*
 * Loads, copies, inspects and encodes images behind C handles, and keeps the encoder settings in
 * separate descriptor handles. Loading functions drop the held image before decoding, so a failed
 * decode leaves the handle empty and not with an older picture. Writing turns a format number and
 * an optional descriptor into encoder parameters, tries a second encoder family where the
 * configuration asks for it, and otherwise uses the stream writers. Image calls run in runFrame,
 * while the descriptor setters go through changeWriteDescriptor, which records refusals in the
 * descriptor itself.
 */
#include "BlobStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "ImageStruct.h"
#include "WriteImageDescriptorStruct.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "core/Checksum.h"
#include "core/CorvanaInformation.h"

#include <climits>
#include <fstream>
#include <sstream>

namespace cvb {

// Takes ownership of the image and puts a new handle for it into the caller's variable. The old
// handle is released first, so the image passed in must not depend on it; cvbImageClone meets this
// by passing a finished deep copy.
ImageStruct& putNewImage(std::unique_ptr<wtimg::Image> imageA, void** variableA) {
  releaseVariable(variableA);
  auto* handle = newHandle<ImageStruct>();
  handle->imagePtrM = std::move(imageA);
  *variableA = static_cast<BaseStruct*>(handle);
  return *handle;
}

namespace {

constexpr const char* unknownFormatC = "unknown file image format.";

// Bytes a raw buffer of the layout holds; refuses sizes that do not fit.
std::uint64_t rawSize(int widthA, int heightA, int channelSequenceA) {
  // Zero and negative sizes must be refused before the casts below, which would turn a negative
  // number into a huge one.
  if (widthA <= 0 || heightA <= 0) {
    refuse(1, "Width and height must be positive (" + std::to_string(widthA) + " x " + std::to_string(heightA) + ").");
  }
  // Channel sequence 1 takes three bytes per pixel, anything else one: 640 x 480 gives 921600 or
  // 307200. Widening before multiplying matters, as 65536 x 65536 would wrap to 0 in 32 bits; even
  // two maximal ints times 3 fit in 64 bits.
  const std::uint64_t size = std::uint64_t(widthA) * std::uint64_t(heightA) * (channelSequenceA == 1 ? 3u : 1u);
  return size;
}

void loadRaw(ImageStruct& imageA, const void* pixelsA, int widthA, int heightA, int channelSequenceA,
             int dataOrderA) {
  // The old image goes before the arguments are checked, so after any refusal below the handle
  // holds no image.
  imageA.imagePtrM.reset();
  if (channelSequenceA != 0 && channelSequenceA != 1) refuse(1, "Unsupported channelsequence.");
  if (dataOrderA != 0 && dataOrderA != 1) refuse(1, "Unsupported dataorder.");
  // Called only for its refusal of sizes that aren't positive; the byte count is of no use here
  // because a bare pointer carries no length. The caller must guarantee that the buffer is large
  // enough.
  rawSize(widthA, heightA, channelSequenceA);
  requireArgument(pixelsA, "pixel buffer");
  auto image = std::make_unique<wtimg::ByteImage>(unsigned(widthA), unsigned(heightA), channelSequenceA, 0,
                                                  static_cast<const std::uint8_t*>(pixelsA), wtimg::unitNone, 0, 0);
  const auto order = wtimg::DataOrder(dataOrderA);
  if (image->dataOrder() != order) image->setDataOrder(order);
  // The stored image ends in pixel order whichever order came in. Three channels need their
  // samples rearranged, while with a single channel both orders have the same layout and changing
  // the label is enough.
  if (order == wtimg::dataOrderPlanar) {
    if (image->channelsPerPixel() == 3) {
      image->convertDataOrder(wtimg::dataOrderPixel);
    } else {
      image->setDataOrder(wtimg::dataOrderPixel);
    }
  }
  imageA.imagePtrM = std::move(image);
}

void readMem(ImageStruct& imageA, const void* bytesA, std::uint64_t sizeA, std::uint32_t lowA, std::uint32_t highA) {
  imageA.imagePtrM.reset();
  // A null pointer is accepted only together with size 0; that case goes on to the decoder.
  if (bytesA == nullptr && sizeA != 0) requireArgument(bytesA, "image bytes");
  // Both halves 0 means that no checksum was given. Otherwise they are joined, so low 2 and high 1
  // expect 0x100000002.
  if (lowA != 0 || highA != 0) {
    // The checksum function takes an unsigned length. A larger size would be cut and only part of
    // the bytes checked, so it counts as a mismatch.
    if (sizeA > UINT_MAX) refuse(400, "Checksum check failed.");
    const std::uint64_t expected = (std::uint64_t(highA) << 32) | lowA;
    if (kqutl::calculate64bitChecksum(static_cast<const char*>(bytesA), unsigned(sizeA)) != expected) {
      refuse(400, "Checksum check failed.");
    }
  }
  imageA.imagePtrM.reset(
      kqioi::IOImageFactory::createFromBlob(static_cast<const std::uint8_t*>(bytesA), std::size_t(sizeA)));
}

// The encoder settings of formatA from the descriptor (library defaults
// without one).
kqioi::WriteParams paramsFor(int formatA, const WriteImageDescriptorStruct* descriptorA) {
  kqioi::WriteParams params;
  if (descriptorA == nullptr) return params;
  // Only the setting that belongs to the format is carried over. Formats 2, 3 and 5 take none and
  // keep the library defaults even when a descriptor is given.
  switch (formatA) {
    case 0: params.setJpegQuality(descriptorA->jpegQualityM); break;
    case 1: params.setJp2Ratio(descriptorA->jp2CompressionFractionM); break;
    case 4: params.setPngCompressionLevel(descriptorA->pngCompressionLevelM); break;
    // A higher compression ratio means a lower bit rate: ratio 15 gives 0.75. The ratio is a
    // divisor, so it must not be 0.
    case 6: params.setWsqBitRate(11.25f / descriptorA->wsqCompressionRatioM); break;
    default: break;
  }
  return params;
}

// Writes with the format's stream writer; false for an unknown format.
bool writeStream(const kqioi::IOImage& ioA, int formatA, const kqioi::WriteParams& paramsA, std::ostream& outA) {
  switch (formatA) {
    case 0: ioA.writeJpeg(outA, &paramsA); return true;
    case 1: ioA.writeJp2(outA, &paramsA); return true;
    case 2: ioA.writePgm(outA, &paramsA); return true;
    case 3: ioA.writePpm(outA, &paramsA); return true;
    case 4: ioA.writePng(outA, &paramsA); return true;
    case 5: ioA.writeBmp(outA, &paramsA); return true;
    case 6: ioA.writeWsq(outA, &paramsA); return true;
    default: return false;
  }
}

// The second encoder family's format number, -1 when it has none.
int uicFormat(int formatA) {
  // Formats 2, 3 and 6 give -1 and therefore go to the stream writers whatever the configuration
  // says.
  switch (formatA) {
    case 0: return kqioi::IOImage::uicJpegC;
    case 1: return kqioi::IOImage::uicJp2C;
    case 4: return kqioi::IOImage::uicPngC;
    case 5: return kqioi::IOImage::uicBmpC;
    default: return -1;
  }
}

// The default stands for format 5, because cvbImageWrite asks for the key only after uicFormat has
// accepted the format.
const char* uicKey(int formatA) {
  switch (formatA) {
    case 0: return "uicJpeg";
    case 1: return "uicJ2k";
    case 4: return "uicPng";
    default: return "uicBmp";
  }
}

// A null descriptor is allowed and selects the defaults. Any other value must be a live descriptor
// handle, or the write is refused instead of silently using defaults.
const WriteImageDescriptorStruct* optionalDescriptor(const void* descriptorA) {
  if (descriptorA == nullptr) return nullptr;
  return &argumentHandle<WriteImageDescriptorStruct>(descriptorA, "write image descriptor");
}

bool useUic() { return kqutl::CorvanaInformation::getBoolFromConfigFile("IMAGEIO", "useUicForImageEncoding"); }

// Finds the descriptor, clears its old error and runs workA on it, returning true only if nothing
// was thrown. A refusal leaves its code and text in the descriptor; any other exception shows just
// as false.
template <class Work>
bool changeWriteDescriptor(const void* descriptorA, Work&& workA) {
  bool ok = false;
  BaseStruct* base = findHandle(descriptorA);
  // The cast gives null for a dead handle and also for a live one of another kind. The base
  // pointer tells the two apart, so the matching error can be recorded.
  auto* descriptor = dynamic_cast<WriteImageDescriptorStruct*>(base);
  if (descriptor == nullptr) {
    if (base != nullptr) {
      recordWrongKind(*base, WriteImageDescriptorStruct::kindNameC);
    } else {
      recordDeadHandle(descriptorA, WriteImageDescriptorStruct::kindNameC);
    }
    return false;
  }
  try {
    // Inside the try block so that a refusal by modify() is caught as well and doesn't cross the C
    // boundary.
    descriptor->modify();
    descriptor->resetError();
    workA(*descriptor);
    ok = true;
  } catch (const Refusal& refusalA) {
    descriptor->errorCodeM = refusalA.code;
    descriptor->errorTextM = refusalA.text;
  } catch (...) {
  }
  return ok;
}

void requireFormat(bool compatibleA) {
  if (!compatibleA) refuse(400, "file image format incompatible with this parameter.");
}

}  // namespace
}  // namespace cvb

using cvb::ImageStruct;
using cvb::refuse;
using cvb::requireArgument;
using cvb::runFrame;

extern "C" {

CvbImageHandle cvbCreateImage(void) {
  return cvb::toC<CvbImage>(cvb::createInFrame<ImageStruct>([](ImageStruct&) {}));
}

bool cvbImageClone(CvbImageHandle sourceA, CvbImageHandle* cloneA) {
  return runFrame<ImageStruct>(sourceA, [&](ImageStruct& source) {
    source.resetErrorAndCheckConsistency();
    requireArgument(cloneA, "clone variable");
    // The deep copy is complete before putNewImage releases the variable, so the call also works
    // when the variable holds the source handle itself.
    cvb::putNewImage(std::unique_ptr<wtimg::Image>(source.imagePtrM->deepCopy()), reinterpret_cast<void**>(cloneA));
  });
}

bool cvbImageLoadRaw(CvbImageHandle imageA, const void* pixelsA, int widthA, int heightA, int channelSequenceA,
                     int dataOrderA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    image.modify();
    // Only the error is reset, without the consistency check used by the reading functions, since
    // a load replaces whatever the handle holds.
    image.resetError();
    cvb::loadRaw(image, pixelsA, widthA, heightA, channelSequenceA, dataOrderA);
  });
}

bool cvbImageLoadRawBlob(CvbImageHandle imageA, CvbBlobHandle blobA, int widthA, int heightA, int channelSequenceA,
                         int dataOrderA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    image.modify();
    image.resetError();
    const auto& blob = cvb::checkedArgument<cvb::BlobStruct>(blobA, "blob");
    if (widthA == 0 || heightA == 0) refuse(1, "Width or height argument is 0.");
    // Tested before rawSize, which would count an unknown sequence as one byte per pixel. Up to
    // here a refusal leaves the old image in place, as loadRaw is what drops it.
    if (channelSequenceA != 0 && channelSequenceA != 1) refuse(1, "Unsupported channelsequence.");
    // A blob may be longer than needed; the surplus is ignored. This supplies the length check
    // that a bare pixel pointer can't have.
    if (blob.dataPtrM->size() < cvb::rawSize(widthA, heightA, channelSequenceA)) {
      refuse(1, "Size of data blob too small.");
    }
    cvb::loadRaw(image, blob.dataPtrM->data(), widthA, heightA, channelSequenceA, dataOrderA);
  });
}

bool cvbImageRead(CvbImageHandle imageA, const char* fileNameA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    image.modify();
    image.resetError();
    image.imagePtrM.reset();
    requireArgument(fileNameA, "file name");
    image.imagePtrM.reset(kqioi::IOImageFactory::createFromFile(std::string(fileNameA)));
  });
}

bool cvbImageReadMem(CvbImageHandle imageA, const void* bytesA, int sizeA, uint32_t checksumLowA,
                     uint32_t checksumHighA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    image.modify();
    image.resetError();
    // Handled before the cast to 64 bits, where -1 would become an enormous size. The image is
    // dropped here too, so this failure ends like the others in readMem.
    if (sizeA < 0) {
      image.imagePtrM.reset();
      refuse(1, "Negative size of image bytes (" + std::to_string(sizeA) + ").");
    }
    cvb::readMem(image, bytesA, std::uint64_t(sizeA), checksumLowA, checksumHighA);
  });
}

bool cvbImageReadBlob(CvbImageHandle imageA, CvbBlobHandle blobA, uint32_t checksumLowA, uint32_t checksumHighA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    image.modify();
    image.resetError();
    // Dropped before the blob is checked, so a bad blob handle also leaves no image behind.
    image.imagePtrM.reset();
    const auto& blob = cvb::checkedArgument<cvb::BlobStruct>(blobA, "blob");
    cvb::readMem(image, blob.dataPtrM->data(), blob.dataPtrM->size(), checksumLowA, checksumHighA);
  });
}

// The expression is evaluated with the name image bound to the held image, so arguments to this
// macro must use that name. The output is written last and stays untouched on a refusal.
#define CVB_IMAGE_GETTER(nameA, expressionA)                                  \
  bool nameA(CvbImageHandle imageA, int* valueA) {                            \
    return runFrame<ImageStruct>(imageA, [&](ImageStruct& handle) {           \
      handle.resetErrorAndCheckConsistency();                                 \
      requireArgument(valueA, "output");                                      \
      const wtimg::Image& image = *handle.imagePtrM;                          \
      *valueA = int(expressionA);                                             \
    });                                                                       \
  }

CVB_IMAGE_GETTER(cvbImageGetHeight, image.height())
CVB_IMAGE_GETTER(cvbImageGetWidth, image.width())
CVB_IMAGE_GETTER(cvbImageGetBitCount, image.bitsPerChannel())

bool cvbImageGetChannelSequence(CvbImageHandle imageA, int* valueA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& handle) {
    handle.resetErrorAndCheckConsistency();
    requireArgument(valueA, "output");
    const int sequence = handle.imagePtrM->channelSequence();
    // Only the two values that loadRaw accepts are passed out. An image with another sequence is
    // refused, and the output keeps its former value.
    if (sequence != 0 && sequence != 1) refuse(1, "Unsupported channel sequence.");
    *valueA = sequence;
  });
}

bool cvbImageGetDataOrder(CvbImageHandle imageA, int* valueA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& handle) {
    handle.resetErrorAndCheckConsistency();
    requireArgument(valueA, "output");
    const int order = handle.imagePtrM->dataOrder();
    if (order != 0 && order != 1) refuse(1, "Unsupported data order.");
    *valueA = order;
  });
}

bool cvbImageWrite(CvbImageHandle imageA, int formatA, CvbWriteImageDescriptorHandle descriptorA,
                   const char* fileNameA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    image.resetErrorAndCheckConsistency();
    requireArgument(fileNameA, "file name");
    const cvb::WriteImageDescriptorStruct* descriptor = cvb::optionalDescriptor(descriptorA);
    const kqioi::WriteParams params = cvb::paramsFor(formatA, descriptor);
    const kqioi::IOImage io(*image.imagePtrM);
    // Three conditions lead to the second encoder family: the general switch, a format it knows,
    // and the switch for that format.
    if (cvb::useUic() && cvb::uicFormat(formatA) >= 0 &&
        kqutl::CorvanaInformation::getBoolFromConfigFile("IMAGEIO", cvb::uicKey(formatA))) {
      // A false result is no error here; control falls through to the stream writer below, which
      // opens the file anew. Format 5 is written without parameters.
      if (io.writeToFileUIC(fileNameA, cvb::uicFormat(formatA), formatA == 5 ? nullptr : &params)) return;
    }
    std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
    if (!out) refuse(400, "failed to open fstream for file");
    if (!cvb::writeStream(io, formatA, params, out)) refuse(400, cvb::unknownFormatC);
    // Closing flushes what is still buffered, so the test after it also catches write errors that
    // appear only then.
    out.close();
    if (!out) refuse(400, std::string("Cannot write to file (") + fileNameA + ").");
  });
}

bool cvbImageWriteBlob(CvbImageHandle imageA, int formatA, CvbWriteImageDescriptorHandle descriptorA,
                       CvbBlobHandle* blobA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    image.resetErrorAndCheckConsistency();
    requireArgument(blobA, "blob variable");
    // Asks the blob that is about to be replaced whether it may be changed, before its release.
    if (cvb::BaseStruct* held = cvb::findHandle(*blobA)) held->modify();
    cvb::releaseVariable(reinterpret_cast<void**>(blobA));
    const cvb::WriteImageDescriptorStruct* descriptor = cvb::optionalDescriptor(descriptorA);
    const kqioi::WriteParams params = cvb::paramsFor(formatA, descriptor);
    const kqioi::IOImage io(*image.imagePtrM);
    // Unlike cvbImageWrite, this path looks at the general switch only and not at the switch of
    // the single format.
    if (cvb::useUic() && cvb::uicFormat(formatA) >= 0) {
      std::uint8_t* buffer = nullptr;
      std::size_t size = 0;
      if (io.writeToBlobUIC(buffer, size, cvb::uicFormat(formatA), formatA == 5 ? nullptr : &params)) {
        // The encoder hands over an array that has to be freed here. Wrapping it before the string
        // is built also frees it if that copy throws.
        std::unique_ptr<std::uint8_t[]> owned(buffer);
        cvb::putNewBlob(std::string(reinterpret_cast<const char*>(buffer), size), reinterpret_cast<void**>(blobA));
        return;
      }
    }
    std::ostringstream out(std::ios::binary);
    if (!cvb::writeStream(io, formatA, params, out)) refuse(400, cvb::unknownFormatC);
    cvb::putNewBlob(out.str(), reinterpret_cast<void**>(blobA));
  });
}

CvbWriteImageDescriptorHandle cvbCreateWriteImageDescriptor(void) {
  return cvb::toC<CvbWriteImageDescriptor>(
      cvb::createInFrame<cvb::WriteImageDescriptorStruct>([](cvb::WriteImageDescriptorStruct&) {}));
}

// An already empty variable counts as success, so destroying twice through the same variable is
// harmless. A null pointer to the variable fails. The variable is cleared only after the release
// worked.
bool cvbDestroyWriteImageDescriptor(CvbWriteImageDescriptorHandle* descriptorA) {
  if (descriptorA == nullptr) return false;
  if (*descriptorA == nullptr) return true;
  auto* handle = cvb::liveHandleOrRefusal<cvb::WriteImageDescriptorStruct>(*descriptorA);
  if (handle == nullptr) return false;
  try {
    handle->modify();
    handle->resetError();
    cvb::releaseReference(handle);
  } catch (...) {
    return false;
  }
  *descriptorA = nullptr;
  return true;
}

bool cvbWriteImageDescriptorSetCompressionQuality(CvbWriteImageDescriptorHandle descriptorA, int formatA,
                                                  unsigned qualityA) {
  return cvb::changeWriteDescriptor(descriptorA, [&](cvb::WriteImageDescriptorStruct& d) {
    cvb::requireFormat(formatA == 0 || formatA == 1);
    if (formatA == 0) {
      d.jpegQualityM = std::int32_t(qualityA);
    } else {
      // The percentage becomes a fraction, so 75 is stored as 0.75.
      // cvbWriteImageDescriptorSetCompressionFraction writes the same field, and the later call
      // wins.
      d.jp2CompressionFractionM = float(qualityA) / 100.0f;
    }
  });
}

bool cvbWriteImageDescriptorSetPngCompressionLevel(CvbWriteImageDescriptorHandle descriptorA, int levelA) {
  return cvb::changeWriteDescriptor(descriptorA, [&](cvb::WriteImageDescriptorStruct& d) {
    // The cast turns negative levels into very large numbers, so one comparison refuses both -1
    // and 10.
    if (unsigned(levelA) > 9u) refuse(1, "PNG compression level parameter invalid. Value must be in [0..9].");
    d.pngCompressionLevelM = levelA;
  });
}

bool cvbWriteImageDescriptorSetCompressionRatio(CvbWriteImageDescriptorHandle descriptorA, int formatA, float ratioA) {
  return cvb::changeWriteDescriptor(descriptorA, [&](cvb::WriteImageDescriptorStruct& d) {
    cvb::requireFormat(formatA == 6);
    // Stored as given, without a range check; paramsFor later divides by it when writing format 6.
    d.wsqCompressionRatioM = ratioA;
  });
}

bool cvbWriteImageDescriptorSetCompressionFraction(CvbWriteImageDescriptorHandle descriptorA, int formatA,
                                                   float fractionA) {
  return cvb::changeWriteDescriptor(descriptorA, [&](cvb::WriteImageDescriptorStruct& d) {
    cvb::requireFormat(formatA == 1);
    d.jp2CompressionFractionM = fractionA;
  });
}

bool cvbWriteImageDescriptorSetNumberOfRegions(CvbWriteImageDescriptorHandle descriptorA, int formatA, int countA) {
  return cvb::changeWriteDescriptor(descriptorA, [&](cvb::WriteImageDescriptorStruct& d) {
    // A format other than 0 is refused with code 400 before the assignment, so the earlier count
    // stays in the descriptor.
    cvb::requireFormat(formatA == 0);
    d.jpegRoiNumRegionsM = countA;
  });
}

bool cvbWriteImageDescriptorSetMaximumDataSize(CvbWriteImageDescriptorHandle descriptorA, int formatA, int sizeA) {
  return cvb::changeWriteDescriptor(descriptorA, [&](cvb::WriteImageDescriptorStruct& d) {
    cvb::requireFormat(formatA == 0);
    d.jpegRoiMaxDataSizeM = sizeA;
  });
}

}  // extern "C"
