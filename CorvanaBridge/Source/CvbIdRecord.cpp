/*
 * Exposes stored identification records through a flat C interface, so a caller can read, write,
 * query and edit them by handle. A call enters runFrame, which hands the held struct to a lambda;
 * the lambda resets the old error, checks the handle and its arguments, and then works on the
 * record behind idRecordPtrM. The helpers in the unnamed namespace build 128-bit sample keys, look
 * up samples and blocks, and check incoming bytes. Problems are raised with refuse inside the
 * frame, so the bool result tells only whether the work ran through. Results of variable length
 * leave as new blobs put into the caller's variable.
 */
#include "BlobStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "IdRecordStruct.h"

#include "core/Checksum.h"
#include "core/Exception.h"
#include "core/Throw.h"
#include "core/Notification.h"
#include "framework/ModalityRules.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockReader.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "framework/TemplateBlock_Common.h"
#include "framework/TemplateImp.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace cvb {

namespace {

// Block checks for iris depend on these values: rawBlock needs both the modality and the algorithm
// to match, while rawBytes looks at the algorithm alone.
constexpr int irisModalityC = 3;
constexpr int irisAlgorithmC = 200;
constexpr unsigned irisGallerySizeC = 512;
constexpr unsigned irisProbeSizeC = 1024;
constexpr const char* noBlockTextC = "Template Block can not be found in given IdRecord.";
constexpr const char* neitherTypeTextC =
    "Template with given id can not be found in given IdRecord is invalid as it missing both gallery and probe data.";

// The cast does no range check, so a number without an enumerator passes through here. Adding a
// block relies on requireBlockOfModality to catch a wrong combination.
wtidy::Modality modalityOf(int valueA) { return wtidy::Modality(valueA); }
wtidy::Instance instanceOf(int valueA) { return wtidy::Instance(valueA); }

// The high half of the sample id defaults to 0, so functions taking a 64-bit id address samples
// whose high half is 0. KQuint128 takes the high half first, the reverse of the parameter order
// here.
wtidy::TemplateKey keyOf(int modalityA, int instanceA, std::uint64_t lowA, std::uint64_t highA = 0) {
  return wtidy::TemplateKey(modalityOf(modalityA), instanceOf(instanceA), KQuint128(highA, lowA));
}

// The passed bytes, refused when the pointer is null or the size negative,
// and checked against checksumA unless it is 0.
std::string checkedBytes(const void* dataA, int sizeA, std::uint64_t checksumA) {
  // A null pointer is refused even when the size is 0; an empty input therefore still needs a
  // valid pointer.
  requireArgument(dataA, "data");
  if (sizeA < 0) refuse(1, "Invalid input parameter: size " + std::to_string(sizeA) + " is negative.");
  const char* bytes = static_cast<const char*>(dataA);
  // The cast to unsigned keeps the value because negative sizes were refused above. A checksum of
  // 0 means that no comparison was asked for, so it can't be used as an expected value.
  if (checksumA != 0 && kqutl::calculate64bitChecksum(bytes, unsigned(sizeA)) != checksumA) {
    refuse(400, "Checksum check failed.");
  }
  // The length is given explicitly, so zero bytes inside the binary data don't end the string.
  return std::string(bytes, std::size_t(sizeA));
}

// Refuses a reference copy in the caller's blob variable (recorded in that
// blob too) before the variable is replaced.
void requireWritableBlobVariable(CvbBlobHandle* variableA) {
  // The pointer to the variable must be valid, but the variable itself may hold no live handle;
  // then there is nothing to ask and the call goes on.
  requireArgument(variableA, "blob variable");
  if (BaseStruct* held = findHandle(*variableA)) held->modify();
}

void** asVariable(CvbBlobHandle* variableA) { return reinterpret_cast<void**>(variableA); }

// The reference points into the record, so it must not be used after the record is replaced or the
// sample deleted.
const wtidy::TemplateImp& templateOf(const wtidy::IdRecordImp& recordA, const wtidy::TemplateKey& keyA) {
  const wtidy::TemplateImp* found = recordA.getTemplateByKey(keyA);
  // The framework raises for a missing sample; a null answer is refused alike.
  if (found == nullptr) refuse(401, "Template with given id can not be found in given IdRecord.");
  return *found;
}

// Only 64-bit sample ids reach this lookup, so the key has a high half of 0. A null answer becomes
// code 1, unlike a null sample in templateOf, which gets 401. The reference is valid only as long
// as the record keeps the block.
const wtidy::TemplateBlockImp& blockOf(const wtidy::IdRecordImp& recordA, int modalityA, int instanceA,
                                       std::uint64_t sampleIdA, int algorithmA) {
  const wtidy::TemplateBlockImp* block =
      recordA.getTemplateBlock(keyOf(modalityA, instanceA, sampleIdA), wtidy::Algorithm(algorithmA), false);
  if (block == nullptr) refuse(1, noBlockTextC);
  return *block;
}

// Works for anything with a write(std::ostream&) method, here records, samples and blocks. The
// whole output is built in memory first, so callers can finish writing before they touch a file or
// a blob variable.
template <class Writable>
std::string binaryForm(const Writable& objectA) {
  std::ostringstream out(std::ios::binary);
  objectA.write(out);
  return out.str();
}

// Runs readA on a new record and puts it in place of the held one only when
// reading succeeds, so a failed read keeps the old record.
template <class Read>
void replaceRecord(IdRecordStruct& handleA, Read&& readA) {
  // The new record belongs to this local pointer until reading ends, so an exception from readA
  // frees it. After the move, references into the former record are dangling.
  auto fresh = std::make_unique<wtidy::IdRecordImp>();
  readA(*fresh);
  handleA.idRecordPtrM = std::move(fresh);
}

// Places a 32-bit value in one half of a 64-bit id and leaves the other half 0. Only bit 5 of the
// shift is tested: value 5 with shift 32 gives 21474836480, while shift 0 or 16 gives 5.
std::uint64_t idFromHalves(std::uint32_t valueA, std::int32_t shiftA) {
  return (shiftA & 32) != 0 ? std::uint64_t(valueA) << 32 : std::uint64_t(valueA);
}

// Types 1 and 2 ask whether that part is present, not whether it is the only one. A template with
// both parts therefore answers true for 1, 2 and 3, while creationTypeOf reports just 3 for it.
bool isCreationType(const wtidy::TemplateImp& templateA, int typeA) {
  switch (typeA) {
    case 1:
      return templateA.isGalleryTemplate();
    case 2:
      return templateA.isProbeTemplate();
    case 3:
      return templateA.isGalleryTemplate() && templateA.isProbeTemplate();
    default:
      refuse(1, neitherTypeTextC);
  }
}

int creationTypeOf(const wtidy::TemplateImp& templateA) {
  const bool gallery = templateA.isGalleryTemplate();
  const bool probe = templateA.isProbeTemplate();
  // The combined case has to be tested first, since a template with both parts would also satisfy
  // either single test below.
  if (gallery && probe) return 3;
  if (probe) return 2;
  if (gallery) return 1;
  refuse(1, neitherTypeTextC);
}

// A new block of algorithmA holding the blob's bytes as gallery (type 1) or
// probe (type 2) data. Iris gallery data are 512 bytes, taken from a blob of
// 512 or 1024; iris probe data 1024. Other blocks keep the whole blob.
std::unique_ptr<wtidy::TemplateBlockImp> rawBlock(int modalityA, int algorithmA, int typeA, const std::string& bytesA) {
  // Both numbers must match for the fixed iris sizes to apply; with only one of them the blob is
  // kept at its full length.
  const bool iris = algorithmA == irisAlgorithmC && modalityA == irisModalityC;
  const auto* data = reinterpret_cast<const unsigned char*>(bytesA.data());
  auto block = std::make_unique<wtidy::TemplateBlock_Common>(wtidy::Algorithm(algorithmA));
  if (typeA == 1) {
    if (iris && bytesA.size() != irisGallerySizeC && bytesA.size() != irisProbeSizeC) {
      refuse(1, "Expected Blob length for gallery templates is 512 Bytes.");
    }
    // For iris the size passed is 512 even when the blob holds 1024 bytes, so the first 512 become
    // the gallery part and the rest is ignored. The probe part is given as null with size 0.
    block->setData(nullptr, 0, data, iris ? irisGallerySizeC : unsigned(bytesA.size()), false);
  } else if (typeA == 2) {
    // Probe data are not cut down as gallery data are: an iris blob of 512 bytes is accepted as
    // type 1 but refused as type 2.
    if (iris && bytesA.size() != irisProbeSizeC) refuse(1, "Expected Blob length for probe templates is 1024 Bytes.");
    block->setData(data, unsigned(bytesA.size()), nullptr, 0, false);
  } else {
    // Type 3, which the query functions use for both parts, also ends here, because a raw blob
    // fills one part of a block.
    refuse(1, "CvbTemplateCreationType error, only probe/gallery  supported.");
  }
  return block;
}

// Refuses (code 1) a block under an instance or an algorithm of another
// modality: it would be kept and compared under a name that is not its own.
void requireBlockOfModality(int modalityA, int instanceA, int algorithmA) {
  const wtidy::Modality modality = modalityOf(modalityA);
  // An empty text means that the instance fits the modality; otherwise the text itself becomes the
  // reason in the refusal.
  const std::string wrongInstance = wtidy::instanceMismatchText(modality, instanceOf(instanceA));
  if (!wrongInstance.empty()) refuse(1, "Invalid input parameter: " + wrongInstance);
  if (!wtidy::algorithmOfModality(modality, wtidy::Algorithm(algorithmA))) {
    refuse(1, "Invalid input parameter: algorithm " + wtidy::Types::algorithm2Text(wtidy::Algorithm(algorithmA)) +
                  " (" + std::to_string(algorithmA) + ") is not an algorithm of modality " +
                  wtidy::Types::modality2Text(modality) + ".");
  }
}

// Refuses a block whose parts do not read as templates of its algorithm
// (code 300, naming the algorithm, the part and the reason).
void requireReadable(const wtidy::TemplateBlockImp& blockA) {
  // The gallery part is checked without looking at its size, the probe part only when it holds
  // bytes. A block without probe data is thus not refused for lacking them.
  wtidy::requireReadableBlock(blockA, wtidy::TemplatePart::gallery, "added block");
  if (blockA.probeSize() != 0) wtidy::requireReadableBlock(blockA, wtidy::TemplatePart::probe, "added block");
}

// The raw gallery (type 1) or probe (type 2) bytes of a block, older iris
// layouts converted to the current one.
std::string rawBytes(const wtidy::TemplateBlockImp& blockA, int typeA) {
  const unsigned char* data = nullptr;
  unsigned size = 0;
  if (typeA == 1) {
    // An empty part gets its own code, 511, so a caller can tell a block lacking this part from a
    // missing block, which blockOf refuses with code 1.
    if (blockA.gallerySize() == 0) refuse(511, "The inner template block doesn't contain gallery data.");
    data = blockA.galleryDataPtr();
    size = blockA.gallerySize();
  } else if (typeA == 2) {
    if (blockA.probeSize() == 0) refuse(511, "The inner template block doesn't contain probe data.");
    data = blockA.probeDataPtr();
    size = blockA.probeSize();
  } else {
    refuse(1, "Specified type is not supported, only probe / gallery is supported.");
  }
  // The bytes are copied before any conversion, because the block is const and still belongs to
  // the record. Converting in place would otherwise change the stored template.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Only algorithm version 1 of the iris algorithm is converted. The conversion overwrites the
  // copy in place, so the returned length equals the stored one.
  if (blockA.algorithm() == irisAlgorithmC && blockA.algorithmVersion() == 1) {
    wtidy::TemplateBlockIrisDecorator decorator(&blockA, true);
    decorator.convertOldBlobToNew(reinterpret_cast<KQuint8*>(bytes.data()), int(bytes.size()));
  }
  return bytes;
}

}  // namespace
}  // namespace cvb

