/*
 * Checks that face records survive writing and reading, and that bad values or bytes are refused
 * without changing the record. Records are filled through setImageData and addFeature or parsed by
 * read, then compared as whole byte strings from write, so a difference in a field that no line
 * names still shows. One sample record and an independent Python reader keep the class from being
 * checked only against itself. Both of those tests skip when the sample or the reader is absent.
 */
#include "CvaImage/IsoImageFacialData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>
#include "platform/testsupport.h"

using namespace kqiso;

namespace {

// Found from the path of this source file, so the test does not depend on the directory it is
// started in.
const std::filesystem::path readerC = std::filesystem::path(__FILE__).parent_path() / "tools" / "read_face_record.py";

// Serialised form used as the equality test: two records count as alike when they write the same
// bytes.
std::string bytesOf(const IsoImageFacialData& recordA) {
  std::ostringstream out(std::ios::binary);
  recordA.write(out);
  return out.str();
}

// The fields as the standard's reader in tools/ prints them.
std::string pythonReading(const std::filesystem::path& fileA) {
  std::string out;
  // Joining stderr to stdout brings error messages into the returned text, where the caller looks
  // for "No such file". A failed popen gives an empty string.
  std::string command = "/usr/bin/python3 " + readerC.string() + " " + fileA.string() + " 2>&1";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    pclose(pipe);
  }
  return out;
}

// Gives the message of a refused read. The fallback text matches none of the expected messages, so
// a read that wrongly succeeds fails the comparison. Exceptions of other types pass through and
// fail the test.
std::string throwsText(IsoImageFacialData& recordA, const std::string& bytesA) {
  std::istringstream in(bytesA, std::ios::binary);
  try {
    recordA.read(in);
  } catch (const IsoRecordException& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

}  // namespace

TEST(IsoImageFacialDataTest, ReadsAndRewritesARecordOfAnotherMaker) {
  const auto file = platform::testsupport::sampleData("face/libbiomeval_records/face01.iso2005");
  SKIP_WITHOUT_SAMPLE_DATA(file);
  std::ifstream in(file, std::ios::binary);
  // The whole file is held in memory so that the same bytes can be parsed here and compared with
  // the rewritten record at the end.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  IsoImageFacialData record;
  std::istringstream stream(bytes, std::ios::binary);
  record.read(stream);
  // The values the standard's reader prints for this file.
  EXPECT_EQ(record.features().size(), 4u);
  EXPECT_EQ(record.genderM, 2);
  EXPECT_EQ(record.featureMaskM, 1101u);
  EXPECT_EQ(record.poseAnglesM[2], 15);
  EXPECT_EQ(record.features()[1].majorCode, 3);
  EXPECT_EQ(record.features()[1].minorCode, 5);
  EXPECT_EQ(record.features()[1].x, 168);
  EXPECT_EQ(record.features()[1].y, 109);
  EXPECT_EQ(record.width(), 280u);
  EXPECT_EQ(record.height(), 320u);
  EXPECT_EQ(record.colorSpace(), rgb24C);
  EXPECT_EQ(record.sourceType(), 2u);
  EXPECT_EQ(record.deviceType(), 18759u);
  EXPECT_EQ(record.imageBytes().size(), 26826u);
  // Covers what the single checks leave out: whatever read takes in must come back from write
  // unchanged and in the same place.
  EXPECT_EQ(bytesOf(record), bytes);
}

TEST(IsoImageFacialDataTest, WrittenRecordReadsBackInTheStandardsReader) {
  IsoImageFacialData record(ansi385_2004C);
  const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9};
  record.setImageData(tokenFrontalC, jpegC, 480, 640, grey8C, 0, sizeof jpeg, jpeg, 0, 0);
  record.addFeature(1, 12, 1, 299, 288);
  record.addFeature(1, 12, 2, 180, 288);
  // 14 for the record header, 20 for the face block, 16 for two feature points of 8 bytes, 12 for
  // the image block and 9 image bytes: 71 in all.
  EXPECT_EQ(record.size(), 14u + 20 + 16 + 12 + sizeof jpeg);
  // The process id keeps test processes running side by side from using one another's file.
  const auto file = std::filesystem::temp_directory_path() / ("iso-record-" + std::to_string(getpid()) + ".iso");
  {
    // The inner scope closes the stream, so all bytes are flushed to disk before Python opens the
    // file.
    std::ofstream out(file, std::ios::binary);
    record.write(out);
  }
  std::string reading = pythonReading(file);
  // Removed before the skip below, so the file does not stay behind on that path either.
  std::filesystem::remove(file);
  if (reading.find("No such file") != std::string::npos || reading.empty()) GTEST_SKIP() << "/usr/bin/python3 not available";
  // The image bytes are checked by length; the reader prints their hash after it.
  EXPECT_EQ(reading.substr(0, reading.rfind("data ") + 7),
            "images 1\nfeatures 2\ngender 0 eyes 0 hair 0 mask 0 expression 0\npose 0 0 0 uncertainty 0 0 0\n"
            "feature 1 12.1 299 288 0\nfeature 1 12.2 180 288 0\nimage 2 0 480 640 3 0 0 0\ndata 9 ");
  IsoImageFacialData back;
  std::istringstream in(bytesOf(record), std::ios::binary);
  back.read(in);
  EXPECT_EQ(bytesOf(back), bytesOf(record));
}

