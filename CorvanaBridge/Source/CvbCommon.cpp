#include "CorvanaBridge.h"
#include "CallFrame.h"
#include "AlignedFaceImageGeneratorStruct.h"
#include "BlobStruct.h"
#include "FingerprintPositionStruct.h"
#include "IdRecordStruct.h"
#include "ImageCollectionStruct.h"
#include "ImageDescriptorStruct.h"
#include "ImageStruct.h"
#include "LandmarkListStruct.h"
#include "ProbeDescriptorStruct.h"
#include "QualityStruct.h"
#include "ResultListStruct.h"
#include "RoiStruct.h"

#include "CvaImage/IOImage.h"
#include "core/Exception.h"
#include "core/Throw.h"
#include "core/Notification.h"

#include <exception>
#include <map>

namespace cvb {
namespace {

const std::map<int, const char*>& errorTable() {
  static const std::map<int, const char*> tableS = {
      {1, "Invalid Input Parameter"},
      {2, "Invalid Handle"},
      {3, "Parameter Out Of Range"},
      {4, "Out Of Memory"},
      {5, "Trying To Modify Reference Copy"},
      {6, "Out Of Memory Leak"},
      {7, "Out Of Memory Fragmentation"},
      {8, "Out Of Disk Space"},
      {9, "Storage File Open Failure"},
      {10, "Storage File Create Failure"},
      {11, "Stroage File Write Failure"},
      {12, "Storage File Read Failure"},
      {13, "Storage File Configuration Mismatch"},
      {14, "Template Type Mismatch"},
      {15, "Template Version Mismatch"},
      {17, "Requested Data not available."},
      {100, "Template Creation Error"},
      {101, "Malformed Alignment Data"},
      {150, "Standard Image Creation Error"},
      {200, "Template Matching Error"},
      {300, "Template Validation Failure"},
      {3101, "Finger Template Has No Minutia"},
      {400, "Input/Output Error"},
      {401, "Internal Exception"},
      {402, "Unknown Exception"},
      {500, "Transaction ID Already In Place"},
      {501, "Template For This Transaction ID Already In Place"},
      {502, "Transaction ID Not Found"},
      {503, "Required Template For This Transaction ID Not Found"},
      {504, "Template Checksum Failure"},
      {505, "IdRecord Checksum Failure"},
      {506, "Storage File Entry Checksum Failure"},
      {507, "Storage File Checksum Failure"},
      {508, "Cache Memory Error"},
      {509, "Cache Disk Error"},
      {510, "Cache Storage Files Fail Consistency Check"},
      {511, "Cache Template Type Mismatch"},
      {512, "Cache Template Version Mismatch"},
      {600, "Unknown Image Format"},
      {601, "Error Reading Image"},
      {602, "Error Writing To Specified Image Format"},
      {6100, "Error Reading JPEG Image"},
      {6200, "Error Reading TIFF Image"},
      {6300, "Error Reading GIF Image"},
      {6400, "Error Reading PNG Image"},
      {6500, "Error Reading WSQ Image"},
      {6600, "Error Reading BMP Image"},
      {6700, "Error Reading PPM Image"},
      {6800, "Error Reading PGM Image"},
      {6900, "Error Reading JPEG-2000 Image"},
      {6901, "Error Reading Fingerprint JPEG-2000 Image"},
      {20008, "Low On Memory"},
      {20009, "Low On Memory Leak"},
      {20010, "Low On Memory Fragmentation"},
      {20012, "Low Disk Space"},
  };
  return tableS;
}

[[maybe_unused]] const auto& errorTableAtLoad = errorTable();

// Messages beyond the table: success, and the configuration's failures
// (no WTRN_COMMON_DIR, a missing block or key, an unreadable file), which
// would otherwise read as "Unknown error".
const std::map<int, const char*>& outsideTable() {
  static const std::map<int, const char*> rowsS = {
      {0, "No Error"},
      {11000, "Configuration Not Found"},
      {11002, "Configuration Key Not Found"},
      {11003, "Configuration Not Readable"},
  };
  return rowsS;
}

int severityOfCode(int codeA) {
  if (codeA == 0) return 0;
  // A configuration that cannot be read fails the call: an error, not a warning.
  if (codeA >= 11000 && codeA <= 11003) return 3;
  if (codeA >= 1 && codeA <= 9999) return 3;
  if (codeA >= 10000 && codeA <= 19999) return 2;
  return 1;
}

void recordFailure(BaseStruct& handleA, int codeA, const std::string& textA) {
  handleA.errorCodeM = codeA;
  handleA.errorTextM = textA;
  handleA.severityM = 3;
  kqntc::error << "Error Code : " << codeA << "):" << textA << kqntc::notify;
}

// Why a handle's error state cannot be read.
const char* unreadableText(const void* handleA) {
  return handleA == nullptr ? "Could not retrieve error details: the handle is null."
                            : "Could not retrieve error details: the handle is not a live handle (destroyed, or "
                              "never made by this library).";
}

}  // namespace

const char* errorTableMessage(int codeA) {
  const auto& table = errorTable();
  const auto found = table.find(codeA);
  if (found != table.end()) return found->second;
  const auto outside = outsideTable().find(codeA);
  return outside == outsideTable().end() ? "Unknown error" : outside->second;
}

void BaseStruct::resetError() {
  errorCodeM = 0;
  severityM = 0;
  errorTextM.clear();
}

void BaseStruct::modify() {
  if (!referenceCopyM) return;
  const char* textC = "This structure is a reference copy and can not be modified";
  errorCodeM = 5;
  errorTextM = textC;
  severityM = 3;
  // Named without the namespace, as callers and logs know the handle operations.
  kqxcp::throwCodedError(textC, nullptr, 5, kqxcp::knownAs("BaseStruct::modify"));
}

void BaseStruct::failConsistency(const char* textA) {
  errorCodeM = 2;
  errorTextM = textA;
  severityM = 3;
  const std::string function = std::string(className()) + "::resetErrorAndCheckConsistency";
  // Named as the check of the handle's own kind, which callers and logs know.
  kqxcp::throwCodedError(textA, nullptr, 2, kqxcp::knownAs(function.c_str()));
}

void recordCaughtException(BaseStruct& handleA) {
  try {
    throw;
  } catch (const kqioi::ImageIOException& e) {
    recordFailure(handleA, e.code() != 0 ? e.code() : 401, e.what());
  } catch (const kqxcp::Exception& e) {
    const unsigned code = e.errorCode();
    const int recorded = code == 0 || code == kqxcp::Exception::noCodeC ? 401 : int(code);
    recordFailure(handleA, recorded, e.getMessage() != nullptr ? e.getMessage() : "");
  } catch (const std::exception& e) {
    recordFailure(handleA, 401, e.what());
  } catch (const char* text) {
    // The numeric templates' plain-text exceptions keep their text.
    recordFailure(handleA, 401, text != nullptr ? text : "");
  } catch (...) {
    recordFailure(handleA, 402, "unknownException caught");
  }
}

bool destroyHandleOfKind(void** variableA, bool (*isKindA)(BaseStruct&), const char* kindNameA) {
  if (variableA == nullptr) return false;
  if (*variableA == nullptr) return true;
  BaseStruct* handle = findHandle(*variableA);
  if (handle == nullptr) {
    recordDeadHandle(*variableA, kindNameA);
    return false;
  }
  if (!isKindA(*handle)) {
    recordWrongKind(*handle, kindNameA);
    return false;
  }
  try {
    releaseReference(handle);
  } catch (...) {
    return false;
  }
  *variableA = nullptr;
  return true;
}

namespace {
LibraryError& threadLibraryError() {
  thread_local LibraryError errorS;
  return errorS;
}
}  // namespace

const LibraryError& libraryError() { return threadLibraryError(); }

void recordLibraryError(int codeA, std::string textA) { threadLibraryError() = {true, codeA, std::move(textA), nullptr}; }

void recordLibrarySuccess() { threadLibraryError() = {true, 0, "", nullptr}; }

std::string handleTypeName(const char* kindA) {
  const std::string kind = kindA;
  if (kind == "TemplateMatcherResultStruct") return "CvbResultListHandle";
  if (kind == "MultipassConfigStruct") return "CvbTemplateMatcherConfigurationHandle";
  const std::string stem = kind.size() > 6 && kind.ends_with("Struct") ? kind.substr(0, kind.size() - 6) : kind;
  return "Cvb" + stem + "Handle";
}

void recordDeadHandle(const void* addressA, const char* kindA) {
  const std::string argument = "Invalid Handle: the " + handleTypeName(kindA) + " argument ";
  threadLibraryError() = {true, 2,
                          addressA == nullptr ? argument + "is null."
                                               : argument + "is not a live handle (destroyed, or never made by this "
                                                            "library).",
                          addressA};
}

bool libraryOutcomeOf(const void* addressA) {
  const LibraryError& error = libraryError();
  return error.setM && error.addressM == addressA;
}

void recordWrongKind(BaseStruct& handleA, const char* expectedA) {
  handleA.resetError();
  handleA.errorCodeM = 2;
  handleA.errorTextM = std::string("Invalid Handle: a ") + handleA.className() + " given where a " + expectedA +
                       " is expected.";
}

}  // namespace cvb