using cvb::IdRecordStruct;
using cvb::refuse;
using cvb::requireArgument;
using cvb::runFrame;

extern "C" {

// ---- Handles and whole records ----

CvbIdRecordHandle cvbCreateIdRecord(void) {
  return cvb::toC<CvbIdRecord>(cvb::createInFrame<IdRecordStruct>([](IdRecordStruct&) {}));
}

// Returns a new handle whose record is copy-constructed from the source's record. If the work
// fails before a handle is made, copy is still null and null is what toC receives.
CvbIdRecordHandle cvbCopyIdRecord(CvbIdRecordHandle sourceA) {
  IdRecordStruct* copy = nullptr;
  runFrame<IdRecordStruct>(sourceA, [&](IdRecordStruct& source) {
    source.resetErrorAndCheckConsistency();
    // The record is copied before the handle is created: if the copy throws, no new handle is left
    // without an owner. The move that follows newHandle can't throw.
    auto record = std::make_unique<wtidy::IdRecordImp>(*source.idRecordPtrM);
    copy = cvb::newHandle<IdRecordStruct>();
    copy->idRecordPtrM = std::move(record);
  });
  return cvb::toC<CvbIdRecord>(copy);
}

// Replaces the whole content of the record with the one read from the bytes. The checksum is
// compared before any parsing starts, and 0 skips that comparison.
bool cvbIdRecordSerializeIn(CvbIdRecordHandle recordA, const void* dataA, int sizeA, uint64_t checksumA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.modify();
    record.resetErrorAndCheckConsistency();
    const std::string bytes = cvb::checkedBytes(dataA, sizeA, checksumA);
    cvb::replaceRecord(record, [&](wtidy::IdRecordImp& fresh) {
      std::istringstream in(bytes, std::ios::binary);
      fresh.read(in);
    });
  });
}

