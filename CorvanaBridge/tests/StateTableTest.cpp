// The state table of the flat C interface: every function of the header
// (its list of functions is read from CorvanaBridge.h at build time), each
// handle argument in each state a caller can get wrong -- null, destroyed
// (or never made by the library), a handle of another kind, and for the
// kinds that need an Init, never initialised and after a failed Init --
// returns false with a code of the error table and a text that names the
// argument. The other arguments are live, initialised handles. A function of
// the header without a row here, or a row without a function, fails the
// test. Runs with the installed client folder's shipped configuration.
#include "CorvanaBridge.h"
#include "CorvanaBridgeConstants.h"
#include "LastErrorRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

enum class Outcome { success, failure, none };

constexpr int slotsC = 16;

// The arguments of one call: handles and handle variables by position,
// numbers, and a zeroed buffer per position for other pointers.
struct Slots {
  std::array<void*, slotsC> handles{};
  std::array<void*, slotsC> variables{};
  std::array<std::array<std::uint64_t, 512>, slotsC> buffers{};
  void* buffer(int indexA) { return buffers[std::size_t(indexA)].data(); }
  static std::int64_t number(int) { return 1; }
};

struct Parameter {
  const char* type;
  const char* name;
};

struct HeaderFunction {
  const char* name;
  std::vector<Parameter> parameters;
  Outcome (*call)(Slots&);
};

const std::vector<HeaderFunction>& headerFunctions() {
  static const std::vector<HeaderFunction> functionsS = {
#include "HeaderCalls.inc"
  };
  return functionsS;
}

// What the table checks of a function.
enum Row {
  noHandle,     // no handle argument: library-wide calls, handle makers
  anyHandle,    // reads the error state of any handle (the states are their input)
  destroy,      // releases the handle in a caller's variable
  checked,      // every handle argument: null, destroyed, another kind
  initialised,  // as checked, and the first handle never initialised and after a failed Init
};

// Handle arguments whose null is documented as "none" (default settings,
// no search restriction): null is not a wrong state for them.
const std::map<std::string, std::set<std::string>>& optionalArguments() {
  static const std::map<std::string, std::set<std::string>> optionalS = {
      {"cvbImageWrite", {"descriptor"}},
      {"cvbImageWriteBlob", {"descriptor"}},
      {"cvbImageWriteJpegTokenBlob", {"descriptor"}},
      {"cvbTemplateMatcherIdentify", {"descriptor"}},
  };
  return optionalS;
}

bool optional(const std::string& functionA, const std::string& argumentA) {
  const auto found = optionalArguments().find(functionA);
  return found != optionalArguments().end() && found->second.count(argumentA) != 0;
}

const std::map<std::string, Row>& rows() {
  static const std::map<std::string, Row> rowsS = {
#include "StateTableRows.inc"
  };
  return rowsS;
}

bool isHandleType(const std::string& typeA) {
  const std::string bare = typeA.rfind("const ", 0) == 0 ? typeA.substr(6) : typeA;
  return bare.size() > 9 && bare.rfind("Cvb", 0) == 0 && bare.ends_with("Handle");
}

std::string bareType(const std::string& typeA) { return typeA.rfind("const ", 0) == 0 ? typeA.substr(6) : typeA; }