TEST(IsoImageFacialDataTest, ValuesBeyondTheirFieldsAreRefused) {
  IsoImageFacialData record;
  const std::uint8_t byte = 7;
  record.setImageData(fullFrontalC, jpegC, 10, 20, rgb24C, 0, 1, &byte, 0, 0);
  // Snapshot of the valid record. The refused calls below must leave these bytes as they are,
  // including the size and image set first.
  std::string before = bytesOf(record);
  struct Row {
    const char* what;
    unsigned width, height, x, y;
  };
  // 65536 is the first value that two bytes cannot hold; stored unchecked, it would wrap to 0.
  for (Row row : {Row{"width", 65536, 20, 0, 0}, Row{"height", 10, 70000, 0, 0}}) {
    EXPECT_THROW(record.setImageData(fullFrontalC, jpegC, row.width, row.height, rgb24C, 0, 1, &byte, 0, 0),
                 IsoRecordException)
        << row.what;
  }
  // 256 is one past the largest value of a single byte, as 65536 is for two bytes in the next
  // check.
  EXPECT_THROW(record.setImageData(fullFrontalC, jpegC, 1, 1, rgb24C, 256, 1, &byte, 0, 0), IsoRecordException);
  EXPECT_THROW(record.setImageData(fullFrontalC, jpegC, 1, 1, rgb24C, 0, 1, &byte, 65536, 0), IsoRecordException);
  EXPECT_THROW(record.addFeature(1, 12, 1, 65536, 0), IsoRecordException);
  EXPECT_THROW(record.addFeature(1, 12, 1, 0, 100000), IsoRecordException);
  // 12 is accepted in this place and 16 is not: four bits hold at most 15.
  EXPECT_THROW(record.addFeature(1, 16, 1, 0, 0), IsoRecordException);
  try {
    record.addFeature(1, 12, 1, 70000, 5);
  } catch (const IsoRecordException& e) {
    EXPECT_EQ(std::string(e.what()), "face record: feature x 70000 does not fit its field (at most 65535)");
  }
  EXPECT_EQ(bytesOf(record), before);
  // The limit itself is still valid, so a check written as "65535 or more" would fail here.
  record.addFeature(1, 12, 1, 65535, 65535);
  EXPECT_EQ(record.features().back().x, 65535);
}

TEST(IsoImageFacialDataTest, DamagedRecordsFailCleanlyAndChangeNothing) {
  IsoImageFacialData source;
  const std::uint8_t jpeg[] = {1, 2, 3, 4};
  source.setImageData(fullFrontalC, jpegC, 3, 4, grey8C, 0, sizeof jpeg, jpeg, 0, 0);
  source.addFeature(1, 12, 1, 5, 6);
  const std::string good = bytesOf(source);
  // Holds a different feature from the source and no image, so even a partly applied read would
  // alter its bytes.
  IsoImageFacialData kept;
  kept.addFeature(1, 1, 1, 1, 1);
  const std::string keptBytes = bytesOf(kept);
  // Overwrites the big-endian record length at offsets 8 to 11. A length of 20 is stored as 0, 0,
  // 0, 20; the rest of the record stays valid.
  auto withLength = [&](std::uint32_t lengthA) {
    std::string b = good;
    for (int i = 0; i < 4; ++i) b[8 + i] = char(lengthA >> (24 - 8 * i));
    return b;
  };
  std::string manyFeatures = good;
  // Offset 18 is the high byte of the feature count. The count goes from 1 to 0xFF01, or 65281
  // points, which at 8 bytes each is far more than the 58-byte record holds.
  manyFeatures[18] = char(0xFF);
  struct Row {
    const char* what;
    std::string bytes;
    const char* text;
  };
  // Each text is only the start of the expected message. The huge length lies 16 below 2^32, where
  // a careless 32-bit sum would wrap to a small number and pass a bounds check.
  const Row rows[] = {
      {"empty", "", "face record cut short: no 14-byte record header"},
      {"not FAC", "FAX" + good.substr(3), "face record: format identifier is not \"FAC\""},
      {"huge length", withLength(0xFFFFFFF0u), "face record cut short: record length 4294967280"},
      {"tiny length", withLength(20), "face record: record length 20 is below the fixed blocks"},
      {"cut", good.substr(0, good.size() - 1), "face record cut short"},
      {"feature count", manyFeatures, "face record cut short: feature points and image information"},
  };
  for (const Row& row : rows) {
    std::string text = throwsText(kept, row.bytes);
    // rfind with position 0 tests for a prefix, so messages may carry further detail after the
    // text in the table.
    EXPECT_EQ(text.rfind(row.text, 0), 0u) << row.what << ": " << text;
    EXPECT_EQ(bytesOf(kept), keptBytes) << row.what;
  }
  // The fixed seed makes each run repeat the same cases, so a failing round can be reproduced.
  std::mt19937 random(385);
  const char* cases = std::getenv("CVAFACE_FUZZ_CASES");
  // A missing, non-numeric, zero or negative setting falls back to 3000 rounds.
  const int rounds = cases != nullptr && std::atoi(cases) > 0 ? std::atoi(cases) : 3000;
  for (int round = 0; round < rounds; ++round) {
    std::string bytes = good;
    // Gives 0 to 60 bytes for the 58-byte record, so it may be cut, kept whole or padded with up
    // to two zero bytes.
    bytes.resize(random() % (bytes.size() + 3));
    for (int k = 1 + random() % 3; k > 0 && !bytes.empty(); --k) bytes[random() % bytes.size()] = char(random());
    IsoImageFacialData record;
    std::istringstream in(bytes, std::ios::binary);
    try {
      record.read(in);
      // Some altered records are still valid. One that is accepted must not claim more bytes than
      // it was given.
      EXPECT_LE(record.size(), bytes.size());
    } catch (const IsoRecordException&) {
    }
  }
}