bool cvbIdRecordSerializeOut(CvbIdRecordHandle recordA, CvbBlobHandle* blobA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    // modify() is called here as in the changing functions, although the content is only read.
    // cvbIdRecordWriteToFile and cvbIdRecordToXml do without it, so they can behave differently
    // for the same handle.
    record.modify();
    cvb::requireWritableBlobVariable(blobA);
    record.resetErrorAndCheckConsistency();
    // The argument is evaluated before putNewBlob runs, so an exception while serializing leaves
    // the caller's previous blob in its variable.
    cvb::putNewBlob(cvb::binaryForm(*record.idRecordPtrM), cvb::asVariable(blobA));
  });
}

bool cvbIdRecordReadFromFile(CvbIdRecordHandle recordA, const char* fileNameA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.modify();
    record.resetErrorAndCheckConsistency();
    // The name is checked before a new record is created. Building a std::string from a null
    // pointer inside the lambda would be undefined behaviour.
    requireArgument(fileNameA, "file name");
    cvb::replaceRecord(record, [&](wtidy::IdRecordImp& fresh) { fresh.read(std::string(fileNameA)); });
  });
}

bool cvbIdRecordWriteToFile(CvbIdRecordHandle recordA, const char* fileNameA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.resetErrorAndCheckConsistency();
    requireArgument(fileNameA, "file name");
    // Serializing comes before opening, because opening truncates the file. A record that can't be
    // serialized thus leaves an existing file as it was.
    const std::string bytes = cvb::binaryForm(*record.idRecordPtrM);
    std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
    if (out.is_open()) {
      out.write(bytes.data(), std::streamsize(bytes.size()));
      // Closing flushes the buffered bytes, and a failure there sets the stream state. It must
      // come before the test below, or a full disk could go unnoticed.
      out.close();
    }
    // One test covers all failures: a failed open sets failbit as well, so the skipped write also
    // ends here.
    if (!out) refuse(400, std::string("cvbIdRecordWriteToFile: Cannot write to file (") + fileNameA + ").");
  });
}

