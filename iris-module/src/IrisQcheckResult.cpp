/*
 * Keeps the outcome of an image quality check, with an output image it owns, and stores part of it
 * as a versioned binary record. Copies go through operator=, which duplicates the image, and each
 * replacement of the image goes through setOutputImage, which frees the old one. write produces
 * version 1004 only, while read accepts 1000 to 1004 and takes the whole body from the stream
 * before it changes a field. The order of fields in write, the version branches in read and the
 * sizes in bodyBytes describe one layout and must change together.
 */
#include "iris/IrisQcheckResult.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Exception.h"
#include "core/Throw.h"
#include "platform/common/ByteOrder.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.2 $";

constexpr uint16_t writtenVersionC = 1004;
constexpr uint16_t oldestVersionC = 1000;
// Bytes of eyeM that are cleared, written and read as one block, so eyeM must be at least this
// large.
constexpr size_t eyeBlockBytesC = 64;

// Little-endian writing of the record's fields.
class RecordWriter {
public:
  // Callers name T explicitly because it fixes the field's width in the record. The bit_cast keeps
  // a float's bits instead of converting its value.
  template <typename T>
  void put(T valueA) {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    unsigned char bytes[sizeof(T)];
    if constexpr (sizeof(T) == 2) {
      platform::bytes::writeU16(bytes, std::bit_cast<uint16_t>(valueA));
    } else {
      platform::bytes::writeU32(bytes, std::bit_cast<uint32_t>(valueA));
    }
    bytesM.insert(bytesM.end(), bytes, bytes + sizeof(T));
  }
  // Copies memory as it stands, so unlike put it does not impose a byte order on what is inside
  // the block.
  void putBytes(const void* dataA, size_t countA) {
    const auto* bytes = static_cast<const unsigned char*>(dataA);
    bytesM.insert(bytesM.end(), bytes, bytes + countA);
  }
  const std::vector<unsigned char>& bytes() const { return bytesM; }

private:
  std::vector<unsigned char> bytesM;
};

// Reads fields from a record already taken whole from the stream.
class RecordReader {
public:
  // Keeps a reference, so the vector must outlive the reader. Reads are not checked against the
  // end: bodyBytes must cover all that read takes for a version.
  explicit RecordReader(const std::vector<unsigned char>& bytesA) : bytesM(bytesA) {}
  template <typename T>
  T get() {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    const unsigned char* at = bytesM.data() + positionM;
    positionM += sizeof(T);
    if constexpr (sizeof(T) == 2) {
      return std::bit_cast<T>(platform::bytes::readU16(at));
    } else {
      return std::bit_cast<T>(platform::bytes::readU32(at));
    }
  }
  void getBytes(void* dataA, size_t countA) {
    std::memcpy(dataA, bytesM.data() + positionM, countA);
    positionM += countA;
  }
  void skip(size_t countA) { positionM += countA; }

private:
  const std::vector<unsigned char>& bytesM;
  size_t positionM = 0;
};

// The record's length after the version word.
size_t bodyBytes(uint16_t versionA) {
  // For 1000: 2 + 2 for the image size, 4 for the error code, 4 for texture, 4 for focus and 64
  // for the eye make 80.
  switch (versionA) {
    case 1000:
      return 80;
    case 1001:
      return 116;
    case 1003:
      return 136;
    default:
      // Serves 1002 and 1004, equal in length but not in content: 1002 still has the 4 skipped
      // bytes, 1004 has irisMatchability instead. 1003 has neither, hence 136.
      return 140;
  }
}

}  // namespace

