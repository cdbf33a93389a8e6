// Mutation fuzzing of the serialized inputs of identity records through the
// shared library: a valid record, template and template block are mutated
// with a fixed seed and handed to cvbIdRecordSerializeIn,
// cvbIdRecordAddSerializedSample and cvbIdRecordAddSerializedTemplateBlock.
// Every call must return; a refusal must carry a code. Stops after the given
// mutations per input or the time budget.
//
//   CorvanaBridge_record_fuzz <mutations per input> <seconds>
#include "CorvanaBridge.h"
#include "Mutation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace {

std::string blobBytes(CvbBlobHandle blobA) {
  const unsigned char* data = nullptr;
  int size = 0;
  if (!cvbBlobGetDataPointer(blobA, &data, &size)) return std::string();
  return std::string(reinterpret_cast<const char*>(data), std::size_t(size));
}

// Serialized record, sample and block of a record with an iris and a face sample.
struct Seeds {
  std::string record, sample, block;
};

Seeds seeds() {
  CvbIdRecordHandle record = cvbCreateIdRecord();
  CvbBlobHandle blob = cvbCreateBlob();
  std::string bytes(1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 + 7);
  cvbIdRecordSetPersonId(record, 77);
  cvbIdRecordSetSID(record, "fuzz", 4);
  cvbBlobLoadFromMemory(blob, bytes.data(), 1024);
  cvbIdRecordAddRawTemplateBlock(record, 3, 200, 1, 200, 2, blob);
  cvbBlobLoadFromMemory(blob, bytes.data(), 100);
  cvbIdRecordAddRawTemplateBlock(record, 1, 11, 2, 1, 1, blob);
  cvbIdRecordConvertToGalleryAndProbe(record);
  Seeds seeds;
  CvbBlobHandle out = nullptr;
  if (cvbIdRecordSerializeOut(record, &out)) seeds.record = blobBytes(out);
  if (cvbIdRecordGetSerializedSample(record, 3, 200, 1, &out)) seeds.sample = blobBytes(out);
  if (cvbIdRecordGetSerializedTemplateBlock(record, 1, 11, 2, 1, &out)) seeds.block = blobBytes(out);
  cvbDestroyBlob(&out);
  cvbDestroyBlob(&blob);
  cvbDestroyIdRecord(&record);
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <mutations per input> <seconds>\n", argv[0]);
    return 2;
  }
  const long perInput = std::atol(argv[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atol(argv[2]));
  const Seeds seed = seeds();
  if (seed.record.empty() || seed.sample.empty() || seed.block.empty()) {
    std::fprintf(stderr, "no seed bytes\n");
    return 1;
  }
  using Reader = std::function<bool(CvbIdRecordHandle, const std::string&)>;
  const struct {
    const char* name;
    const std::string& seed;
    Reader read;
  } inputs[] = {
      {"record", seed.record,
       [](CvbIdRecordHandle r, const std::string& b) { return cvbIdRecordSerializeIn(r, b.data(), int(b.size()), 0); }},
      {"sample", seed.sample,
       [](CvbIdRecordHandle r, const std::string& b) {
         return cvbIdRecordAddSerializedSample(r, 3, 200, 9, b.data(), int(b.size()), 0);
       }},
      {"block", seed.block,
       [](CvbIdRecordHandle r, const std::string& b) {
         return cvbIdRecordAddSerializedTemplateBlock(r, 1, 11, 9, 1, b.data(), int(b.size()), 0);
       }},
  };

  std::mt19937 random(20261217);
  int failures = 0;
  bool timedOut = false;
  for (const auto& input : inputs) {
    std::map<int, long> codes;
    long done = 0;
    for (; done < perInput; ++done) {
      if ((done & 255) == 0 && std::chrono::steady_clock::now() > deadline) {
        timedOut = true;
        break;
      }
      CvbIdRecordHandle record = cvbCreateIdRecord();
      const std::string bytes = mutate(input.seed, random);
      int code = 0;
      if (!input.read(record, bytes)) {
        const char* text = nullptr;
        cvbGetLastError(record, &code, &text);
        if (code == 0) {
          std::fprintf(stderr, "%s: refused without a code\n", input.name);
          ++failures;
        }
      }
      ++codes[code];
      cvbDestroyIdRecord(&record);
    }
    std::printf("%s: %ld mutations;", input.name, done);
    for (const auto& [code, count] : codes) std::printf(" %d:%ld", code, count);
    std::printf("\n");
    if (timedOut) break;
  }
  if (timedOut) std::printf("time budget reached\n");
  return failures == 0 ? 0 : 1;
}