bool cvbIdRecordValidate(CvbIdRecordHandle recordA, bool* validA) {
  // Cleared before the frame is entered, so the output reads false even when the record handle is
  // refused. A null output is let through here and refused inside the frame, where the error can
  // be recorded.
  if (validA != nullptr) *validA = false;
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.resetErrorAndCheckConsistency();
    requireArgument(validA, "validity output");
    // The report text is required by validate but dropped here; cvbIdRecordToXml delivers it. An
    // invalid record still makes this function return true, with the verdict in the output.
    std::string report;
    *validA = record.idRecordPtrM->validate(report);
  });
}

bool cvbIdRecordToXml(CvbIdRecordHandle recordA, CvbBlobHandle* blobA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    cvb::requireWritableBlobVariable(blobA);
    record.resetErrorAndCheckConsistency();
    // An empty blob is placed first so that validate can write straight into its string. If
    // validate throws, the variable already holds the new blob and no longer the previous one.
    cvb::putNewBlob(std::string(), cvb::asVariable(blobA));
    // The static cast relies on putNewBlob having just stored a blob in this variable; the handle
    // was not checked for its kind here.
    auto& blob = static_cast<cvb::BlobStruct&>(*cvb::findHandle(*blobA));
    // The validity result is ignored: an invalid record also yields its text and a successful
    // call.
    record.idRecordPtrM->validate(*blob.dataPtrM);
  });
}

bool cvbIdRecordRandomizeFeatures(CvbIdRecordHandle recordA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.modify();
    record.resetErrorAndCheckConsistency();
    record.idRecordPtrM->randomizeFeatures();
  });
}

bool cvbIdRecordConvertToGalleryAndProbe(CvbIdRecordHandle recordA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.modify();
    record.resetErrorAndCheckConsistency();
    record.idRecordPtrM->convertToGalleryAndProbe();
  });
}

// ---- Ids, string identifier and checksum ----

bool cvbIdRecordSetPersonId(CvbIdRecordHandle recordA, uint64_t idA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.modify();
    record.resetErrorAndCheckConsistency();
    record.idRecordPtrM->setPersonId(idA);
  });
}

bool cvbIdRecordGetPersonId(CvbIdRecordHandle recordA, uint64_t* idA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    // The output is set to 0 before the consistency check, so a record refused by that check reads
    // as id 0 instead of an old value. The transaction id getter keeps the same order.
    requireArgument(idA, "person id output");
    *idA = 0;
    record.resetErrorAndCheckConsistency();
    *idA = record.idRecordPtrM->personId();
  });
}

// Passes one complete 64-bit id on to cvbIdRecordSetPersonId, with the unused half as 0. The half
// given in an earlier call is not read back or merged.
bool cvbIdRecordSetPersonIdx32(CvbIdRecordHandle recordA, uint32_t valueA, int32_t shiftA) {
  return cvbIdRecordSetPersonId(recordA, cvb::idFromHalves(valueA, shiftA));
}