std::string folded(const std::string& textA) {
  std::string out;
  for (char c : textA) {
    if (std::isalnum(static_cast<unsigned char>(c))) out += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The words a text may name an argument by: its name in the header, its C
// type without "Cvb" and "Handle", and the library's kind name.
std::vector<std::string> namesOf(const Parameter& parameterA) {
  std::string type = bareType(parameterA.type);
  type = type.substr(3, type.size() - 9);
  std::vector<std::string> names = {folded(parameterA.name), folded(type)};
  if (type == "ResultList") names.push_back("templatematcherresult");
  if (type == "TemplateMatcherConfiguration") names.push_back("multipassconfig");
  if (type == "LandmarkList") names.push_back("landmarks");
  if (type == "Roi") names.push_back("regionofinterest");
  return names;
}

using bridgeerror::LastError;
using bridgeerror::lastError;

std::string clientDir() {
  const char* dir = std::getenv("STATION_CLIENT_DIR");
  return dir != nullptr ? dir : "";
}

// Never a handle: an address the library did not make.
char notAHandleS[64];

// Live handles of every kind, the ones with an Init initialised with the
// shipped configuration; and of the kinds with an Init, a never initialised
// and a failed-Init one.
class Handles {
 public:
  explicit Handles(const std::filesystem::path& folderA) : folderM(folderA) {
    const std::string photo = std::string(STATION_SHARED_DATA_DIR) + "/face/meds_ii/S001-01-t10_01.jpg";
    CvbImageHandle image = cvbCreateImage();
    cvbImageRead(image, photo.c_str());
    live("CvbImageHandle", image);
    CvbBlobHandle blob = cvbCreateBlob();
    cvbBlobLoadFromMemory(blob, "bytes", 5);
    live("CvbBlobHandle", blob);
    CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(descriptor, CVB_MODALITY_FACE);
    cvbImageDescriptorSetInstance(descriptor, CVB_INSTANCE_FACE_FRONTAL);
    live("CvbImageDescriptorHandle", descriptor);
    CvbQualityHandle quality = nullptr;
    cvbImageDescriptorGetQuality(descriptor, &quality);
    live("CvbQualityHandle", quality);
    CvbImageCollectionHandle collection = cvbCreateImageCollection();
    CvbImageHandle collected = cvbCreateImage();
    cvbImageRead(collected, photo.c_str());
    CvbImageDescriptorHandle collectedDescriptor = cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(collectedDescriptor, CVB_MODALITY_FACE);
    cvbImageDescriptorSetInstance(collectedDescriptor, CVB_INSTANCE_FACE_FRONTAL);
    cvbImageCollectionAddImage(collection, 1, &collected, &collectedDescriptor);
    live("CvbImageCollectionHandle", collection);
    live("CvbIdRecordHandle", cvbCreateIdRecord());
    live("CvbResultListHandle", cvbCreateResultList());
    live("CvbRoiHandle", cvbCreateRoi());
    live("CvbLandmarkListHandle", cvbCreateLandmarkListHandle());
    live("CvbFingerprintPositionHandle", cvbCreateFingerprintPosition());
    live("CvbImageDescriptorListHandle", cvbCreateImageDescriptorList());
    live("CvbWriteImageDescriptorHandle", cvbCreateWriteImageDescriptor());
    live("CvbProbeDescriptorHandle", cvbCreateProbeDescriptor());
    live("CvbProbeSampleDescriptorHandle", cvbCreateProbeSampleDescriptor());

    CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
    ready("CvbTemplateCreatorHandle", creator, cvbTemplateCreatorInitString(creator, "face"));
    CvbIdRecordHandle record = cvbCreateIdRecord();
    CvbImageCollectionHandle faces = cvbCreateImageCollection();
    CvbImageHandle face = cvbCreateImage();
    cvbImageRead(face, photo.c_str());
    CvbImageDescriptorHandle faceDescriptor = cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(faceDescriptor, CVB_MODALITY_FACE);
    cvbImageDescriptorSetInstance(faceDescriptor, CVB_INSTANCE_FACE_FRONTAL);
    cvbImageCollectionAddImage(faces, 1, &face, &faceDescriptor);
    cvbTemplateCreatorCreateTemplates(creator, faces, CVB_CREATION_GALLERY_AND_PROBE, record, 1, 1);
    cvbDestroyImageCollection(&faces);
    live("CvbIdRecordHandle", record);
    cvbTemplateCreatorFindLandmarks(creator, image, descriptor);
    CvbLandmarkListHandle landmarks = nullptr;
    cvbImageDescriptorGetAutoLandmarkList(descriptor, &landmarks);
    live("CvbLandmarkListHandle", landmarks);

    CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
    const std::string gallery = (folderM / "face").string();
    ready("CvbTemplateMatcherHandle", matcher,
          cvbTemplateMatcherInit(matcher, "face", gallery.c_str(), 0) &&
              cvbTemplateMatcherAddMatchingPipeline(matcher, "face"));
    CvbTemplateMatcherConfigurationHandle configuration = nullptr;
    cvbTemplateMatcherGetConfiguration(matcher, &configuration);
    live("CvbTemplateMatcherConfigurationHandle", configuration);
    CvbVerifierHandle verifier = cvbCreateVerifier();
    ready("CvbVerifierHandle", verifier, cvbVerifierInit(verifier, "face"));
    CvbStandardImageCreatorHandle standard = cvbCreateStandardImageCreator();
    ready("CvbStandardImageCreatorHandle", standard, cvbStandardImageCreatorInit(standard, CVB_MODALITY_FACE));
    CvbAlignedFaceImageGeneratorHandle aligned = cvbCreateAlignedFaceImageGenerator();
    ready("CvbAlignedFaceImageGeneratorHandle", aligned, cvbAlignedFaceImageGeneratorInit(aligned, 0));
    CvbFingerprintSegmentorHandle segmentor = cvbCreateFingerprintSegmentor();
    ready("CvbFingerprintSegmentorHandle", segmentor, cvbFingerprintSegmentorInit(segmentor));

    // Never initialised, and initialised with what cannot work.
    unready("CvbTemplateCreatorHandle", cvbCreateTemplateCreator(), cvbCreateTemplateCreator(), [](void* h) {
      return cvbTemplateCreatorInitString(static_cast<CvbTemplateCreatorHandle>(h), "nosuchsection");
    });
    unready("CvbTemplateMatcherHandle", cvbCreateTemplateMatcher(), cvbCreateTemplateMatcher(), [this](void* h) {
      return cvbTemplateMatcherInit(static_cast<CvbTemplateMatcherHandle>(h), "no-such-storage", folderM.c_str(), 0);
    });
    unready("CvbVerifierHandle", cvbCreateVerifier(), cvbCreateVerifier(),
            [](void* h) { return cvbVerifierInit(static_cast<CvbVerifierHandle>(h), "nosuch"); });
    unready("CvbStandardImageCreatorHandle", cvbCreateStandardImageCreator(), cvbCreateStandardImageCreator(),
            [](void* h) {
              return cvbStandardImageCreatorInit(static_cast<CvbStandardImageCreatorHandle>(h),
                                                 CVB_MODALITY_FINGERPRINT);
            });
    unready("CvbAlignedFaceImageGeneratorHandle", cvbCreateAlignedFaceImageGenerator(), nullptr, {});
  }

  void* of(const std::string& typeA) const {
    const auto found = liveM.find(bareType(typeA));
    return found == liveM.end() ? nullptr : found->second;
  }
  // A new live handle of the light kinds (a call may change it), else the
  // shared one; released by releaseFresh.
  void* fresh(const std::string& typeA) {
    const std::string type = bareType(typeA);
    void* handle = nullptr;
    if (type == "CvbImageHandle") {
      const std::vector<unsigned char> pixels(64 * 64, 128);
      handle = cvbCreateImage();
      cvbImageLoadRaw(static_cast<CvbImageHandle>(handle), pixels.data(), 64, 64, 0, 0);
    } else if (type == "CvbBlobHandle") {
      handle = cvbCreateBlob();
      cvbBlobLoadFromMemory(static_cast<CvbBlobHandle>(handle), "bytes", 5);
    } else if (type == "CvbImageDescriptorHandle") {
      handle = cvbCreateImageDescriptor();
      cvbImageDescriptorSetModality(static_cast<CvbImageDescriptorHandle>(handle), CVB_MODALITY_FACE);
      cvbImageDescriptorSetInstance(static_cast<CvbImageDescriptorHandle>(handle), CVB_INSTANCE_FACE_FRONTAL);
    } else if (type == "CvbIdRecordHandle") {
      handle = cvbCopyIdRecord(static_cast<CvbIdRecordHandle>(of(type)));
    } else if (type == "CvbResultListHandle") {
      handle = cvbCreateResultList();
    } else if (type == "CvbRoiHandle") {
      handle = cvbCreateRoi();
    } else if (type == "CvbLandmarkListHandle") {
      handle = cvbCreateLandmarkListHandle();
    } else if (type == "CvbFingerprintPositionHandle") {
      handle = cvbCreateFingerprintPosition();
    } else {
      return of(type);
    }
    freshM.emplace_back(handle);
    return handle;
  }
  void releaseFresh() {
    for (void*& handle : freshM) {
      auto* copy = handle;
      cvbDestroyBlob(reinterpret_cast<CvbBlobHandle*>(&copy));  // a handle of another kind is kept: try each
      copy = handle;
      cvbDestroyImage(reinterpret_cast<CvbImageHandle*>(&copy));
      copy = handle;
      cvbDestroyImageDescriptor(reinterpret_cast<CvbImageDescriptorHandle*>(&copy));
      copy = handle;
      cvbDestroyIdRecord(reinterpret_cast<CvbIdRecordHandle*>(&copy));
      copy = handle;
      cvbDestroyResultList(reinterpret_cast<CvbResultListHandle*>(&copy));
      copy = handle;
      cvbDestroyRoi(reinterpret_cast<CvbRoiHandle*>(&copy));
      copy = handle;
      cvbDestroyLandmarkListHandle(reinterpret_cast<CvbLandmarkListHandle*>(&copy));
      copy = handle;
      cvbDestroyFingerprintPosition(reinterpret_cast<CvbFingerprintPositionHandle*>(&copy));
    }
    freshM.clear();
  }
  // A live handle of another kind than typeA.
  void* otherThan(const std::string& typeA) const {
    return of(bareType(typeA) == "CvbResultListHandle" ? "CvbBlobHandle" : "CvbResultListHandle");
  }
  bool hasInit(const std::string& typeA) const { return neverM.count(bareType(typeA)) != 0; }
  void* never(const std::string& typeA) const { return neverM.at(bareType(typeA)); }
  void* failed(const std::string& typeA) const {
    const auto found = failedM.find(bareType(typeA));
    return found == failedM.end() ? nullptr : found->second;
  }
  const std::vector<std::string>& notReady() const { return notReadyM; }

 private:
  void live(const std::string& typeA, void* handleA) { liveM[typeA] = handleA; }
  void ready(const std::string& typeA, void* handleA, bool initialisedA) {
    liveM[typeA] = handleA;
    if (!initialisedA) notReadyM.push_back(typeA + ": " + lastError(handleA).text);
  }
  // neverA never initialised; failedA (null for a kind whose Init cannot be
  // made to fail here) after failA, an Init that fails.
  void unready(const std::string& typeA, void* neverA, void* failedA, const std::function<bool(void*)>& failA) {
    neverM[typeA] = neverA;
    if (failedA == nullptr) return;
    if (failA(failedA)) notReadyM.push_back(typeA + ": the failing Init succeeded");
    failedM[typeA] = failedA;
  }

  std::filesystem::path folderM;
  std::map<std::string, void*> liveM, neverM, failedM;
  std::vector<void*> freshM;
  std::vector<std::string> notReadyM;
};

class StateTable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (clientDir().empty()) GTEST_SKIP() << "STATION_CLIENT_DIR does not name an installed client folder";
    if (!std::filesystem::exists(STATION_SHARED_DATA_DIR))
      GTEST_SKIP() << "no sample data at " << STATION_SHARED_DATA_DIR;
    ASSERT_TRUE(cvbSetGlobalConfigurationPath(clientDir().c_str())) << clientDir();
    setenv("STATION_SCRIPTS", (clientDir() + "/scripts").c_str(), 0);
    folder = std::filesystem::temp_directory_path() / ("state-table-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The calls' file names ("x") land in the test's own folder.
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
  }
  void TearDown() override {
    if (!previous.empty()) std::filesystem::current_path(previous);
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  std::filesystem::path previous;
  std::filesystem::path folder;
};

TEST_F(StateTable, EveryFunctionOfTheHeaderHasItsRow) {
  std::set<std::string> inHeader;
  for (const HeaderFunction& function : headerFunctions()) {
    inHeader.insert(function.name);
    EXPECT_TRUE(rows().count(function.name) != 0) << function.name << " has no row in the state table";
    const auto row = rows().find(function.name);
    if (row == rows().end()) continue;
    const bool hasHandle = std::any_of(function.parameters.begin(), function.parameters.end(),
                                       [](const Parameter& p) { return isHandleType(p.type); });
    if (row->second == checked || row->second == initialised) {
      EXPECT_TRUE(hasHandle) << function.name << ": a checked row needs a handle argument";
    }
  }
  for (const auto& [name, row] : rows()) EXPECT_TRUE(inHeader.count(name) != 0) << name << ": a row without a function";
  EXPECT_GT(inHeader.size(), 300u) << "the header's functions were not all read";
}

// One call with argument indexA in a wrong state: false, code expectedA (0:
// any code of the table but 0), the text naming the argument.
void expectRefused(const HeaderFunction& functionA, Slots& slotsA, int indexA, const char* stateA,
                   const void* readFromA, int expectedA, const std::vector<std::string>& namesA) {
  const std::string what = std::string(functionA.name) + " argument " + functionA.parameters[std::size_t(indexA)].name +
                           " " + stateA;
  // A success of a library-wide call: the outcome read below is this call's.
  EXPECT_TRUE(cvbSetGlobalConfigurationPath(clientDir().c_str()));
  const Outcome outcome = functionA.call(slotsA);
  EXPECT_EQ(outcome, Outcome::failure) << what << ": the call succeeded";
  const LastError error = lastError(readFromA);
  if (expectedA != 0) {
    EXPECT_EQ(error.code, expectedA) << what << ": " << error.text;
  } else {
    EXPECT_NE(error.code, 0) << what << ": " << error.text;
  }
  const std::string text = folded(error.text);
  EXPECT_TRUE(std::any_of(namesA.begin(), namesA.end(),
                          [&](const std::string& nameA) { return text.find(nameA) != std::string::npos; }))
      << what << ": \"" << error.text << "\" names none of " << testing::PrintToString(namesA);
}

// The code a kind refuses a handle without a working Init with.
int notInitialisedCode(const std::string& typeA) {
  const std::map<std::string, int> codes = {{"CvbTemplateMatcherHandle", 200}, {"CvbVerifierHandle", 200},
                                            {"CvbTemplateCreatorHandle", 2},
                                            {"CvbStandardImageCreatorHandle", 11001},
                                            {"CvbAlignedFaceImageGeneratorHandle", 100}};
  return codes.at(bareType(typeA));
}

TEST_F(StateTable, EveryHandleArgumentInEveryWrongStateIsRefused) {
  Handles handles(folder);
  ASSERT_THAT(handles.notReady(), testing::IsEmpty());
  for (const HeaderFunction& function : headerFunctions()) {
    const auto row = rows().find(function.name);
    if (row == rows().end() || (row->second != checked && row->second != initialised)) continue;
    const auto& parameters = function.parameters;
    const auto prepared = [&] {
      handles.releaseFresh();
      Slots slots;
      for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (isHandleType(parameters[i].type)) slots.handles[i] = handles.fresh(parameters[i].type);
      }
      return slots;
    };
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (!isHandleType(parameters[i].type)) continue;
      const int index = int(i);
      const std::vector<std::string> names = namesOf(parameters[i]);
      if (!optional(function.name, parameters[i].name)) {
        Slots slots = prepared();
        slots.handles[i] = nullptr;
        expectRefused(function, slots, index, "null", i == 0 ? nullptr : slots.handles[0], 2, names);
      }
      {
        Slots slots = prepared();
        slots.handles[i] = notAHandleS;
        expectRefused(function, slots, index, "destroyed",
                      i == 0 ? static_cast<void*>(notAHandleS) : slots.handles[0], 2, names);
      }
      {
        Slots slots = prepared();
        void* other = handles.otherThan(parameters[i].type);
        slots.handles[i] = other;
        expectRefused(function, slots, index, "of another kind", i == 0 ? other : slots.handles[0], 2, names);
      }
    }
    if (row->second != initialised) continue;
    const std::string type = parameters[0].type;
    ASSERT_TRUE(handles.hasInit(type)) << function.name << ": " << type << " has no Init";
    const std::vector<std::string> names = {"notinitialised", "notinitialized"};
    for (const auto& [state, handle] : {std::pair{"never initialised", handles.never(type)},
                                        std::pair{"after a failed Init", handles.failed(type)}}) {
      if (handle == nullptr) continue;
      // The shared handles: a descriptor with the photo's landmarks.
      handles.releaseFresh();
      Slots slots;
      for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (isHandleType(parameters[i].type)) slots.handles[i] = handles.of(parameters[i].type);
      }
      slots.handles[0] = handle;
      expectRefused(function, slots, 0, state, handle, notInitialisedCode(type), names);
    }
  }
}

