#include "RecordFixtures.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <streambuf>

using namespace wtidy;
using fixtures::Bytes;
using fixtures::bytesOf;
using fixtures::makeBlock;
using fixtures::makeTemplate;
using fixtures::readFrom;
using fixtures::repeat;
using fixtures::startsWith;
using fixtures::thrownText;

namespace {

std::string hex(const std::string& bytesA) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytesA) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void putU32(std::string& bytesA, std::size_t offsetA, KQuint32 valueA) {
  for (int i = 0; i < 4; ++i) bytesA[offsetA + i] = static_cast<char>(valueA >> (8 * i));
}

// Everything a record holds except the layout and algorithm versions.
std::string content(const IdRecordImp& recordA) {
  std::ostringstream out;
  out << recordA.personId() << '/' << recordA.transactionId() << '/' << std::string(recordA.sIdDataPtr() ? recordA.sIdDataPtr() : "", recordA.sIdSize()) << '\n';
  for (unsigned b = 0; b < recordA.nBioRecords(); ++b) {
    const BioRecordImp* bio = recordA.getBioRecord(b);
    out << bio->modality() << ',' << bio->instance() << '\n';
    for (unsigned t = 0; t < bio->nTemplates(); ++t) {
      const TemplateImp* sample = bio->getTemplateByIndex(t, true);
      out << ' ' << sample->sampleId().high << ':' << sample->sampleId().low << ' ' << sample->metaDataSize() << '\n';
      for (const auto& [algorithm, block] : sample->templateBlockMap()) {
        out << "  " << algorithm << ' ' << block->isSymmetric() << ' '
            << hex(std::string(reinterpret_cast<const char*>(block->galleryDataPtr()), block->gallerySize())) << ' '
            << hex(std::string(reinterpret_cast<const char*>(block->probeDataPtr()), block->probeSize())) << ' '
            << hex(std::string(reinterpret_cast<const char*>(block->metaDataPtr()), block->metaDataSize())) << '\n';
      }
    }
  }
  return out.str();
}

// The sample record with every block in the older layout.
IdRecordImp olderSampleRecord() {
  IdRecordImp current = fixtures::makeSampleRecord();
  IdRecordImp older;
  older.setIdRecordKey(current.idRecordKey());
  older.setSId(current.sIdDataPtr(), current.sIdSize());
  for (unsigned b = 0; b < current.nBioRecords(); ++b) {
    const BioRecordImp* bio = current.getBioRecord(b);
    for (unsigned t = 0; t < bio->nTemplates(); ++t) {
      std::ostringstream out(std::ios::binary);
      bio->getTemplateByIndex(t, true)->write_8_5_3(out);
      TemplateImp sample;
      readFrom(sample, out.str());
      older.addTemplate(&sample, bio->modality(), bio->instance());
    }
  }
  return older;
}

std::string readError(const std::string& bytesA) {
  return thrownText([&] {
    IdRecordImp record;
    readFrom(record, bytesA);
  });
}

}  // namespace

TEST(RecordFormatTest, GoldenBytes) {
  IdRecordImp empty;
  EXPECT_EQ(hex(bytesOf(empty)), "5158" "0500" "00000000" "0000000000000000" "0000000000000000" "0000" "0000");

  IdRecordImp keyed;
  keyed.setPersonId(1);
  keyed.setTransactionId(2);
  keyed.setSId("ab", 2);
  EXPECT_EQ(hex(bytesOf(keyed).substr(8)), "0100000000000000" "0200000000000000" "0200" "6162" "0000");

  TemplateImp sample;
  sample.setSampleId({1, 2});
  EXPECT_EQ(hex(bytesOf(sample)), "5450" "0500" "00000000" "0200000000000000" "0100000000000000" "00000000" "0000");

  BioRecordImp bio(fingerprint, fingerRightThumb);
  EXPECT_EQ(hex(bytesOf(bio)), "4252" "0100" "0200" "6500" "00000000" "0000");
}

TEST(RecordFormatTest, ChecksumsAddUpThroughTheLevels) {
  IdRecordImp record = fixtures::makeSampleRecord();
  std::string bytes = bytesOf(record);
  KQuint32 stored = KQuint32(static_cast<unsigned char>(bytes[4])) | KQuint32(static_cast<unsigned char>(bytes[5])) << 8 |
                    KQuint32(static_cast<unsigned char>(bytes[6])) << 16 | KQuint32(static_cast<unsigned char>(bytes[7])) << 24;
  EXPECT_EQ(stored, record.checksum());
  KQuint32 sum = 0;
  for (const TemplateKey& key : record.getTemplateKeys(anyModality, anyInstance)) {
    for (const auto& entry : record.getTemplateByKey(key)->templateBlockMap()) sum += entry.second->checkSum();
  }
  EXPECT_EQ(record.checksum(), sum);
}

