// Handles, reference counting, the registry report and the error state.
#include "BlobStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "ImageStruct.h"
#include "QualityStruct.h"

#include "core/Exception.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both numbers start at -7, which no test expects, so an output that cvbGetLastErrorVerbose leaves
// unwritten fails the comparison that follows.
struct ErrorState {
  int code = -7;
  std::string message;
  std::string text;
  int severity = -7;
};

// Copies both texts into strings, so a returned state can still be compared after later calls on
// the same handle. A null pointer becomes "<null>", which keeps it apart from an empty text and
// avoids building a std::string from null.
ErrorState verbose(const void* handleA) {
  ErrorState state;
  const char* message = nullptr;
  const char* text = nullptr;
  cvbGetLastErrorVerbose(handleA, &state.code, &message, &text, &state.severity);
  state.message = message != nullptr ? message : "<null>";
  state.text = text != nullptr ? text : "<null>";
  return state;
}

// The summary count of one class in the level-0 report.
int summaryCount(const std::string& classNameA) {
  const std::string report = cvbGetObjectInformation(0);
  // The leading tab and the trailing newline make the search match a whole class name. For the
  // line "3\tBlobStruct\n", at is the position of the tab, and the number is what stands between
  // the line start and that tab.
  const std::string suffix = "\t" + classNameA + "\n";
  const auto at = report.find(suffix);
  // A class without live handles has no line in the summary, so a missing line means zero.
  if (at == std::string::npos) return 0;
  // If no newline came before the match, rfind would give npos and adding 1 would wrap to 0, the
  // start of the report.
  const auto lineStart = report.rfind('\n', at) + 1;
  return std::stoi(report.substr(lineStart, at - lineStart));
}

TEST(ErrorTable, EveryRowAndUnknownCodes) {
  const std::pair<int, const char*> rows[] = {
      {1, "Invalid Input Parameter"}, {2, "Invalid Handle"}, {3, "Parameter Out Of Range"}, {4, "Out Of Memory"},
      {5, "Trying To Modify Reference Copy"}, {6, "Out Of Memory Leak"}, {7, "Out Of Memory Fragmentation"},
      {8, "Out Of Disk Space"}, {9, "Storage File Open Failure"}, {10, "Storage File Create Failure"},
      {11, "Stroage File Write Failure"}, {12, "Storage File Read Failure"},
      {13, "Storage File Configuration Mismatch"}, {14, "Template Type Mismatch"},
      {15, "Template Version Mismatch"}, {17, "Requested Data not available."}, {100, "Template Creation Error"},
      {101, "Malformed Alignment Data"}, {150, "Standard Image Creation Error"}, {200, "Template Matching Error"},
      {300, "Template Validation Failure"}, {3101, "Finger Template Has No Minutia"}, {400, "Input/Output Error"},
      {401, "Internal Exception"}, {402, "Unknown Exception"}, {500, "Transaction ID Already In Place"},
      {501, "Template For This Transaction ID Already In Place"}, {502, "Transaction ID Not Found"},
      {503, "Required Template For This Transaction ID Not Found"}, {504, "Template Checksum Failure"},
      {505, "IdRecord Checksum Failure"}, {506, "Storage File Entry Checksum Failure"},
      {507, "Storage File Checksum Failure"}, {508, "Cache Memory Error"}, {509, "Cache Disk Error"},
      {510, "Cache Storage Files Fail Consistency Check"}, {511, "Cache Template Type Mismatch"},
      {512, "Cache Template Version Mismatch"}, {600, "Unknown Image Format"}, {601, "Error Reading Image"},
      {602, "Error Writing To Specified Image Format"}, {6100, "Error Reading JPEG Image"},
      {6200, "Error Reading TIFF Image"}, {6300, "Error Reading GIF Image"}, {6400, "Error Reading PNG Image"},
      {6500, "Error Reading WSQ Image"}, {6600, "Error Reading BMP Image"}, {6700, "Error Reading PPM Image"},
      {6800, "Error Reading PGM Image"}, {6900, "Error Reading JPEG-2000 Image"},
      {6901, "Error Reading Fingerprint JPEG-2000 Image"}, {20008, "Low On Memory"},
      {20009, "Low On Memory Leak"}, {20010, "Low On Memory Fragmentation"}, {20012, "Low Disk Space"},
  };
  // Pins the length of the list, so a row lost while editing is noticed even though the remaining
  // rows still match.
  EXPECT_EQ(std::size(rows), 55u);
  // The texts are compared character for character, so wording, capitals and full stops in the
  // table are all fixed by this test.
  for (const auto& [code, message] : rows) EXPECT_STREQ(cvb::errorTableMessage(code), message) << code;
  // Several of these codes sit directly beside known ones, such as 16 between 15 and 17, or 11001
  // between 11000 and 11002. A lookup that took the nearest row or a whole range would fail here.
  for (int code : {16, 102, 103, 104, 105, 515, 11001, 12000, -1}) {
    EXPECT_STREQ(cvb::errorTableMessage(code), "Unknown error") << code;
  }
  // Success and the configuration's failures name themselves.
  const std::pair<int, const char*> outside[] = {{0, "No Error"},
                                                 {11000, "Configuration Not Found"},
                                                 {11002, "Configuration Key Not Found"},
                                                 {11003, "Configuration Not Readable"}};
  for (const auto& [code, message] : outside) EXPECT_STREQ(cvb::errorTableMessage(code), message) << code;
}

