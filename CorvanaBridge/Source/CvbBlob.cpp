#include "BlobStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"

#include "core/Checksum.h"
#include "core/Exception.h"
#include "core/Throw.h"

#include <climits>
#include <cstdio>

namespace cvb {

void BlobStruct::writeStreamToInternalBlob(const std::ostringstream& streamA) {
  dataPtrM.reset();
  std::string text = streamA.str();
  if (text.empty()) {
    // Named without the namespace, as callers and logs know the handle operations.
    kqxcp::throwError("failed to create blob, internal input stream is invalid.", nullptr,
                      kqxcp::knownAs("BlobStruct::writeStreamToInternalBlob"));
  }
  assign(std::move(text));
}

void putNewBlob(std::string bytesA, void** variableA) {
  releaseVariable(variableA);
  auto* blob = newHandle<BlobStruct>();
  blob->assign(std::move(bytesA));
  *variableA = static_cast<BaseStruct*>(blob);
}

namespace {

// Closes the file on every path; close() reports whether buffered bytes
// reached the file.
class CFile {
public:
  CFile(const char* nameA, const char* modeA) : fileM(std::fopen(nameA, modeA)) {}
  ~CFile() {
    if (fileM != nullptr) std::fclose(fileM);
  }
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  std::FILE* get() const { return fileM; }
  bool close() {
    std::FILE* file = fileM;
    fileM = nullptr;
    return std::fclose(file) == 0;
  }

private:
  std::FILE* fileM;
};

}  // namespace
}  // namespace cvb

using cvb::BlobStruct;
using cvb::refuse;
using cvb::requireArgument;
using cvb::runFrame;

extern "C" {

CvbBlobHandle cvbCreateBlob(void) {
  return cvb::toC<CvbBlob>(cvb::createInFrame<BlobStruct>([](BlobStruct&) {}));
}

bool cvbBlobGetDataPointer(CvbBlobHandle blobA, const unsigned char** dataA, int* sizeA) {
  return runFrame<BlobStruct>(blobA, [&](BlobStruct& blob) {
    blob.resetErrorAndCheckConsistency();
    requireArgument(dataA, "data pointer output");
    requireArgument(sizeA, "size output");
    if (blob.dataPtrM->size() > std::size_t(INT_MAX)) {
      refuse(3, "Blob of " + std::to_string(blob.dataPtrM->size()) + " bytes is too long for an int size.");
    }
    *dataA = reinterpret_cast<const unsigned char*>(blob.dataPtrM->data());
    *sizeA = int(blob.dataPtrM->size());
  });
}

const char* cvbBlobGetCStr(CvbBlobHandle blobA) {
  const char* text = nullptr;
  runFrame<BlobStruct>(blobA, [&](BlobStruct& blob) {
    blob.resetErrorAndCheckConsistency();
    text = blob.dataPtrM->c_str();
  });
  return text;
}

bool cvbBlobWriteToFile(CvbBlobHandle blobA, const char* fileNameA) {
  return runFrame<BlobStruct>(blobA, [&](BlobStruct& blob) {
    blob.resetErrorAndCheckConsistency();
    if (fileNameA == nullptr) refuse(2, "");
    const std::string failureText = std::string("cvbBlobWriteToFile: Cannot write to file (") + fileNameA + ").";
    cvb::CFile file(fileNameA, "wb");
    if (file.get() == nullptr) refuse(400, failureText);
    const std::string& bytes = *blob.dataPtrM;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (!file.close() || !written) refuse(400, failureText);
  });
}

bool cvbBlobLoadFromFile(CvbBlobHandle blobA, const char* fileNameA) {
  return runFrame<BlobStruct>(blobA, [&](BlobStruct& blob) {
    blob.resetErrorAndCheckConsistency();
    blob.dataPtrM->clear();
    if (fileNameA == nullptr) refuse(2, "");
    cvb::CFile file(fileNameA, "rb");
    if (file.get() == nullptr) refuse(400, std::string("cvbBlobReadFromFile: Cannot read from file (") + fileNameA + ").");
    char chunk[4096];
    std::size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) blob.dataPtrM->append(chunk, count);
    if (std::ferror(file.get()) != 0) {
      blob.dataPtrM->clear();
      refuse(400, std::string("cvbBlobReadFromFile: Cannot read from file (") + fileNameA + ").");
    }
  });
}

bool cvbBlobLoadFromMemory(CvbBlobHandle blobA, const void* dataA, int sizeA) {
  return runFrame<BlobStruct>(blobA, [&](BlobStruct& blob) {
    blob.resetErrorAndCheckConsistency();
    blob.dataPtrM->clear();
    if (dataA == nullptr || sizeA < 1) refuse(2, "Invalid input parameter(s)");
    blob.dataPtrM->assign(static_cast<const char*>(dataA), std::size_t(sizeA));
  });
}

bool cvbBlobCalculateChecksum(CvbBlobHandle blobA, uint32_t checksumA[2]) {
  return runFrame<BlobStruct>(blobA, [&](BlobStruct& blob) {
    blob.resetErrorAndCheckConsistency();
    requireArgument(checksumA, "checksum output");
    const std::string& bytes = *blob.dataPtrM;
    if (bytes.size() > std::size_t(UINT_MAX)) refuse(3, "Blob too long for the checksum.");
    const std::uint64_t checksum = kqutl::calculate64bitChecksum(bytes.data(), unsigned(bytes.size()));
    checksumA[0] = std::uint32_t(checksum);
    checksumA[1] = std::uint32_t(checksum >> 32);
  });
}

}  // extern "C"