TEST(RecordFormatTest, WriteReadWriteIsByteIdentical) {
  IdRecordImp one;
  TemplateImp single = makeTemplate({0, 1}, {hgm});
  one.addTemplate(&single, face, faceFrontal);
  IdRecordImp many = fixtures::makeSampleRecord();
  for (int i = 0; i < 5; ++i) {
    TemplateImp sample = makeTemplate({static_cast<KQuint64>(i), 40}, {cldIrisHalvekSdk, orlec2010});
    many.addTemplate(&sample, iris, i % 2 ? irisLeft : irisRight);
  }
  IdRecordImp older = olderSampleRecord();
  for (const IdRecordImp* original : std::initializer_list<const IdRecordImp*>{&one, &many, &older, nullptr}) {
    IdRecordImp emptyRecord;
    const IdRecordImp& source = original ? *original : emptyRecord;
    std::string bytes = bytesOf(source);
    IdRecordImp reread;
    readFrom(reread, bytes);
    EXPECT_EQ(bytesOf(reread), bytes);
    EXPECT_EQ(content(reread), content(source));
  }
}

TEST(RecordFormatTest, OlderBlockLayoutReadsToTheSameTree) {
  IdRecordImp current = fixtures::makeSampleRecord();
  IdRecordImp older = olderSampleRecord();
  IdRecordImp reread;
  readFrom(reread, bytesOf(older));
  EXPECT_EQ(content(reread), content(current));
  EXPECT_LT(bytesOf(older).size(), bytesOf(current).size());
  const TemplateBlockImp* block = reread.getTemplateBlock(TemplateKey(fingerprint, fingerRightThumb, {0, 3}), rqm, true);
  EXPECT_EQ(block->version(), 3);
  EXPECT_EQ(block->algorithmVersion(), 1);
}

TEST(RecordFormatTest, CorruptedRecordsFailWithTheirMessages) {
  IdRecordImp record = fixtures::makeSampleRecord();
  const std::string good = bytesOf(record);
  const std::size_t br = good.find("BR"), tp = good.find("TP"), tb = good.find("TB");
  ASSERT_NE(tb, std::string::npos);
  const std::size_t galleryBytes = tb + 17;                 // 3 gallery bytes follow
  const std::size_t metaSize = galleryBytes + 3 + 4;        // metadata part: checksum, size 0
  const std::size_t probeBytes = metaSize + 4 + 8;          // probe checksum, size, bytes
  auto changed = [&](std::size_t offsetA, char valueA) {
    std::string bytes = good;
    bytes[offsetA] = valueA;
    return bytes;
  };
  auto sized = [&](std::size_t offsetA, KQuint32 valueA) {
    std::string bytes = good;
    putU32(bytes, offsetA, valueA);
    return bytes;
  };
  const std::string k = "kqxcp caught: ";
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"record magic", changed(1, 'Y'), k + "Invalid IdRecord magic number: 'QY'."},
      {"record version", changed(2, 4), k + "Invalid IdRecord version: '4'."},
      {"bio magic", changed(br + 1, 'X'), repeat(k, 2) + "Invalid BioRecord magic number: 'BX'."},
      {"bio version", changed(br + 2, 2), repeat(k, 2) + "Invalid BioRecord version: '2'."},
      {"bio checksum", changed(br + 8, 0x55), repeat(k, 2) + "Checksum error."},
      {"template magic", changed(tp, 'X'), repeat(k, 3) + "Invalid template magic number: 'XP'."},
      {"template version", changed(tp + 2, 6), repeat(k, 3) + "Invalid template version: '6'."},
      {"template checksum", changed(tp + 4, 0x55), repeat(k, 3) + "Checksum error reading template."},
      {"block magic", changed(tb + 1, 'b'), repeat(k, 4) + "Invalid templateBlock magic number: 'Tb'."},
      {"block version", changed(tb + 2, 5), repeat(k, 4) + "Invalid templateBlock version: '5'."},
      {"block algorithm 255", changed(tb + 4, static_cast<char>(255)), repeat(k, 3) + "unknownAlgorithm"},
      {"gallery byte", changed(galleryBytes + 1, 0x7F), repeat(k, 4) + "Checksum error reading gallery data."},
      {"metadata checksum", changed(metaSize - 4, 1), repeat(k, 4) + "Checksum error reading meta data."},
      {"probe byte", changed(probeBytes, 0x7F), repeat(k, 4) + "Checksum error reading probe data."},
      {"gallery size huge", sized(tb + 13, 0xFFFFFFFF),
       repeat(k, 4) + "Size 4294967295 exceeds the " + std::to_string(good.size() - tb - 17) + " bytes left in the stream."},
      {"metadata size huge", sized(metaSize, 0x7FFFFFFF), repeat(k, 4) + "Size 2147483647 exceeds the "},
      {"sample metadata huge", sized(tp + 24, 0x10000000), repeat(k, 3) + "Size 268435456 exceeds the "},
      {"string id huge", changed(25, static_cast<char>(0xFF)), k + "Size 65"},
      {"more BioRecords than present", changed(28, 9), repeat(k, 2) + "Unexpected end of stream."},
      {"empty", "", k + "Unexpected end of stream."},
  };
  for (const Case& c : cases) {
    std::string text = readError(c.bytes);
    EXPECT_TRUE(startsWith(text, c.message)) << c.name << ": " << text;
  }
}