TEST(ErrorState, SeverityFollowsTheCodeAtEachRangeBoundary) {
  CvbBlobHandle blob = cvbCreateBlob();
  // Working on the live object lets the loop place any code directly, without needing a call that
  // fails with it.
  auto* handle = static_cast<cvb::BaseStruct*>(cvb::findHandle(blob));
  // The configuration's failures (11000 to 11003) fail the call: errors.
  const std::pair<int, int> cases[] = {{0, 0},     {1, 3},     {5, 3},     {9999, 3}, {10000, 2}, {11000, 3},
                                       {11003, 3}, {11004, 2}, {19999, 2}, {20000, 1}, {20012, 1}, {-1, 1}};
  // The table gives 3 up to 9999, 2 from 10000 to 19999 and 1 from 20000 on. The codes 11000 to
  // 11003 are an island of 3 inside the middle range, so 11003 gives 3 and 11004 gives 2 again.
  // The negative code gives 1.
  for (const auto& [code, severity] : cases) {
    handle->errorCodeM = code;
    // The stored severity is cleared before each read, so the value returned must be worked out
    // from the code at the time of reading.
    handle->severityM = 0;
    EXPECT_EQ(verbose(blob).severity, severity) << code;
  }
  handle->errorCodeM = 16;
  EXPECT_EQ(verbose(blob).message, "Unknown error");
  handle->errorCodeM = 17;
  EXPECT_EQ(verbose(blob).message, "Requested Data not available.");
  cvbDestroyBlob(&blob);
}

TEST(ErrorState, ExceptionsOfTheWorkBecomeCodesAndTexts) {
  CvbBlobHandle blob = cvbCreateBlob();
  // raise is a plain function pointer, so the lambdas in the table can't capture anything.
  struct Case {
    const char* name;
    void (*raise)();
    int code;
    std::string textStart;
  };
  // A framework exception keeps its own code, as with 17. Code 0 would read as "No Error", so it
  // becomes 401, just like an exception without a code or one from the standard library. A thrown
  // value that is no exception object, here an int, gives 402.
  const Case cases[] = {
      {"framework code 17", [] { throw kqxcp::Exception("gone", "a/b/c.cpp", 3, "f", nullptr, 17); }, 17, "gone\nin f"},
      {"framework code 0", [] { throw kqxcp::Exception("zero", "a/b/c.cpp", 3, "f", nullptr, 0); }, 401, "zero"},
      {"framework no code", [] { throw kqxcp::Exception("none", nullptr, 0, nullptr, nullptr, kqxcp::Exception::noCodeC); },
       401, "none"},
      {"standard", [] { throw std::out_of_range("range"); }, 401, "range"},
      {"other", [] { throw 42; }, 402, "unknownException caught"},
  };
  for (const Case& c : cases) {
    // runFrame must catch whatever the work throws and return false; an exception that got out
    // would end the test at this point.
    EXPECT_FALSE(cvb::runFrame<cvb::BlobStruct>(blob, [&](cvb::BlobStruct&) { c.raise(); })) << c.name;
    const ErrorState state = verbose(blob);
    EXPECT_EQ(state.code, c.code) << c.name;
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // rest of the text may hold more, such as the place the exception came from.
    EXPECT_EQ(state.text.rfind(c.textStart, 0), 0u) << c.name << ": " << state.text;
    EXPECT_EQ(static_cast<cvb::BaseStruct*>(cvb::findHandle(blob))->severityM, 3) << c.name;
  }
  // The next call starts from a clean state.
  uint32_t checksum[2];
  // The handle still carries code 402 from the last case, so reading 0 afterwards shows that a
  // successful call clears the old error.
  EXPECT_TRUE(cvbBlobCalculateChecksum(blob, checksum));
  EXPECT_EQ(verbose(blob).code, 0);
  cvbDestroyBlob(&blob);
}