bool cvbIdRecordSetTransactionId(CvbIdRecordHandle recordA, uint64_t idA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.modify();
    record.resetErrorAndCheckConsistency();
    record.idRecordPtrM->setTransactionId(idA);
  });
}

bool cvbIdRecordGetTransactionId(CvbIdRecordHandle recordA, uint64_t* idA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    requireArgument(idA, "transaction id output");
    *idA = 0;
    record.resetErrorAndCheckConsistency();
    *idA = record.idRecordPtrM->transactionId();
  });
}

bool cvbIdRecordSetTransactionIdx32(CvbIdRecordHandle recordA, uint32_t valueA, int32_t shiftA) {
  return cvbIdRecordSetTransactionId(recordA, cvb::idFromHalves(valueA, shiftA));
}

// Delivers the same value as cvbIdRecordChecksum, but leaves the output untouched when the
// consistency check refuses the record.
bool cvbIdRecordGetChecksum(CvbIdRecordHandle recordA, uint32_t* checksumA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.resetErrorAndCheckConsistency();
    requireArgument(checksumA, "checksum output");
    *checksumA = record.idRecordPtrM->checksum();
  });
}

// Unlike cvbIdRecordGetChecksum, this one clears the output before the consistency check, so 0 is
// seen after a refusal there.
bool cvbIdRecordChecksum(CvbIdRecordHandle recordA, uint32_t* checksumA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    requireArgument(checksumA, "checksum output");
    *checksumA = 0;
    record.resetErrorAndCheckConsistency();
    *checksumA = record.idRecordPtrM->checksum();
  });
}

bool cvbIdRecordGetSIDSize(CvbIdRecordHandle recordA, int* sizeA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.resetErrorAndCheckConsistency();
    requireArgument(sizeA, "SID size output");
    *sizeA = record.idRecordPtrM->sIdSize();
  });
}

// sizeA is both input and output: the buffer capacity goes in, the number of bytes copied comes
// out. With a SID of 12 bytes, a capacity of 16 copies 12 and returns 12, while 8 raises an error
// and leaves the 8 in place. No terminating zero is added.
bool cvbIdRecordGetSID(CvbIdRecordHandle recordA, char* bufferA, int* sizeA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.resetErrorAndCheckConsistency();
    requireArgument(sizeA, "SID size");
    const wtidy::IdRecordImp& held = *record.idRecordPtrM;
    const int length = held.sIdSize();
    if (*sizeA < length) {
      const std::string text = "sid_data_size too small for configured string identifier size: buffer of " +
                               std::to_string(*sizeA) + " bytes, SID of " + std::to_string(length) + " bytes.";
      // Raised as a framework error and not through refuse, so no error code is chosen here. The
      // needed length appears in the text and can be asked for with cvbIdRecordGetSIDSize.
      kqxcp::throwError(text, nullptr);
    }
    // With an empty SID the buffer is not touched and may be null; the size output then becomes 0.
    if (length > 0) {
      requireArgument(bufferA, "SID buffer");
      std::memcpy(bufferA, held.sIdDataPtr(), std::size_t(length));
    }
    *sizeA = length;
  });
}

bool cvbIdRecordSetSID(CvbIdRecordHandle recordA, const char* dataA, int lengthA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.modify();
    record.resetErrorAndCheckConsistency();
    // The upper bound is the range of the unsigned short passed below. Without it a length of
    // 65536 would wrap to 0 and 65537 to 1.
    if (lengthA < 0 || lengthA > 65535) {
      refuse(1, "Invalid input parameter: SID length " + std::to_string(lengthA) + " is outside 0 to 65535.");
    }
    // Length 0 may come with a null pointer, so the data are required only when there are bytes to
    // take.
    if (lengthA > 0) requireArgument(dataA, "SID data");
    record.idRecordPtrM->setSId(dataA, static_cast<unsigned short>(lengthA));
  });
}

// ---- Samples and their properties ----

bool cvbIdRecordExistBioRecord(CvbIdRecordHandle recordA, int modalityA, int instanceA, bool* existsA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    // The output is written only after the lookup, so a refusal leaves the caller's former value
    // in it. An absent entry is a normal answer, false, and no error.
    record.resetErrorAndCheckConsistency();
    requireArgument(existsA, "existence output");
    const wtidy::IdRecordImp& held = *record.idRecordPtrM;
    *existsA = held.getBioRecord(cvb::modalityOf(modalityA), cvb::instanceOf(instanceA), false) != nullptr;
  });
}

bool cvbIdRecordGetNumberOfSamples(CvbIdRecordHandle recordA, int modalityA, int instanceA, int* countA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.resetErrorAndCheckConsistency();
    requireArgument(countA, "sample count output");
    *countA = int(record.idRecordPtrM->getTemplateKeys(cvb::modalityOf(modalityA), cvb::instanceOf(instanceA)).size());
  });
}

