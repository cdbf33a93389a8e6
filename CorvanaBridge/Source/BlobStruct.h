// A byte string handed across the C boundary (zero bytes included; always
// followed by one zero byte).
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

namespace cvb {

struct BlobStruct : BaseStruct {
  static constexpr const char* kindNameC = "BlobStruct";

  std::unique_ptr<std::string> dataPtrM = std::make_unique<std::string>();

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!dataPtrM) failConsistency("Internal data pointer is null.");
  }
  // Replaces the bytes by everything written to streamA; an empty stream
  // leaves the blob without bytes and throws.
  void writeStreamToInternalBlob(const std::ostringstream& streamA);
  // Replaces the bytes (the blob holds bytes again afterwards).
  void assign(std::string bytesA) { dataPtrM = std::make_unique<std::string>(std::move(bytesA)); }
};

// A new blob holding bytesA, in the caller's variable (whose handle, when it
// held one, is released first).
void putNewBlob(std::string bytesA, void** variableA);

}  // namespace cvb
