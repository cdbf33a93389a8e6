// A typed, shared, read-only byte buffer (for example a native or standard
// finger template). Copies share one block, which goes with its last holder.
// Values sharing a block may be used from different threads.
#pragma once

#include "core/KQtypes.h"

#include <memory>
#include <vector>

namespace wtcva {

// Kinds are set by the producers: 2 native templates of fingerprint engine
// 7, 3 to 6 standard templates.
enum AuxDataEnum : KQint32 {
  auxDataNone = 0,
};

class AuxDataData {
public:
  // Throws kqxcp::Exception when the bytes cannot be allocated.
  AuxDataData(const KQuint8* dataA, unsigned sizeA);
  virtual ~AuxDataData();
  virtual bool operator==(const AuxDataData& otherA) const { return bytesM == otherA.bytesM; }

  const KQuint8* data() const { return bytesM.empty() ? nullptr : bytesM.data(); }
  unsigned size() const { return static_cast<unsigned>(bytesM.size()); }

private:
  std::vector<KQuint8> bytesM;
};

class AuxData {
public:
  AuxData() = default;
  AuxData(AuxDataEnum kindA, const KQuint8* dataA, unsigned sizeA);
  AuxData(const AuxData&) = default;
  virtual ~AuxData();

  virtual AuxData& operator=(const AuxData& otherA);
  virtual bool operator==(const AuxData& otherA) const;
  // A new value sharing this one's block; the caller owns it.
  virtual AuxData* copy() const { return new AuxData(*this); }
  virtual AuxDataEnum dataType() const { return kindM; }
  virtual const KQuint8* dataPtr() const { return blockM ? blockM->data() : nullptr; }
  virtual unsigned dataSize() const { return blockM ? blockM->size() : 0; }

private:
  AuxDataEnum kindM = auxDataNone;
  std::shared_ptr<const AuxDataData> blockM;
};

}  // namespace wtcva