// Translates a position within one modality and instance into the full 128-bit sample id. Both
// halves are zeroed before the lookup, so an index that is not found leaves id 0 along with code
// 402.
bool cvbIdRecordGetSampleIdByIndex128(CvbIdRecordHandle recordA, int modalityA, int instanceA, unsigned indexA,
                                      uint64_t* lowA, uint64_t* highA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    requireArgument(lowA, "sample id low half output");
    requireArgument(highA, "sample id high half output");
    *lowA = *highA = 0;
    record.resetErrorAndCheckConsistency();
    KQuint128 id;
    if (!record.idRecordPtrM->getSampleIdByIndex(cvb::modalityOf(modalityA), cvb::instanceOf(instanceA), indexA, id)) {
      // The fixed text has 81 characters and three ints need at most 33 more, so 160 is enough.
      // The index is printed as int, so values above INT_MAX appear negative.
      char text[160];
      std::snprintf(text, sizeof text,
                    "Sample was not found in this CvbIdRecordHandle for modality:%d instance:%d and index:%d", modalityA,
                    instanceA, int(indexA));
      kqntc::error << text << kqntc::notify;
      refuse(402, text);
    }
    *lowA = id.low;
    *highA = id.high;
  });
}

bool cvbIdRecordGetSampleIdByIndex(CvbIdRecordHandle recordA, int modalityA, int instanceA, unsigned indexA,
                                   uint64_t* sampleIdA) {
  // The high half is received here and dropped. For an id with a nonzero high half the returned
  // value is only its low part, and the 64-bit functions would look up a different key with it.
  uint64_t high = 0;
  return cvbIdRecordGetSampleIdByIndex128(recordA, modalityA, instanceA, indexA, sampleIdA, &high);
}

bool cvbIdRecordExistAlgorithmOfSampleId(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t sampleIdA,
                                         int algorithmA, bool* existsA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    // The output starts as false, so it has a defined value if the record is refused or the lookup
    // throws.
    requireArgument(existsA, "existence output");
    *existsA = false;
    record.resetErrorAndCheckConsistency();
    const wtidy::IdRecordImp& held = *record.idRecordPtrM;
    *existsA = held.getTemplateBlock(cvb::keyOf(modalityA, instanceA, sampleIdA), wtidy::Algorithm(algorithmA), false) !=
               nullptr;
  });
}

bool cvbIdRecordIsRequestedTemplateCreationType128(CvbIdRecordHandle recordA, int modalityA, int instanceA,
                                                   uint64_t lowA, uint64_t highA, int typeA, bool* isTypeA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    requireArgument(isTypeA, "creation type output");
    *isTypeA = false;
    record.resetErrorAndCheckConsistency();
    // The sample is looked up first, so a missing sample is refused before typeA is examined.
    const auto& found = cvb::templateOf(*record.idRecordPtrM, cvb::keyOf(modalityA, instanceA, lowA, highA));
    *isTypeA = cvb::isCreationType(found, typeA);
  });
}

bool cvbIdRecordIsTemplateCreationType(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t sampleIdA,
                                       int typeA, bool* isTypeA) {
  return cvbIdRecordIsRequestedTemplateCreationType128(recordA, modalityA, instanceA, sampleIdA, 0, typeA, isTypeA);
}

bool cvbIdRecordGetSampleTemplateCreationType128(CvbIdRecordHandle recordA, int modalityA, int instanceA,
                                                 uint64_t lowA, uint64_t highA, int* typeA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    // Nothing is written to the output before the lookup succeeds, unlike in
    // cvbIdRecordIsRequestedTemplateCreationType128, which presets its answer.
    record.resetErrorAndCheckConsistency();
    requireArgument(typeA, "creation type output");
    *typeA = cvb::creationTypeOf(cvb::templateOf(*record.idRecordPtrM, cvb::keyOf(modalityA, instanceA, lowA, highA)));
  });
}

bool cvbIdRecordGetSampleTemplateCreationType(CvbIdRecordHandle recordA, int modalityA, int instanceA,
                                              uint64_t sampleIdA, int* typeA) {
  return cvbIdRecordGetSampleTemplateCreationType128(recordA, modalityA, instanceA, sampleIdA, 0, typeA);
}

bool cvbIdRecordGetSampleQuality(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t sampleIdA,
                                 float* qualityA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.resetErrorAndCheckConsistency();
    requireArgument(qualityA, "quality output");
    *qualityA = cvb::templateOf(*record.idRecordPtrM, cvb::keyOf(modalityA, instanceA, sampleIdA)).getQuality();
  });
}