TEST(ErrorState, UnreadableHandlesGiveTheFixedOutputs) {
  CvbBlobHandle blob = cvbCreateBlob();
  // Keeps the old address, because cvbDestroyBlob sets the variable it is given to null. No handle
  // is created before the checks, as a new one could be placed at the same address and make the
  // stale value live again.
  CvbBlobHandle stale = blob;
  cvbDestroyBlob(&blob);
  const std::pair<const void*, std::string> handles[] = {
      {nullptr, "Could not retrieve error details: the handle is null."},
      {stale, "Could not retrieve error details: the handle is not a live handle (destroyed, or never made by this "
              "library)."}};
  for (const auto& [handle, reason] : handles) {
    const ErrorState state = verbose(handle);
    EXPECT_EQ(state.code, 402);
    EXPECT_EQ(state.message, "Unknown Error.");
    EXPECT_EQ(state.text, reason);
    EXPECT_EQ(state.severity, 3);
    int code = 0;
    const char* text = nullptr;
    cvbGetLastError(handle, &code, &text);
    EXPECT_EQ(code, 402);
    // cvbGetLastError has a single text output, so message and reason come joined with a space,
    // while cvbGetLastErrorVerbose gives them separately.
    EXPECT_EQ(std::string(text), "Unknown Error. " + reason);
    EXPECT_EQ(cvbGetLastErrorDetailedMessage(handle), nullptr);
    EXPECT_EQ(cvbGetReferenceCountedCopy(const_cast<void*>(handle)), nullptr);
  }
}

TEST(References, CopyLivesUntilTheLastDestroy) {
  // The counts are compared with this starting value, so blobs that were alive before the test
  // don't disturb it.
  const int before = summaryCount("BlobStruct");
  CvbBlobHandle first = cvbCreateBlob();
  EXPECT_EQ(summaryCount("BlobStruct"), before + 1);
  // The copy is the same address with one more reference, not a second object. The summary adds up
  // references, which is why it rises by two for a single blob.
  auto second = static_cast<CvbBlobHandle>(cvbGetReferenceCountedCopy(first));
  EXPECT_EQ(second, first);
  EXPECT_EQ(summaryCount("BlobStruct"), before + 2);
  EXPECT_TRUE(cvbDestroyBlob(&first));
  EXPECT_EQ(first, nullptr);
  EXPECT_TRUE(cvbBlobLoadFromMemory(second, "abc", 3)) << "the handle lives on through the second variable";
  EXPECT_EQ(summaryCount("BlobStruct"), before + 1);
  EXPECT_TRUE(cvbDestroyBlob(&second));
  EXPECT_EQ(summaryCount("BlobStruct"), before);
  // A variable that already holds null counts as destroyed and gives true. A null address of the
  // variable itself is a wrong argument and gives false.
  CvbBlobHandle empty = nullptr;
  EXPECT_TRUE(cvbDestroyBlob(&empty));
  EXPECT_FALSE(cvbDestroyBlob(nullptr));
}

TEST(References, DestroyingAStaleHandleFailsAndKeepsTheVariable) {
  CvbBlobHandle blob = cvbCreateBlob();
  CvbBlobHandle stale = blob;
  cvbDestroyBlob(&blob);
  // The variable is set to null only when the destroy succeeds, so a refused one leaves the
  // caller's value as it was.
  EXPECT_FALSE(cvbDestroyBlob(&stale));
  EXPECT_NE(stale, nullptr);
}

TEST(References, DestroyOfAnotherKindIsRefused) {
  CvbBlobHandle blob = cvbCreateBlob();
  auto asQuality = reinterpret_cast<CvbQualityHandle>(blob);
  // The class must be checked before the reference is dropped. The blob is still registered
  // afterwards, and its own error state holds code 2, which is where a caller can read the
  // refusal.
  EXPECT_FALSE(cvbDestroyQuality(&asQuality));
  EXPECT_NE(asQuality, nullptr);
  EXPECT_NE(cvb::findHandle(blob), nullptr);
  int code = 0;
  cvbGetLastError(blob, &code, nullptr);
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(cvbDestroyBlob(&blob));
}

