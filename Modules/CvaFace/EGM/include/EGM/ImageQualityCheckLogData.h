// The 256 log bytes of a portrait check run (measured values and their
// thresholds) for full-frontal and token portraits; none for other types.
// Stored form: version 1001, type, byte count, bytes (little-endian); read
// accepts versions 1000 and 1001. A value; not safe for concurrent
// modification. Refusals throw kqxcp::Exception.
#pragma once

#include "EGM/IsoImageDataType.h"
#include "core/KQtypes.h"

#include <iosfwd>
#include <memory>

namespace kqegm {

class ImageQualityCheckLogData {
public:
  explicit ImageQualityCheckLogData(IsoImageDataType typeA = fullFrontalC);
  explicit ImageQualityCheckLogData(std::istream& inA);
  ImageQualityCheckLogData(const ImageQualityCheckLogData& otherA);
  // Refuses a source of another type and then leaves this one unchanged.
  ImageQualityCheckLogData& operator=(const ImageQualityCheckLogData& otherA);
  virtual ~ImageQualityCheckLogData();

  void reset();
  KQuint8& operator()(FfIqcLogDataPos posA);
  KQuint8& operator()(TokenIqcLogDataPos posA);
  KQuint8& operator()(unsigned posA);

  IsoImageDataType type() const { return typeM; }
  void setType(IsoImageDataType typeA);
  KQint32 length() const { return countM; }
  // Null when there are no bytes.
  const KQuint8* getBitStringPtr() const { return countM > 0 ? bytesM.get() : nullptr; }

  std::ostream& write(std::ostream& outA) const;
  // Throws kqxcp::IOException for an unknown version, a byte count outside
  // 0..256 or a record cut short; the object is unchanged then.
  std::istream& read(std::istream& inA);
  unsigned size() const { return 12u + static_cast<unsigned>(countM); }

private:
  std::unique_ptr<KQuint8[]> bytesM;
  KQint32 countM = 0;
  IsoImageDataType typeM = fullFrontalC;
};

}  // namespace kqegm