bool cvbIdRecordGetSampleFingerImpression(CvbIdRecordHandle recordA, int modalityA, int instanceA,
                                          uint64_t sampleIdA, int* impressionA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.resetErrorAndCheckConsistency();
    requireArgument(impressionA, "impression output");
    *impressionA =
        int(cvb::templateOf(*record.idRecordPtrM, cvb::keyOf(modalityA, instanceA, sampleIdA)).getImpressionType());
  });
}

// ---- Whole samples ----

bool cvbIdRecordGetSerializedSample128(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t lowA,
                                       uint64_t highA, CvbBlobHandle* blobA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    cvb::requireWritableBlobVariable(blobA);
    record.resetErrorAndCheckConsistency();
    // The previous blob is released before the lookup, so after a refusal for a missing sample the
    // caller doesn't mistake an earlier sample's bytes for this one. cvbIdRecordSerializeOut works
    // the other way round and keeps the old blob until the new bytes exist.
    cvb::releaseVariable(cvb::asVariable(blobA));
    const auto& found = cvb::templateOf(*record.idRecordPtrM, cvb::keyOf(modalityA, instanceA, lowA, highA));
    cvb::putNewBlob(cvb::binaryForm(found), cvb::asVariable(blobA));
  });
}

bool cvbIdRecordGetSerializedSample(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t sampleIdA,
                                    CvbBlobHandle* blobA) {
  return cvbIdRecordGetSerializedSample128(recordA, modalityA, instanceA, sampleIdA, 0, blobA);
}

bool cvbIdRecordAddSerializedSample128(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t lowA,
                                       uint64_t highA, const void* dataA, int sizeA, uint64_t checksumA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.modify();
    record.resetErrorAndCheckConsistency();
    std::istringstream in(cvb::checkedBytes(dataA, sizeA, checksumA), std::ios::binary);
    wtidy::TemplateImp sample;
    sample.read(in);
    // The id stored in the bytes is overwritten by the caller's, so it has to be set after read.
    // The same bytes can in this way be added under different ids.
    sample.setSampleId(KQuint128(highA, lowA));
    // The sample is a local object and only its address is passed, so the record must not hold on
    // to this pointer after the call. This differs from addTemplateBlock, which is handed a
    // released block.
    record.idRecordPtrM->addTemplate(&sample, cvb::modalityOf(modalityA), cvb::instanceOf(instanceA));
  });
}

bool cvbIdRecordAddSerializedSample(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t sampleIdA,
                                    const void* dataA, int sizeA, uint64_t checksumA) {
  return cvbIdRecordAddSerializedSample128(recordA, modalityA, instanceA, sampleIdA, 0, dataA, sizeA, checksumA);
}

bool cvbIdRecordDeleteSample128(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t lowA,
                                uint64_t highA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    // The consistency check comes before modify() here, the reverse of the other changing
    // functions. If both would refuse the handle, the consistency error is the one reported.
    record.resetErrorAndCheckConsistency();
    record.modify();
    // A false result is turned into code 401, the code templateOf also uses for a missing sample.
    if (!record.idRecordPtrM->deleteTemplate(cvb::keyOf(modalityA, instanceA, lowA, highA))) {
      refuse(401, "Exception encountered during deletion of this sample from the CvbIdRecordHandle");
    }
  });
}

bool cvbIdRecordDeleteSample(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t sampleIdA) {
  return cvbIdRecordDeleteSample128(recordA, modalityA, instanceA, sampleIdA, 0);
}

// ---- Template blocks ----

bool cvbIdRecordAddSerializedTemplateBlock(CvbIdRecordHandle recordA, int modalityA, int instanceA,
                                           uint64_t sampleIdA, int algorithmA, const void* dataA, int sizeA,
                                           uint64_t checksumA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.modify();
    record.resetErrorAndCheckConsistency();
    std::istringstream in(cvb::checkedBytes(dataA, sizeA, checksumA), std::ios::binary);
    // The block object is created for the algorithm the caller names, and read then fills it from
    // the bytes. The unique_ptr frees it if any of the checks below refuses.
    std::unique_ptr<wtidy::TemplateBlockImp> block(
        wtidy::TemplateBlockImp::createTemplateBlock(wtidy::Algorithm(algorithmA)));
    block->read(in);
    // Read may bring in an algorithm of its own from the bytes. Without this test the block would
    // be checked as one algorithm and stored as another.
    if (block->algorithm() != algorithmA) {
      refuse(400, "Incomming algorithm parameter does not match to algorithm in serialized template block.");
    }
    cvb::requireBlockOfModality(modalityA, instanceA, algorithmA);
    cvb::requireReadable(*block);
    // release() gives up ownership, so every check has to come before it; a refusal raised later
    // would no longer free the block through the pointer.
    record.idRecordPtrM->addTemplateBlock(block.release(), cvb::modalityOf(modalityA), cvb::instanceOf(instanceA),
                                          KQuint128(0, sampleIdA));
  });
}