// A destroy function takes the caller's variable: one holding null is
// released already (true); one holding a dead handle or a handle of another
// kind is refused with code 2 naming the kind, the other kind's handle kept.
TEST_F(StateTable, EveryDestroyFunctionRefusesDeadAndOtherHandles) {
  Handles handles(folder);
  for (const HeaderFunction& function : headerFunctions()) {
    const auto row = rows().find(function.name);
    if (row == rows().end() || row->second != destroy) continue;
    ASSERT_EQ(function.parameters.size(), 1u) << function.name;
    const std::string type = bareType(function.parameters[0].type);
    const std::vector<std::string> names = namesOf({type.substr(0, type.size() - 1).c_str(), "handle"});
    Slots slots;
    EXPECT_EQ(function.call(slots), Outcome::success) << function.name << ": a variable holding null";
    slots.variables[0] = notAHandleS;
    EXPECT_TRUE(cvbSetGlobalConfigurationPath(clientDir().c_str()));
    EXPECT_EQ(function.call(slots), Outcome::failure) << function.name << ": a dead handle";
    LastError error = lastError(notAHandleS);
    EXPECT_EQ(error.code, 2) << function.name << ": " << error.text;
    void* other = handles.otherThan(type.substr(0, type.size() - 1));
    slots.variables[0] = other;
    EXPECT_EQ(function.call(slots), Outcome::failure) << function.name << ": a handle of another kind";
    EXPECT_EQ(slots.variables[0], other) << function.name << ": the variable keeps the other handle";
    error = lastError(other);
    EXPECT_EQ(error.code, 2) << function.name << ": " << error.text;
    const std::string text = folded(error.text);
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) { return text.find(n) != std::string::npos; }))
        << function.name << ": \"" << error.text << "\" names none of " << testing::PrintToString(names);
  }
}

}  // namespace