TEST(References, ReferenceCopyRefusesChangesForEveryHolder) {
  CvbBlobHandle blob = cvbCreateBlob();
  ASSERT_TRUE(cvbBlobLoadFromMemory(blob, "xy", 2));
  auto* handle = static_cast<cvb::BaseStruct*>(cvb::findHandle(blob));
  void* copy = nullptr;
  // Sets the flag on the shared object and raises its count to 2. Because the flag belongs to the
  // object and not to the variable, the holder of the original is bound by it as well.
  cvb::handOutReferenceCopy(handle, &copy);
  EXPECT_TRUE(handle->referenceCopyM);
  EXPECT_EQ(handle->referenceCountM, 2);
  // modify() refuses through the frame with the full exception text.
  EXPECT_FALSE(cvb::runFrame<cvb::BlobStruct>(copy, [](cvb::BlobStruct& b) { b.modify(); }));
  // The refusal happened through copy but is read through blob: both name one object and so share
  // one error state.
  const ErrorState state = verbose(blob);
  EXPECT_EQ(state.code, 5);
  EXPECT_EQ(state.text.rfind("This structure is a reference copy and can not be modified\nin BaseStruct::modify", 0), 0u);
  EXPECT_EQ(state.message, "Trying To Modify Reference Copy");
  cvb::releaseVariable(&copy);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(handle->referenceCountM, 1);
  cvbDestroyBlob(&blob);
}

TEST(Registry, ReportListsHandlesAtLevelOneAndSumsPerClass) {
  CvbBlobHandle a = cvbCreateBlob();
  CvbBlobHandle b = cvbCreateBlob();
  // The returned pointer equals b and is dropped here, but the added reference remains and has to
  // be released at the end of the test.
  cvbGetReferenceCountedCopy(b);
  CvbImageHandle image = cvbCreateImage();
  const std::string level0 = cvbGetObjectInformation(0);
  // The whole report is compared, so any handle left alive by an earlier test would break this
  // one. The 3 is one reference to a plus two to b.
  EXPECT_EQ(level0,
            "=================== Summary ===================\n"
            "3\tBlobStruct\n"
            "1\tImageStruct\n"
            "===================\n");
  const std::string level1 = cvbGetObjectInformation(1);
  std::string expected = "=================== All Objects ===================\n";
  const cvb::BaseStruct* ordered[] = {cvb::findHandle(a), cvb::findHandle(b), cvb::findHandle(image)};
  // The level-1 report lists handles in the order of their addresses, which changes from run to
  // run, so the expected text is built from sorted pointers.
  std::sort(std::begin(ordered), std::end(ordered));
  for (const cvb::BaseStruct* h : ordered) expected += std::to_string(h->referenceCountM) + "\t" + h->className() + "\n";
  expected += level0;
  EXPECT_EQ(level1, expected);
  cvbDestroyBlob(&a);
  // Each destroy sets its variable to null, so releasing the two references to b takes two
  // variables with the same value.
  CvbBlobHandle bCopy = b;
  cvbDestroyBlob(&b);
  cvbDestroyBlob(&bCopy);
  cvbDestroyImage(&image);
  EXPECT_EQ(std::string(cvbGetObjectInformation(0)),
            "=================== Summary ===================\n===================\n");
}

// The report a caller reads stays whole while other threads ask for theirs.
TEST(Registry, ReportsAskedOnManyThreadsStayWhole) {
  CvbImageHandle image = cvbCreateImage();
  const std::string expected = cvbGetObjectInformation(1);
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Threads with an even and an odd t ask for different levels at the same i, so a buffer
        // shared between them would mix reports of different length.
        const char* report = cvbGetObjectInformation((i + t) % 2);
        const std::string copy = report;
        // Both levels name the live image and end with the closing bar of 19 signs and a newline,
        // hence 20 characters. A report cut short or overwritten midway misses one of the two.
        if (copy.find("ImageStruct") == std::string::npos || copy.rfind("===================\n") != copy.size() - 20)
          ++torn;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The threads only count; the check comes after the joins, when the number can't change any
  // more.
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(std::string(cvbGetObjectInformation(1)), expected);
  cvbDestroyImage(&image);
}