bool cvbIdRecordGetSerializedTemplateBlock(CvbIdRecordHandle recordA, int modalityA, int instanceA,
                                           uint64_t sampleIdA, int algorithmA, CvbBlobHandle* blobA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    cvb::requireWritableBlobVariable(blobA);
    record.resetErrorAndCheckConsistency();
    // As with whole samples, the old blob goes before the block is looked up, so a missing block
    // doesn't leave earlier bytes in the variable.
    cvb::releaseVariable(cvb::asVariable(blobA));
    const auto& block = cvb::blockOf(*record.idRecordPtrM, modalityA, instanceA, sampleIdA, algorithmA);
    cvb::putNewBlob(cvb::binaryForm(block), cvb::asVariable(blobA));
  });
}

bool cvbIdRecordAddRawTemplateBlock(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t sampleIdA,
                                    int algorithmA, int typeA, CvbBlobHandle blobA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.modify();
    record.resetErrorAndCheckConsistency();
    const auto& blob = cvb::checkedArgument<cvb::BlobStruct>(blobA, "blob");
    cvb::requireBlockOfModality(modalityA, instanceA, algorithmA);
    // Only types 1 and 2 are tested, so an unsupported type still gets the refusal about the type
    // from rawBlock. For iris, an empty blob is caught here with code 300, ahead of the length
    // checks, which use code 1.
    if (blob.dataPtrM->empty() && (typeA == 1 || typeA == 2)) {
      refuse(300, "Corrupt " + wtidy::Types::algorithm2Text(wtidy::Algorithm(algorithmA)) +
                      " template block in the added block: its " + (typeA == 1 ? "gallery" : "probe") +
                      " part is empty (the blob holds no bytes).");
    }
    // The block is built from the blob's bytes and checked for readability before the record sees
    // it, so a refused blob leaves the record unchanged.
    auto block = cvb::rawBlock(modalityA, algorithmA, typeA, *blob.dataPtrM);
    cvb::requireReadable(*block);
    record.idRecordPtrM->addTemplateBlock(block.release(), cvb::modalityOf(modalityA), cvb::instanceOf(instanceA),
                                          KQuint128(0, sampleIdA));
  });
}

bool cvbIdRecordGetRawTemplateBlock(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t sampleIdA,
                                    int algorithmA, int typeA, CvbBlobHandle* blobA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    record.resetErrorAndCheckConsistency();
    // The caller has to supply an existing blob here, since its content is filled in place. The
    // other blob outputs in this interface create a new blob instead.
    if (blobA == nullptr || *blobA == nullptr) refuse(1, "Given blob is not allocated");
    auto& blob = cvb::checkedArgument<cvb::BlobStruct>(*blobA, "blob");
    const auto& block = cvb::blockOf(*record.idRecordPtrM, modalityA, instanceA, sampleIdA, algorithmA);
    // rawBytes finishes before assign is called, so a missing part or an unsupported type leaves
    // the blob's old content alone.
    blob.assign(cvb::rawBytes(block, typeA));
  });
}

// Gives out the part as it is stored, without the conversion of older iris layouts that
// cvbIdRecordGetRawTemplateBlock applies. A missing part is refused with code 1 here and with 511
// there.
bool cvbIdRecordGetTemplateBlockFeatures(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t sampleIdA,
                                         int algorithmA, int typeA, CvbBlobHandle* blobA) {
  return runFrame<IdRecordStruct>(recordA, [&](IdRecordStruct& record) {
    cvb::requireWritableBlobVariable(blobA);
    record.resetErrorAndCheckConsistency();
    cvb::releaseVariable(cvb::asVariable(blobA));
    const auto& block = cvb::blockOf(*record.idRecordPtrM, modalityA, instanceA, sampleIdA, algorithmA);
    const unsigned char* data = nullptr;
    unsigned size = 0;
    if (typeA == 1) {
      data = block.galleryDataPtr();
      size = block.gallerySize();
      if (data == nullptr || size == 0) refuse(1, "Template Block does not contain gallery features.");
    } else if (typeA == 2) {
      data = block.probeDataPtr();
      size = block.probeSize();
      if (data == nullptr || size == 0) refuse(1, "Template Block does not contain probe features.");
    } else {
      refuse(1, "Specified type is not supported, only probe / gallery is supported.");
    }
    // The bytes are copied into a string of their own, so the new blob doesn't depend on the
    // record staying alive.
    cvb::putNewBlob(std::string(reinterpret_cast<const char*>(data), size), cvb::asVariable(blobA));
  });
}

}  // extern "C"