TEST(RecordFormatTest, EveryTruncationFails) {
  const std::string good = bytesOf(fixtures::makeSampleRecord());
  for (std::size_t length = 0; length < good.size(); ++length) {
    std::string text = readError(good.substr(0, length));
    bool known = text.find("Unexpected end of stream.") != std::string::npos ||
                 text.find("bytes left in the stream.") != std::string::npos;
    EXPECT_TRUE(known) << length << ": " << text;
  }
}

// The test binary's operator new notes the largest single request made by
// a thread while its probe is armed, so that tests can show that a size
// read from a stream is not allocated before its bytes arrive.
namespace allocationProbe {
thread_local bool armed = false;
thread_local std::size_t largest = 0;

void* allocate(std::size_t sizeA) {
  if (armed && sizeA > largest) largest = sizeA;
  if (void* memory = std::malloc(sizeA != 0 ? sizeA : 1)) return memory;
  throw std::bad_alloc();
}

// The largest allocation callA makes.
std::size_t largestAllocation(const std::function<void()>& callA) {
  largest = 0;
  armed = true;
  callA();
  armed = false;
  return largest;
}
}  // namespace allocationProbe

void* operator new(std::size_t sizeA) { return allocationProbe::allocate(sizeA); }
void* operator new[](std::size_t sizeA) { return allocationProbe::allocate(sizeA); }
void operator delete(void* memoryA) noexcept { std::free(memoryA); }
void operator delete[](void* memoryA) noexcept { std::free(memoryA); }
void operator delete(void* memoryA, std::size_t) noexcept { std::free(memoryA); }
void operator delete[](void* memoryA, std::size_t) noexcept { std::free(memoryA); }

namespace {

// A stream that cannot tell its length (like a pipe).
class UnseekableBuffer : public std::streambuf {
public:
  explicit UnseekableBuffer(std::string bytesA) : bytesM(std::move(bytesA)) {
    setg(bytesM.data(), bytesM.data(), bytesM.data() + bytesM.size());
  }

private:
  std::string bytesM;
};

}  // namespace

TEST(RecordFormatTest, StreamsWithoutLengthAreReadInBoundedPieces) {
  const std::string good = bytesOf(fixtures::makeSampleRecord());
  {
    UnseekableBuffer buffer(good);
    std::istream in(&buffer);
    IdRecordImp record;
    record.read(in);
    EXPECT_EQ(bytesOf(record), good);
  }
  std::string huge = good;
  putU32(huge, huge.find("TB") + 13, 0xFFFFFFF0u);  // a gallery size of almost 4 GiB
  UnseekableBuffer buffer(huge);
  std::istream in(&buffer);
  IdRecordImp record;
  std::string text;
  const std::size_t largest = allocationProbe::largestAllocation([&] { text = thrownText([&] { record.read(in); }); });
  EXPECT_TRUE(startsWith(text, repeat("kqxcp caught: ", 4) + "Unexpected end of stream.")) << text;
  EXPECT_LE(largest, 256u * 1024) << "the declared size was allocated before its bytes arrived";
  // A stream that can tell its length refuses the size before allocating.
  EXPECT_LE(allocationProbe::largestAllocation([&] { readError(huge); }), 64u * 1024);
}