TEST(Misuse, WrongKindIsRecordedAsInvalidHandleInTheLiveHandle) {
  CvbImageHandle image = cvbCreateImage();
  const unsigned char* data = nullptr;
  int size = -1;
  EXPECT_FALSE(cvbBlobGetDataPointer(reinterpret_cast<CvbBlobHandle>(image), &data, &size));
  // A refused call leaves its outputs alone, so size keeps the -1 it started with.
  EXPECT_EQ(size, -1);
  // The error is read from the image, since that is the live object the wrong call was given,
  // whatever type the cast claimed.
  const ErrorState state = verbose(image);
  EXPECT_EQ(state.code, 2);
  EXPECT_EQ(state.text, "Invalid Handle: a ImageStruct given where a BlobStruct is expected.");
  cvbDestroyImage(&image);
}

TEST(LibraryWide, VersionConfigurationLogAndMemoryPlaceholders) {
  int major = 0, minor = 0, revision = 0, build = 0;
  const char* text = nullptr;
  cvbGetCorvanaVersion(&major, &minor, &revision, &build, &text);
  EXPECT_EQ(std::vector<int>({major, minor, revision, build}), std::vector<int>({8, 7, 2, 19045}));
  // Compares the two addresses, not the characters: both calls must hand out the same string.
  EXPECT_EQ(text, cvbGetCorvanaVersionStr());

  ::setenv("WTRN_COMMON_DIR", "/before", 1);
  EXPECT_FALSE(cvbSetGlobalConfigurationPath(nullptr));
  EXPECT_STREQ(::getenv("WTRN_COMMON_DIR"), "/before");
  int code = 0;
  const char* reason = nullptr;
  // With a null handle this reads the outcome left by the library-wide call just made.
  // UnreadableHandlesGiveTheFixedOutputs makes no such call and expects 402 for null.
  cvbGetLastError(nullptr, &code, &reason);
  EXPECT_EQ(code, 1);
  EXPECT_STREQ(reason, "cvbSetGlobalConfigurationPath: no folder given (null path).");
  // A folder without the configuration (not there, or its config folder
  // given in its place) is refused at once, naming the file looked for.
  platform::testsupport::TempDir dir;
  const std::filesystem::path folder = dir.path() / "station conf";
  // Creates the folders but not the file in them, so the existence of config/6_0 alone must not be
  // enough.
  std::filesystem::create_directories(folder / "config/6_0");
  // The last entry is the config folder itself, for which the file would be looked for under
  // config/config/6_0.
  for (const std::filesystem::path& wrong : {dir.path() / "missing", folder, folder / "config"}) {
    EXPECT_FALSE(cvbSetGlobalConfigurationPath(wrong.c_str())) << wrong;
    EXPECT_STREQ(::getenv("WTRN_COMMON_DIR"), "/before");
    cvbGetLastError(nullptr, &code, &reason);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(std::string(reason), "cvbSetGlobalConfigurationPath: " + wrong.string() +
                                       " holds no framework configuration: " +
                                       (wrong / "config/6_0/Corvana.dat").string() + " does not exist.");
    EXPECT_STREQ(cvbGetLastErrorDetailedMessage(nullptr), reason);
  }
  platform::testsupport::writeFile(folder / "config/6_0/Corvana.dat", "#ini\n");
  // The same folder was refused a moment ago; only the file written above makes the difference.
  // The space in its name must reach the environment variable unchanged.
  EXPECT_TRUE(cvbSetGlobalConfigurationPath(folder.c_str()));
  EXPECT_EQ(std::string(::getenv("WTRN_COMMON_DIR")), folder.string());
  // A success replaces the reason: the library outcome reads "no error".
  cvbGetLastError(nullptr, &code, &reason);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(reason, "");

  EXPECT_FALSE(cvbLogMessage(4, "x"));
  EXPECT_FALSE(cvbLogMessage(-1, "x"));
  EXPECT_TRUE(cvbLogMessage(0, "to the log"));

  // Creation gives null, and the two calls that take this handle accept null and report success,
  // so code written around them runs through.
  EXPECT_EQ(cvbCreateMemoryInfo(), nullptr);
  EXPECT_TRUE(cvbMemoryInfoSetCheckpoint(nullptr));
  EXPECT_TRUE(cvbMemoryInfoShowDiff(nullptr));
}

}  // namespace