extern "C" {

void cvbGetLastError(const void* handleA, int* codeA, const char** textA) {
  if (codeA != nullptr) *codeA = 0;
  if (textA != nullptr) *textA = nullptr;
  const cvb::BaseStruct* handle = cvb::findHandle(handleA);
  if (handle == nullptr && cvb::libraryOutcomeOf(handleA)) {
    if (codeA != nullptr) *codeA = cvb::libraryError().code;
    if (textA != nullptr) *textA = cvb::libraryError().text.c_str();
    return;
  }
  if (handle == nullptr) {
    static const std::string nullS = std::string("Unknown Error. ") + cvb::unreadableText(nullptr);
    static const std::string staleS = std::string("Unknown Error. ") + cvb::unreadableText(&nullS);
    if (codeA != nullptr) *codeA = 402;
    if (textA != nullptr) *textA = handleA == nullptr ? nullS.c_str() : staleS.c_str();
    return;
  }
  if (codeA != nullptr) *codeA = handle->errorCodeM;
  if (textA != nullptr) *textA = handle->errorTextM.c_str();
}

void cvbGetLastErrorVerbose(const void* handleA, int* codeA, const char** messageA, const char** textA,
                            int* severityA) {
  if (codeA != nullptr) *codeA = 0;
  if (messageA != nullptr) *messageA = nullptr;
  if (textA != nullptr) *textA = nullptr;
  if (severityA != nullptr) *severityA = 0;
  const cvb::BaseStruct* handle = cvb::findHandle(handleA);
  if (handle == nullptr && cvb::libraryOutcomeOf(handleA)) {
    const int code = cvb::libraryError().code;
    if (codeA != nullptr) *codeA = code;
    if (messageA != nullptr) *messageA = cvb::errorTableMessage(code);
    if (textA != nullptr) *textA = cvb::libraryError().text.c_str();
    if (severityA != nullptr) *severityA = cvb::severityOfCode(code);
    return;
  }
  if (handle == nullptr) {
    if (codeA != nullptr) *codeA = 402;
    if (messageA != nullptr) *messageA = "Unknown Error.";
    if (textA != nullptr) *textA = cvb::unreadableText(handleA);
    if (severityA != nullptr) *severityA = 3;
    return;
  }
  const int code = handle->errorCodeM;
  if (codeA != nullptr) *codeA = code;
  if (textA != nullptr) *textA = handle->errorTextM.c_str();
  if (severityA != nullptr) *severityA = cvb::severityOfCode(code);
  if (messageA != nullptr) *messageA = cvb::errorTableMessage(code);
}

const char* cvbGetLastErrorDetailedMessage(const void* handleA) {
  const cvb::BaseStruct* handle = cvb::findHandle(handleA);
  if (handle == nullptr && cvb::libraryOutcomeOf(handleA)) return cvb::libraryError().text.c_str();
  return handle == nullptr ? nullptr : handle->errorTextM.c_str();
}

void* cvbGetReferenceCountedCopy(void* handleA) {
  cvb::BaseStruct* handle = cvb::findHandle(handleA);
  return handle == nullptr ? nullptr : handle->addReference();
}

#define CVB_KIND_DESTROY(nameA, handleTypeA, kindA) \
  bool nameA(handleTypeA* variableA) { return cvb::destroyOfKind<kindA>(reinterpret_cast<void**>(variableA)); }

CVB_KIND_DESTROY(cvbDestroyAlignedFaceImageGenerator, CvbAlignedFaceImageGeneratorHandle, cvb::AlignedFaceImageGeneratorStruct)
CVB_KIND_DESTROY(cvbDestroyImageDescriptor, CvbImageDescriptorHandle, cvb::ImageDescriptorStruct)
CVB_KIND_DESTROY(cvbDestroyImageDescriptorList, CvbImageDescriptorListHandle, cvb::ImageDescriptorListStruct)
CVB_KIND_DESTROY(cvbDestroyLandmarkListHandle, CvbLandmarkListHandle, cvb::LandmarkListStruct)
CVB_KIND_DESTROY(cvbDestroyResultList, CvbResultListHandle, cvb::TemplateMatcherResultStruct)
CVB_KIND_DESTROY(cvbDestroyRoi, CvbRoiHandle, cvb::RoiStruct)
CVB_KIND_DESTROY(cvbDestroyImage, CvbImageHandle, cvb::ImageStruct)
CVB_KIND_DESTROY(cvbDestroyProbeDescriptor, CvbProbeDescriptorHandle, cvb::ProbeDescriptorStruct)
CVB_KIND_DESTROY(cvbDestroyProbeSampleDescriptor, CvbProbeSampleDescriptorHandle, cvb::ProbeSampleDescriptorStruct)
CVB_KIND_DESTROY(cvbDestroyBlob, CvbBlobHandle, cvb::BlobStruct)
CVB_KIND_DESTROY(cvbDestroyFingerprintPosition, CvbFingerprintPositionHandle, cvb::FingerprintPositionStruct)
CVB_KIND_DESTROY(cvbDestroyIdRecord, CvbIdRecordHandle, cvb::IdRecordStruct)
CVB_KIND_DESTROY(cvbDestroyImageCollection, CvbImageCollectionHandle, cvb::ImageCollectionStruct)
CVB_KIND_DESTROY(cvbDestroyQuality, CvbQualityHandle, cvb::QualityStruct)

}  // extern "C"