TEST(RecordFormatTest, DuplicateBioRecordInStreamIsRefused) {
  IdRecordImp record;
  TemplateImp sample = makeTemplate({0, 1}, {hgm});
  record.addTemplate(&sample, face, faceFrontal);
  std::string bytes = bytesOf(record);
  std::string bioRecord = bytes.substr(28);
  bytes[26] = 2;
  bytes += bioRecord;
  EXPECT_TRUE(startsWith(readError(bytes), "kqxcp caught: A BioRecord with this instance and modality already exists."));
}

TEST(RecordFormatTest, BioRecordsThatCopyingWouldRefuseAreRefused) {
  IdRecordImp record;
  TemplateImp first = makeTemplate({0, 1}, {hgm});
  TemplateImp second = makeTemplate({0, 2}, {lfa});
  record.addTemplate(&first, face, faceFrontal);
  record.addTemplate(&second, face, faceFrontal);
  const std::string good = bytesOf(record);
  const std::size_t br = good.find("BR"), secondTemplate = good.rfind("TP");
  std::string unknownModality = good;
  unknownModality[br + 4] = 0;
  std::string sameSampleId = good;
  sameSampleId[secondTemplate + 8] = 1;  // sample ids are not covered by checksums
  const std::string k = "kqxcp caught: ";
  EXPECT_TRUE(startsWith(readError(unknownModality), repeat(k, 2) + "Invalid BioRecord modality: '0'."))
      << readError(unknownModality);
  EXPECT_TRUE(startsWith(readError(sameSampleId), repeat(k, 2) + "Sample id (1,0) appears twice in one BioRecord."))
      << readError(sameSampleId);
  IdRecordImp reread;
  readFrom(reread, good);
  EXPECT_EQ(bytesOf(IdRecordImp(reread)), good);
}

TEST(RecordFormatTest, FailedReadLeavesThePreviousRecord) {
  IdRecordImp record = fixtures::makeSampleRecord();
  const std::string before = bytesOf(record);
  std::string broken = before;
  broken[broken.size() - 1] ^= 0x40;  // last probe byte
  EXPECT_FALSE(thrownText([&] { readFrom(record, broken); }).empty());
  EXPECT_EQ(bytesOf(record), before);
  EXPECT_FALSE(thrownText([&] { readFrom(record, before.substr(0, 40)); }).empty());
  EXPECT_EQ(bytesOf(record), before);
}

TEST(RecordFormatTest, SampleMetadataIsNotCoveredByChecksums) {
  IdRecordImp record = fixtures::makeSampleRecord();
  std::string bytes = bytesOf(record);
  std::size_t at = bytes.find("sm");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';
  IdRecordImp reread;
  readFrom(reread, bytes);
  EXPECT_EQ(reread.getTemplateByKey(TemplateKey(fingerprint, fingerRightThumb, {1, 2}))->metaDataPtr()[0], 'X');
}

TEST(RecordFormatTest, FileForms) {
  platform::testsupport::TempDir folder;
  const std::string path = folder.path("record.bin");
  IdRecordImp record = fixtures::makeSampleRecord();
  record.write(path);
  IdRecordImp reread;
  reread.read(path);
  EXPECT_EQ(bytesOf(reread), bytesOf(record));
  const std::string missing = folder.path("missing.bin");
  EXPECT_TRUE(startsWith(thrownText([&] { reread.read(missing); }), "Cannot open file : " + missing + "\nin "));
  EXPECT_TRUE(startsWith(thrownText([&] { record.write(folder.path("no/such/file")); }), "Cannot open file : "));
}

TEST(RecordFormatTest, RandomMutationsNeverCrash) {
  const std::string good = bytesOf(fixtures::makeSampleRecord());
  std::mt19937 random(20261216);
  constexpr int mutationsC = 20000;
  int accepted = 0;
  for (int done = 0; done < mutationsC; ++done) {
    std::string bytes = good;
    switch (random() % 4) {
      case 0:
      case 1:
        for (unsigned n = 1 + random() % 3; n > 0; --n) bytes[random() % bytes.size()] ^= static_cast<char>(1 << (random() % 8));
        break;
      case 2:
        bytes[random() % bytes.size()] = static_cast<char>(random());
        break;
      case 3:
        bytes.resize(random() % bytes.size());
        break;
    }
    try {
      IdRecordImp record;
      readFrom(record, bytes);
      ++accepted;
      std::string dump;
      record.validate(dump);
    } catch (const kqxcp::Exception&) {
    }
  }
  EXPECT_LT(accepted, mutationsC);
}