namespace kqegm {

// reset ends by deleting the old image, so outputImageM must already be null from its declaration;
// the copy constructor relies on the same.
IrisQcheckResult::IrisQcheckResult() { reset(); }

IrisQcheckResult::IrisQcheckResult(const IrisQcheckResult& otherA) { *this = otherA; }

IrisQcheckResult& IrisQcheckResult::operator=(const IrisQcheckResult& otherA) {
  if (this == &otherA) return *this;
  imageWidthM = otherA.imageWidthM;
  imageHeightM = otherA.imageHeightM;
  errorCodeM = otherA.errorCodeM;
  measuresM = otherA.measuresM;
  rawM = otherA.rawM;
  limitsM = otherA.limitsM;
  imageFocus2006M = otherA.imageFocus2006M;
  irisnessM = otherA.irisnessM;
  fidelityM = otherA.fidelityM;
  characterM = otherA.characterM;
  pupilDeviationWidthM = otherA.pupilDeviationWidthM;
  pupilDeviationHeightM = otherA.pupilDeviationHeightM;
  maxPupilDeviationWidthM = otherA.maxPupilDeviationWidthM;
  maxPupilDeviationHeightM = otherA.maxPupilDeviationHeightM;
  eyeM = otherA.eyeM;
  copyOutputImage(otherA);
  return *this;
}

IrisQcheckResult::~IrisQcheckResult() { delete[] outputImageM; }

void IrisQcheckResult::copyOutputImage(const IrisQcheckResult& otherA) {
  unsigned char* copy = nullptr;
  if (otherA.outputImageM != nullptr) {
    // One byte per pixel, so 640 x 480 copies 307200 bytes; the source image must hold at least
    // that many. A negative side counts as 0, and one byte is still allocated so that a non-null
    // image stays non-null in the copy.
    const size_t bytes = size_t(std::max(0, int(otherA.imageWidthM))) * size_t(std::max(0, int(otherA.imageHeightM)));
    copy = new unsigned char[bytes > 0 ? bytes : 1];
    std::memcpy(copy, otherA.outputImageM, bytes);
  }
  setOutputImage(copy);
}

// Takes ownership of imageA, which must come from new[] or be null. Passing the image already held
// does nothing; without that test it would be freed and then kept.
void IrisQcheckResult::setOutputImage(unsigned char* imageA) {
  if (imageA == outputImageM) return;
  delete[] outputImageM;
  outputImageM = imageA;
}

// Leaves rawM, limitsM, imageFocus2006M and the pupil deviation fields as they are.
void IrisQcheckResult::reset() {
  imageWidthM = 0;
  imageHeightM = 0;
  errorCodeM = 0;
  measuresM = Measures();
  irisnessM = fidelityM = characterM = 0.0f;
  std::memset(&eyeM, 0, eyeBlockBytesC);
  setOutputImage(nullptr);
}

// Writes 142 bytes: 2 for the version and 140 for the body. The raw values, the limits, the pupil
// deviations and the output image are not part of the record. A failed write shows only in the
// state of the returned stream.
std::ostream& IrisQcheckResult::write(std::ostream& outA) const {
  RecordWriter record;
  record.put<uint16_t>(writtenVersionC);
  record.put<int16_t>(imageWidthM);
  record.put<int16_t>(imageHeightM);
  record.put<uint32_t>(errorCodeM);
  for (float value : {measuresM.texture, measuresM.imageFocus, measuresM.irisContrast, measuresM.pupilContrast,
                      measuresM.imageExposure, measuresM.irisVisibility, measuresM.pupilConstriction,
                      measuresM.gazeAlignment, measuresM.scanCoherence, measuresM.irisResolution,
                      measuresM.irisFlatness, measuresM.irisCircularity, measuresM.irisConfidence,
                      measuresM.pupilCircularity}) {
    record.put<float>(value);
  }
  record.put<int32_t>(measuresM.isOverExposed);
  record.put<float>(measuresM.irisMatchability);
  record.put<float>(measuresM.quality);
  record.putBytes(&eyeM, eyeBlockBytesC);
  outA.write(reinterpret_cast<const char*>(record.bytes().data()), std::streamsize(record.bytes().size()));
  return outA;
}

// A stream that ends early is returned in its failed state with the object unchanged. Fields that
// an older version lacks keep the values they had before the call.
std::istream& IrisQcheckResult::read(std::istream& inA) {
  unsigned char versionBytes[2] = {};
  if (!inA.read(reinterpret_cast<char*>(versionBytes), 2)) return inA;
  const uint16_t version = platform::bytes::readU16(versionBytes);
  if (version < oldestVersionC || version > writtenVersionC) {
    kqxcp::throwIOError("unknown version: " + std::to_string(version), revisionC);
  }
  std::vector<unsigned char> body(bodyBytes(version));
  if (!inA.read(reinterpret_cast<char*>(body.data()), std::streamsize(body.size()))) return inA;

  RecordReader record(body);
  imageWidthM = record.get<int16_t>();
  imageHeightM = record.get<int16_t>();
  errorCodeM = record.get<uint32_t>();
  measuresM.texture = record.get<float>();
  // This version holds focus as an integer, has no quality value, and goes straight on to the eye
  // block.
  if (version == 1000) {
    measuresM.imageFocus = float(record.get<int32_t>());
    record.getBytes(&eyeM, eyeBlockBytesC);
    return inA;
  }
  for (float* field : {&measuresM.imageFocus, &measuresM.irisContrast, &measuresM.pupilContrast,
                       &measuresM.imageExposure, &measuresM.irisVisibility, &measuresM.pupilConstriction}) {
    *field = record.get<float>();
  }
  // Versions 1001 and 1002 carry 4 bytes here that no member takes; without the skip every later
  // field would be read 4 bytes early.
  if (version <= 1002) record.skip(4);
  measuresM.gazeAlignment = record.get<float>();
  measuresM.scanCoherence = record.get<float>();
  if (version >= 1002) {
    for (float* field : {&measuresM.irisResolution, &measuresM.irisFlatness, &measuresM.irisCircularity,
                         &measuresM.irisConfidence, &measuresM.pupilCircularity}) {
      *field = record.get<float>();
    }
    measuresM.isOverExposed = record.get<int32_t>();
  }
  if (version == 1004) measuresM.irisMatchability = record.get<float>();
  measuresM.quality = record.get<float>();
  record.getBytes(&eyeM, eyeBlockBytesC);
  return inA;
}

}  // namespace kqegm
