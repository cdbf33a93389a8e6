// Access to the shared fingerprint sample data for the codec tests, and
// small helpers to read PGM files and to find segments of a stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testsupport.h"

namespace wsqtest {

using Bytes = std::vector<std::uint8_t>;

// The fingerprint data folder, or nothing when the shared data is absent.
std::optional<std::filesystem::path> fingerprintData();
std::filesystem::path referenceSet();  // REQUIRES: fingerprintData()

Bytes readBytes(const std::filesystem::path& pathA);

struct GreyImage {
  int width = 0;
  int height = 0;
  Bytes pixels;
};
GreyImage readPgm(const std::filesystem::path& pathA);

// Offset of the first marker 0xFF markerA (its 0xFF byte) among the
// segments before the first block; throws when absent.
std::size_t segmentOffset(const Bytes& streamA, std::uint8_t markerA);

}  // namespace wsqtest

#define WSQ_REQUIRE_DATA() \
  SKIP_WITHOUT_SAMPLE_DATA(::platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2"))
