// Seeded random sequences of gallery calls through the flat C interface,
// with the shipped configuration and templates made from the sample data,
// checked after every step against a plain model: a map of the records the
// gallery must hold. Steps: add (also of a taken transaction, or with a SID
// longer than the gallery keeps), delete (also of a missing one),
// delete-all, identify, read back and verify, reopen with and without
// recovery, a second matcher on the folder in this process or another
// (refused), a damaged entry on disk, and a process that adds a record and
// is killed. After each
// step the record count and the candidates of an identification, with their
// scores, are the model's; a candidate's expected score is the verifier's for
// the same pair of templates, which never passes through the gallery.
//
// Each sequence runs in a child process, so that a crash is a failure of its
// step. A failing seed is shrunk (steps taken away while it still fails) and
// the shortest failing sequence printed. GALLERY_SEQUENCE_STEPS sets the
// steps per storage (CMake's default: a few seconds' worth, 10,000 in the
// sanitizer build), GALLERY_SEQUENCE_SEED runs one seed alone.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"
#include "CorvanaBridgeConstants.h"
#include "MedsRecords.h"

#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// Weak, so that the program links without LeakSanitizer; the address is then null, and runInChild
// compares it with nullptr before calling.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace gallerysequence {
namespace {

namespace fs = std::filesystem;
using bridgetest::lastError;

// The model keeps each gallery within its pipeline's candidate list, so that
// every record is a candidate: the shipped face pipeline lists twenty, the
// fingerprint and iris ones ten.
constexpr std::size_t mostRecordsC = 8;
// Sample ids of gallery records: this mark and the transaction id, so that a
// record's entry can be found in the storage's files.
constexpr uint64_t sampleMarkC = 0x5E9A000000000000ull;
// Outside the range sequences use: their transactions start at 1001 and rise by one per step,
// reaching 1100 after a hundred steps.
constexpr uint64_t missingTransactionC = 999999;

// ---- The shipped configuration and the templates of the sample data ----

const fs::path& clientFolder() {
  // Made on first use and removed when the process ends normally. Forked children leave through
  // _Exit, which runs no static destructors, so none of them takes the folder away from the
  // parent.
  static platform::testsupport::TempDir clientS;
  return clientS.path();
}

// The initialiser runs once per process and its text is kept, so a failed configuration is
// reported to each storage's test without being tried again.
std::string configurationFailure() {
  static const std::string failureS = [] {
    platform::testsupport::installShippedConfiguration(clientFolder());
    ::setenv("STATION_SCRIPTS", (clientFolder() / "scripts").c_str(), 1);
    if (!cvbSetGlobalConfigurationPath(clientFolder().c_str()) || !cvbSetQueryLanguageSize(8))
      return std::string("the shipped configuration or the query language size was refused: ") +
             lastError(nullptr).second;
    return std::string();
  }();
  return failureS;
}

// One real template: a record with gallery and probe parts of one sample.
struct Template {
  // Stays alive as long as storageOf's map. Forked children use their inherited copy of it instead
  // of making templates again.
  CvbIdRecordHandle record = nullptr;
  int modality = 0, instance = 0;
  // Picks the sample within record: galleryRecord needs modality, instance and this id to take the
  // sample out.
  uint64_t sampleId = 0;
  std::string name;
};

// A storage under test, its pipeline, its templates and the verifier's
// score of every (probe, gallery) pair of them.
struct Storage {
  const char* id;
  const char* pipeline;
  std::vector<Template> pool;
  // Indexed as scores[probe][gallery], both being places in pool. The two directions are verified
  // separately, so the table need not be symmetric.
  std::vector<std::vector<float>> scores;
  std::string failure;  // why the templates could not be made
};

// Takes over imageA, whatever happens. Returns null when the image could not be added or no
// template came of it, which storageOf takes as one template fewer.
CvbIdRecordHandle created(CvbTemplateCreatorHandle creatorA, CvbImageHandle imageA, int modalityA, int instanceA,
                          uint64_t sampleIdA) {
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  cvbImageDescriptorSetModality(descriptor, modalityA);
  cvbImageDescriptorSetInstance(descriptor, instanceA);
  if (modalityA == CVB_MODALITY_FINGERPRINT) {
    cvbImageDescriptorSetImpressionType(descriptor, CVB_IMPRESSION_NONLIVE_ROLLED);
    cvbImageDescriptorSetDPI(descriptor, 500);
  }
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbIdRecordHandle record = cvbCreateIdRecord();
  // Adding gets the addresses of both handles and may clear them. What is still set afterwards is
  // therefore destroyed here, which covers the refused image as well.
  const bool made = cvbImageCollectionAddImage(collection, sampleIdA, &imageA, &descriptor) &&
                    cvbTemplateCreatorCreateTemplates(creatorA, collection, CVB_CREATION_GALLERY_AND_PROBE, record,
                                                      sampleIdA, sampleIdA);
  if (imageA != nullptr) cvbDestroyImage(&imageA);
  if (descriptor != nullptr) cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImageCollection(&collection);
  if (!made) cvbDestroyIdRecord(&record);
  return record;
}

// An unreadable file gives null: destroying the handle clears the variable that is returned.
CvbImageHandle imageFile(const fs::path& fileA) {
  CvbImageHandle image = cvbCreateImage();
  if (!cvbImageRead(image, fileA.c_str())) cvbDestroyImage(&image);
  return image;
}

// Iris variants of the one sample eye: as taken, mirrored, and both a tenth smaller.
CvbImageHandle eyeVariant(const fs::path& eyeA, unsigned variantA) {
  CvbImageHandle image = imageFile(eyeA);
  if (image == nullptr || !cvbImageConvertToGray(image)) return image;
  // The low bit selects mirroring and values from 2 on the smaller size, so variant 0 is the
  // picture in grey, 1 is mirrored, 2 is smaller and 3 is both.
  if (variantA % 2 == 1) {
    CvbImageHandle mirrored = nullptr;
    cvbImageMirror(image, &mirrored);
    cvbDestroyImage(&image);
    image = mirrored;
  }
  if (variantA >= 2 && image != nullptr) {
    int width = 0, height = 0;
    cvbImageGetWidth(image, &width);
    cvbImageGetHeight(image, &height);
    CvbImageHandle smaller = nullptr;
    // Multiplied before dividing, since 9 / 10 alone is 0 in integers: a width of 645 becomes 5805
    // / 10 = 580.
    cvbImageResize(image, unsigned(width * 9 / 10), unsigned(height * 9 / 10), &smaller);
    cvbDestroyImage(&image);
    image = smaller;
  }
  return image;
}

// The image is a function, not a handle, so a picture is read when its template is about to be
// made and created can take it over at once.
struct Source {
  std::string name;
  std::function<CvbImageHandle()> image;
  int instance;
};

// The order of the list matters: it decides the sample ids and the places in pool, which the steps
// and the printed score table refer to.
std::vector<Source> sourcesOf(const std::string& storageA) {
  std::vector<Source> sources;
  if (storageA == "face") {
    // The first photo of four subjects and the second of two of them.
    std::map<std::string, std::vector<fs::path>> bySubject;
    // The first four characters of the file name identify the subject. The map sorts by them, so
    // the same subjects are chosen on every run over the same files.
    for (const fs::path& photo : enroltest::medsFrontalPhotos()) bySubject[photo.filename().string().substr(0, 4)].push_back(photo);
    std::vector<fs::path> photos, seconds;
    for (const auto& [subject, taken] : bySubject) {
      // Stops at four subjects before looking at a fifth, so the second photos come from subjects
      // already chosen and the pool has at most six templates.
      if (photos.size() == 4) break;
      photos.push_back(taken.front());
      if (taken.size() > 1 && seconds.size() < 2) seconds.push_back(taken[1]);
    }
    photos.insert(photos.end(), seconds.begin(), seconds.end());
    for (const fs::path& photo : photos)
      sources.push_back({photo.filename().string(), [photo] { return imageFile(photo); }, CVB_INSTANCE_FACE_FRONTAL});
  } else if (storageA == "fingerprint") {
    // Different fingers under one position, so that one stage compares them all.
    const fs::path card = platform::testsupport::sampleData("fingerprint/nist_an2k_samples/tpcard_extracted");
    for (const char* print : {"fgp02_R_index_rolled", "fgp03_R_middle_rolled", "fgp04_R_ring_rolled",
                              "fgp07_L_index_rolled", "fgp08_L_middle_rolled"}) {
      const fs::path file = card / (std::string(print) + ".wsq");
      // Left-hand prints are labelled as right index too; under their own positions they would not
      // be compared with one another.
      sources.push_back({print, [file] { return imageFile(file); }, CVB_INSTANCE_FINGER_RIGHT_INDEX});
    }
  } else {
    const fs::path eye = platform::testsupport::sampleData("iris/worldcoin_open_iris/anonymized.png");
    for (unsigned variant = 0; variant < 4; ++variant)
      sources.push_back({"eye variant " + std::to_string(variant), [eye, variant] { return eyeVariant(eye, variant); },
                         CVB_INSTANCE_IRIS_LEFT});
  }
  return sources;
}

int modalityOf(const std::string& storageA) {
  return storageA == "face" ? CVB_MODALITY_FACE : storageA == "fingerprint" ? CVB_MODALITY_FINGERPRINT
                                                                             : CVB_MODALITY_IRIS;
}

// On failure sets failureA and returns 0; on success leaves failureA alone, so a caller may pass
// the same string through several calls and look at it at the end.
float verifiedScore(CvbVerifierHandle verifierA, CvbIdRecordHandle probeA, CvbIdRecordHandle referenceA,
                    CvbResultListHandle resultsA, std::string& failureA) {
  float score = 0;
  if (!cvbVerifierVerify(verifierA, probeA, referenceA, resultsA) ||
      !cvbResultListGetScore(resultsA, 0, 0, &score)) {
    failureA = "verifier: " + lastError(verifierA).second;
  }
  return score;
}

// Made once per process for each storage.
Storage& storageOf(const std::string& idA) {
  // References into a std::map stay valid when other storages are added, which the returned
  // reference and SequenceRun's member need. A storage whose templates failed is kept as well and
  // not tried again.
  static std::map<std::string, Storage> storagesS;
  const auto known = storagesS.find(idA);
  if (known != storagesS.end()) return known->second;
  const char* pipeline = idA == "face" ? "face" : idA == "fingerprint" ? "rqf" : "iris";
  Storage& storage = storagesS[idA];
  // Storage holds a bare pointer, so it gets a string literal rather than the characters of idA,
  // which may be gone after the call.
  storage.id = idA == "face" ? "face" : idA == "fingerprint" ? "fingerprint" : "iris";
  storage.pipeline = pipeline;
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  if (!cvbTemplateCreatorInitString(creator, storage.id)) {
    storage.failure = std::string("template creator ") + storage.id + ": " + lastError(creator).second;
  }
  uint64_t sampleId = 1;
  for (const Source& source : storage.failure.empty() ? sourcesOf(idA) : std::vector<Source>()) {
    CvbIdRecordHandle record = created(creator, source.image(), modalityOf(idA), source.instance, sampleId);
    if (record != nullptr) storage.pool.push_back({record, modalityOf(idA), source.instance, sampleId, source.name});
    // Counts sources, not templates, so a sample id still tells which source it came from when an
    // earlier one gave no template.
    ++sampleId;
  }
  cvbDestroyTemplateCreator(&creator);
  // Single failed templates are tolerated, but with fewer than three the scores would hardly tell
  // one record from another.
  if (storage.failure.empty() && storage.pool.size() < 3) {
    storage.failure = "only " + std::to_string(storage.pool.size()) + " templates could be made";
  }
  CvbVerifierHandle verifier = cvbCreateVerifier();
  CvbResultListHandle results = cvbCreateResultList();
  if (storage.failure.empty() && !cvbVerifierInit(verifier, pipeline)) {
    storage.failure = std::string("verifier ") + pipeline + ": " + lastError(verifier).second;
  }
  // Done in the parent before any sequence is forked, so each child inherits the finished table.
  // Six templates take 36 verifications; a verifier failure ends the loop after its row.
  for (std::size_t p = 0; storage.failure.empty() && p < storage.pool.size(); ++p) {
    storage.scores.emplace_back();
    for (const Template& gallery : storage.pool)
      storage.scores.back().push_back(
          verifiedScore(verifier, storage.pool[p].record, gallery.record, results, storage.failure));
  }
  cvbDestroyResultList(&results);
  cvbDestroyVerifier(&verifier);
  return storage;
}

// ---- Steps and sequences ----

enum class Kind {
  // The order of the kinds is part of the generator: randomSequence casts a drawn number to Kind,
  // so a new kind needs its weight at the same place in the list there.
  add,
  addTaken,
  addLongSid,
  remove,
  removeMissing,
  removeAll,
  identify,
  verify,
  reopen,
  reinit,
  secondMatcher,
  damage,
  kill
};

struct Step {
  Kind kind = Kind::identify;
  unsigned pool = 0;         // the template added, or the probe
  uint64_t person = 0;
  uint64_t transaction = 0;  // of a record added
  unsigned pick = 0;         // which record the step acts on: pick modulo the records held
  bool flag = false;         // recover (reopen, reinit, second matcher); another person (addTaken)
};

// Texts for the printed sequence. The record number is the raw pick, as the record it means
// depends on how many are held when the step runs. The SID length and the odd or even choice of
// process repeat expressions in SequenceRun and have to change with them.
std::string textOf(const Step& stepA) {
  const std::string pool = " template " + std::to_string(stepA.pool);
  const std::string pick = " record #" + std::to_string(stepA.pick);
  switch (stepA.kind) {
    case Kind::add:
      return "add" + pool + " as person " + std::to_string(stepA.person) + ", transaction " +
             std::to_string(stepA.transaction);
    case Kind::addTaken:
      return std::string("add again the transaction of") + pick + (stepA.flag ? " under another person" : "");
    case Kind::addLongSid:
      return "add" + pool + " with a SID of " + std::to_string(65 + stepA.pick) + " bytes";
    case Kind::remove: return "delete" + pick;
    case Kind::removeMissing: return "delete a transaction never added";
    case Kind::removeAll: return "delete all";
    case Kind::identify: return "identify with" + pool;
    case Kind::verify: return "read back" + pick + " and verify it with" + pool;
    case Kind::reopen: return std::string("destroy and reopen ") + (stepA.flag ? "with recovery" : "without recovery");
    case Kind::reinit: return std::string("init the same matcher again ") + (stepA.flag ? "with recovery" : "without recovery");
    case Kind::secondMatcher:
      return std::string("a second matcher on the folder in ") + (stepA.pick % 2 == 1 ? "another" : "this") +
             " process (" + (stepA.flag ? "with" : "without") + " recovery)";
    case Kind::damage: return "damage the stored entry of" + pick + ", reopen with recovery";
    case Kind::kill:
      return "a child process adds" + pool + " as person " + std::to_string(stepA.person) + ", transaction " +
             std::to_string(stepA.transaction) + " and is killed";
  }
  return "?";
}

std::vector<Step> randomSequence(uint64_t seedA, std::size_t lengthA, std::size_t poolA) {
  // Seed, length and pool size determine the sequence completely. The C++ standard fixes this
  // engine's numbers but not how the distribution turns them into kinds, so a seed repeats a
  // sequence with the same standard library.
  std::mt19937_64 random(seedA);
  // Weights of the kinds, in the order of Kind.
  std::discrete_distribution<int> kinds({22, 3, 2, 10, 2, 2, 10, 8, 8, 3, 4, 3, 3});
  std::vector<Step> steps;
  uint64_t transaction = 1000;
  for (std::size_t i = 0; i < lengthA; ++i) {
    Step step;
    // The weights add up to 80, so an add comes up with 22 in 80 and a delete of a held record
    // with 10 in 80.
    step.kind = Kind(kinds(random));
    step.pool = unsigned(random() % poolA);
    // Five persons for a hundred steps, so that one person often has several records and the two
    // ids cannot be mixed up unnoticed.
    step.person = 1 + random() % 5;
    // Counted up for all kinds, so that no two steps of a sequence share a number, also after
    // shrinking has taken steps away.
    step.transaction = ++transaction;
    step.pick = unsigned(random() % 64);
    // Reopening without recovery empties the gallery, so it is drawn in one case of five;
    // otherwise the sequences would seldom hold many records.
    step.flag = step.kind == Kind::reopen ? random() % 5 != 0 : random() % 2 == 0;
    steps.push_back(step);
  }
  return steps;
}

// ---- One sequence against the model ----

struct Held {
  // What the gallery should return for a transaction: its person, and the template, as a place in
  // pool, from which the expected score is looked up.
  uint64_t person;
  unsigned pool;
};
using Model = std::map<uint64_t, Held>;  // by transaction id

std::string errorOf(const void* handleA) {
  const auto [code, text] = lastError(handleA);
  return "code " + std::to_string(code) + ": " + text;
}

// A gallery record of a template: its sample under the marked sample id.
CvbIdRecordHandle galleryRecord(const Template& templateA, uint64_t personA, uint64_t transactionA) {
  // Takes the one sample out of the template's record in serialised form and puts it into a new
  // record with its own ids. Returns null when any step of the chain fails; otherwise the caller
  // destroys the record.
  CvbBlobHandle blob = nullptr;
  CvbIdRecordHandle record = cvbCreateIdRecord();
  const unsigned char* data = nullptr;
  int size = 0;
  // Derived from the transaction so that verify can rebuild the expected text, such as t1001,
  // without the model storing it.
  const std::string sid = "t" + std::to_string(transactionA);
  const bool made =
      cvbIdRecordGetSerializedSample(templateA.record, templateA.modality, templateA.instance, templateA.sampleId,
                                     &blob) &&
      cvbBlobGetDataPointer(blob, &data, &size) && cvbIdRecordSetPersonId(record, personA) &&
      cvbIdRecordSetTransactionId(record, transactionA) &&
      cvbIdRecordAddSerializedSample(record, templateA.modality, templateA.instance, sampleMarkC | transactionA, data,
                                     size, 0) &&
      cvbIdRecordSetSID(record, sid.c_str(), int(sid.size()));
  // Destroyed after the chain and not earlier, because data points at the blob's bytes until the
  // sample has been added.
  cvbDestroyBlob(&blob);
  if (!made) cvbDestroyIdRecord(&record);
  return record;
}

// Runs one sequence on one folder, holding the real gallery in matcherM and the expected one in
// modelM. start opens the gallery and has to come first; run then performs a step through act,
// which changes both sides, and compares them in check. The methods return an empty string for
// agreement and otherwise the text of the failure. A step that needs a record the model does not
// hold is passed over as agreeing.
class SequenceRun {
 public:
  // The storage is kept by reference and has to outlive the run; storageOf's map sees to that.
  SequenceRun(const Storage& storageA, fs::path folderA) : storageM(storageA), folderM(std::move(folderA)) {
    verifierM = cvbCreateVerifier();
    cvbVerifierInit(verifierM, storageM.pipeline);
  }
  ~SequenceRun() {
    cvbDestroyTemplateMatcher(&matcherM);
    cvbDestroyVerifier(&verifierM);
    cvbDestroyResultList(&resultsM);
  }
  // The destructor releases raw handles, so a copy would release them a second time.
  SequenceRun(const SequenceRun&) = delete;
  SequenceRun& operator=(const SequenceRun&) = delete;

  std::string start() { return open(false); }

  // "" when the step and the gallery afterwards agree with the model.
  std::string run(const Step& stepA, std::size_t indexA) {
    std::string failure = act(stepA);
    // The probe moves on with the step number, so different templates are searched during a
    // sequence: with six templates step index 7 uses template 1.
    if (failure.empty()) failure = check(unsigned(indexA % storageM.pool.size()));
    return failure;
  }

 private:
  // Puts a new handle into matcherM without releasing the old one, so close has to come first, as
  // it does in reopen, damage and kill.
  std::string open(bool recoverA) {
    matcherM = cvbCreateTemplateMatcher();
    if (!cvbTemplateMatcherInit(matcherM, storageM.id, folderM.c_str(), recoverA))
      return std::string("init ") + (recoverA ? "with" : "without") + " recovery failed: " + errorOf(matcherM);
    // Read at once, as the pipeline call below can replace it. A successful init may leave a text
    // too: damage looks there for the record that was taken out.
    initTextM = lastError(matcherM).second;
    if (!cvbTemplateMatcherAddMatchingPipeline(matcherM, storageM.pipeline))
      return "pipeline failed: " + errorOf(matcherM);
    // Opening without recovery starts an empty gallery, whatever the folder held. With recovery
    // the model stays as it is, and check then demands all its records back.
    if (!recoverA) modelM.clear();
    return "";
  }
  std::string close() { return cvbDestroyTemplateMatcher(&matcherM) ? "" : "destroy failed"; }
  std::string reopen(bool recoverA) {
    std::string failure = close();
    return failure.empty() ? open(recoverA) : failure;
  }

  // The transaction of record #pickA, or none when the model holds none.
  std::optional<uint64_t> picked(unsigned pickA) const {
    // No record is not an error; the callers treat it as a step without effect, except verify,
    // which tries a missing one.
    if (modelM.empty()) return std::nullopt;
    auto at = modelM.begin();
    // Counts in order of transaction id: pick 10 with three records held gives 10 % 3 = 1, the
    // second lowest.
    std::advance(at, pickA % modelM.size());
    return at->first;
  }

  std::string add(const Step& stepA) {
    if (modelM.size() >= mostRecordsC) return "";  // passed over: the gallery stays within the candidate lists
    CvbIdRecordHandle record = galleryRecord(storageM.pool[stepA.pool], stepA.person, stepA.transaction);
    if (record == nullptr) return "the gallery record could not be made";
    const bool added = cvbTemplateMatcherAdd(matcherM, record, nullptr);
    cvbDestroyIdRecord(&record);
    if (!added) return "add failed: " + errorOf(matcherM);
    // Entered after the gallery has accepted the record, so a failed add leaves the model without
    // it.
    modelM[stepA.transaction] = {stepA.person, stepA.pool};
    return "";
  }

  std::string addTaken(const Step& stepA) {
    const auto transaction = picked(stepA.pick);
    if (!transaction) return "";
    const Held& held = modelM.at(*transaction);
    // Drawn persons are 1 to 5, so adding 10 always gives a person that no record has. The
    // template may differ from the stored one; the transaction alone must be enough for the
    // refusal.
    CvbIdRecordHandle record =
        galleryRecord(storageM.pool[stepA.pool], stepA.flag ? held.person + 10 : held.person, *transaction);
    const bool added = cvbTemplateMatcherAdd(matcherM, record, nullptr);
    cvbDestroyIdRecord(&record);
    // A refusal leaves the model alone, so the check after the step also shows that the stored
    // record was not replaced.
    if (added) return "a second record of transaction " + std::to_string(*transaction) + " was added";
    if (lastError(matcherM).first == 0) return "the refused add left code 0";
    return "";
  }

  // The gallery's SID field holds 64 bytes (the shipped StringIdentifierData).
  std::string addLongSid(const Step& stepA) {
    // Not held back by a full gallery, unlike add, since the record has to be refused anyway.
    CvbIdRecordHandle record = galleryRecord(storageM.pool[stepA.pool], stepA.person, stepA.transaction);
    // The pick runs from 0 to 63, so lengths from 65 to 128 bytes are tried, beginning with the
    // first one too long.
    const std::string sid(65 + stepA.pick, 's');
    const bool added = cvbIdRecordSetSID(record, sid.data(), int(sid.size())) &&
                       cvbTemplateMatcherAdd(matcherM, record, nullptr);
    cvbDestroyIdRecord(&record);
    if (added) return "a record with a SID of " + std::to_string(sid.size()) + " bytes was added";
    // Looked up on the matcher, as the refusal is expected from the add and not from setting the
    // SID on the record.
    if (lastError(matcherM).first != 1) return "the long SID's refusal: " + errorOf(matcherM);
    return "";
  }

  std::string remove(const Step& stepA) {
    const auto transaction = picked(stepA.pick);
    if (!transaction) return "";
    if (!cvbTemplateMatcherDeleteIdRecord(matcherM, *transaction)) return "delete failed: " + errorOf(matcherM);
    modelM.erase(*transaction);
    return "";
  }

  std::string removeMissing() {
    if (cvbTemplateMatcherDeleteIdRecord(matcherM, missingTransactionC)) return "deleting a missing record succeeded";
    // The code is compared as well, so that a delete failing for some other reason does not pass
    // for a missing record.
    if (lastError(matcherM).first != 401) return "deleting a missing record: " + errorOf(matcherM);
    return "";
  }

  // With nothing held the step becomes the opposite test: reading a record from the empty gallery
  // must fail.
  std::string verify(const Step& stepA) {
    const auto transaction = picked(stepA.pick);
    CvbIdRecordHandle stored = nullptr;
    if (!transaction) {
      if (cvbTemplateMatcherGetIdRecord(matcherM, &stored, missingTransactionC)) return "an empty gallery gave a record";
      return "";
    }
    if (!cvbTemplateMatcherGetIdRecord(matcherM, &stored, *transaction)) return "read back failed: " + errorOf(matcherM);
    const Held& held = modelM.at(*transaction);
    uint64_t person = 0, readTransaction = 0;
    // Zeroed and larger than the 64 bytes the gallery keeps, so a SID of full length would still
    // end in a zero when read as a string.
    char sid[80] = {};
    int sidSize = sizeof sid;
    cvbIdRecordGetPersonId(stored, &person);
    cvbIdRecordGetTransactionId(stored, &readTransaction);
    cvbIdRecordGetSID(stored, sid, &sidSize);
    std::string failure;
    // The stored record must score as its template did before it went through the gallery. That
    // shows the sample came back intact, whichever template serves as the probe.
    const float score = verifiedScore(verifierM, storageM.pool[stepA.pool].record, stored, resultsM, failure);
    cvbDestroyIdRecord(&stored);
    if (!failure.empty()) return failure;
    std::ostringstream out;
    if (person != held.person || readTransaction != *transaction) {
      out << "read back ids " << person << "/" << readTransaction << ", enrolled " << held.person << "/"
          << *transaction;
    } else if (std::string(sid) != "t" + std::to_string(*transaction)) {
      out << "read back SID '" << sid << "'";
    } else if (!sameScore(score, storageM.scores[stepA.pool][held.pool])) {
      out << "the read-back record verifies at " << score << ", its template at "
          << storageM.scores[stepA.pool][held.pool];
    }
    return out.str();
  }

  // Must be refused with and without recovery: a second matcher opening without it would empty the
  // gallery under the first. The model is not touched, and the check after the step shows that the
  // first matcher still works.
  std::string secondMatcher(bool recoverA) const {
    CvbTemplateMatcherHandle second = cvbCreateTemplateMatcher();
    const bool opened = cvbTemplateMatcherInit(second, storageM.id, folderM.c_str(), recoverA);
    // Copied out before the destroy, since the error is read through the handle.
    const auto [code, text] = lastError(second);
    cvbDestroyTemplateMatcher(&second);
    if (opened) return "a second matcher opened the folder";
    if (code != 9 || text.find(folderM.string() + " is open in another matcher") == std::string::npos)
      return "the second matcher's refusal: code " + std::to_string(code) + ": " + text;
    return "";
  }

  // The same attempt from a child process, which reports what it got.
  std::string secondMatcherElsewhere(bool recoverA) const {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeEnds[0]);
      // An empty text writes nothing, so success reaches the parent as a pipe closed without data.
      const std::string failure = secondMatcher(recoverA);
      std::ignore = ::write(pipeEnds[1], failure.data(), failure.size());
      // Leaves without destructors, so the child does not close the first matcher, of which it
      // inherited a copy.
      std::_Exit(0);
    }
    ::close(pipeEnds[1]);
    std::string failure;
    char buffer[512];
    // Reads until the end of the pipe, which comes once both write ends are closed; that is why
    // the parent closes its own first. Waiting for the child before reading could hang on a text
    // longer than the pipe holds.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, std::size_t(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Tells a crashed child from a successful one, which both leave the text empty.
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return "the second matcher's process failed";
    return failure.empty() ? "" : "in another process: " + failure;
  }

  // The matcher is closed before its files are changed, the entry is damaged, and the reopening
  // has to leave out this one record and keep the others. The model drops it before the check for
  // the same reason.
  std::string damage(const Step& stepA) {
    const auto transaction = picked(stepA.pick);
    if (!transaction) return "";
    std::string failure = close();
    if (!failure.empty()) return failure;
    if (!damageEntry(sampleMarkC | *transaction))
      return "no stored entry of transaction " + std::to_string(*transaction) + " in " + folderM.string();
    modelM.erase(*transaction);
    // Success is not enough: the init text must name the transaction. The comma belongs to the
    // searched text so that 1001 is not found within 10010.
    failure = open(true);
    // The init names the record it took out.
    if (failure.empty() && initTextM.find("transaction " + std::to_string(*transaction) + ",") == std::string::npos)
      return "the reopening does not name the damaged record: '" + initTextM + "'";
    return failure;
  }

  // Flips bytes inside the template data behind each copy of the sample id.
  bool damageEntry(uint64_t sampleIdA) const {
    // The sample id as it lies in the files, lowest byte first. Transaction 1001 is 0x3E9, so its
    // mark is E9 03 00 00 00 00 9A 5E.
    char mark[8];
    for (int i = 0; i < 8; ++i) mark[i] = char(sampleIdA >> (8 * i));
    bool found = false;
    for (const auto& entry : fs::recursive_directory_iterator(folderM)) {
      // Entries are looked for in the .dat files other than metaData.dat, so the records' metadata
      // stays intact and the damage is to template data alone.
      if (entry.path().extension() != ".dat" || entry.path().filename() == "metaData.dat") continue;
      std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
      std::string bytes(std::size_t(fs::file_size(entry.path())), '\0');
      file.read(bytes.data(), std::streamsize(bytes.size()));
      for (std::size_t at = bytes.find(std::string(mark, 8)); at != std::string::npos;
           at = bytes.find(std::string(mark, 8), at + 8)) {
        found = true;
        // Inverts up to 64 bytes, from 32 to 95 behind the start of the mark: a mark at 100 has
        // bytes 132 to 195 changed. The mark itself stays readable, and inverting, unlike writing
        // a fixed value, is sure to change each byte.
        for (std::size_t i = at + 32; i < std::min(bytes.size(), at + 96); ++i) bytes[i] = char(~bytes[i]);
      }
      // The read left the stream at the end; a file stream needs a seek between reading and
      // writing, and the changed copy has to go over the old bytes from the start.
      file.seekp(0);
      file.write(bytes.data(), std::streamsize(bytes.size()));
    }
    return found;
  }

  // A process dies with the gallery open and a record just added, and the reopening must find that
  // record. The parent closes its matcher first, since the folder can be open in one matcher at a
  // time.
  std::string kill(const Step& stepA) {
    std::string failure = close();
    if (!failure.empty()) return failure;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "no pipe";
    CvbIdRecordHandle record = galleryRecord(storageM.pool[stepA.pool], stepA.person, stepA.transaction);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeEnds[0]);
      CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
      const char added =
          cvbTemplateMatcherInit(matcher, storageM.id, folderM.c_str(), 1) && cvbTemplateMatcherAdd(matcher, record, nullptr);
      // Reports the result, then waits with the matcher open until the signal comes, so neither a
      // destroy nor any other orderly end can finish the storage's work. The exit below is reached
      // when the report could not be written.
      if (::write(pipeEnds[1], &added, 1) == 1) ::pause();
      std::_Exit(1);
    }
    cvbDestroyIdRecord(&record);
    ::close(pipeEnds[1]);
    char added = 0;
    // Blocks until the child has tried its add, so the kill cannot come too early. A child that
    // died on its own closes the pipe, and the read gives 0.
    const bool reported = ::read(pipeEnds[0], &added, 1) == 1;
    ::close(pipeEnds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!reported || added != 1) return "the child process could not open the gallery and add its record";
    // The record is in the folder whatever the model's size. Below the limit it is taken into the
    // model before the reopening; with eight already held it is the ninth and is deleted again.
    if (modelM.size() < mostRecordsC) {
      modelM[stepA.transaction] = {stepA.person, stepA.pool};
      return open(true);
    }
    // The model stays within the candidate lists: the child's record goes again.
    failure = open(true);
    if (failure.empty() && !cvbTemplateMatcherDeleteIdRecord(matcherM, stepA.transaction))
      return "deleting the killed process's record failed: " + errorOf(matcherM);
    return failure;
  }

  std::string act(const Step& stepA) {
    switch (stepA.kind) {
      case Kind::add: return add(stepA);
      case Kind::addTaken: return addTaken(stepA);
      case Kind::addLongSid: return addLongSid(stepA);
      case Kind::remove: return remove(stepA);
      case Kind::removeMissing: return removeMissing();
      case Kind::removeAll:
        if (!cvbTemplateMatcherDeleteAllIdRecords(matcherM)) return "delete all failed: " + errorOf(matcherM);
        modelM.clear();
        return "";
      // Searches with the step's own template; run follows with its usual check, so an identify
      // step makes two searches in a row.
      case Kind::identify: return check(stepA.pool);
      case Kind::verify: return verify(stepA);
      case Kind::reopen: return reopen(stepA.flag);
      case Kind::reinit:
        // The handle is initialised again without a destroy, and no pipeline is added afterwards,
        // so the next check also shows that the one added in open still serves.
        if (!cvbTemplateMatcherInit(matcherM, storageM.id, folderM.c_str(), stepA.flag))
          return "init again failed: " + errorOf(matcherM);
        if (!stepA.flag) modelM.clear();
        return "";
      case Kind::secondMatcher:
        return stepA.pick % 2 == 1 ? secondMatcherElsewhere(stepA.flag) : secondMatcher(stepA.flag);
      case Kind::damage: return damage(stepA);
      case Kind::kill: return kill(stepA);
    }
    return "unknown step";
  }

  // bA is the expected score. Above 1 the tolerance is relative, below it absolute: 50 may be off
  // by 0.005, 0.2 by 0.0001.
  static bool sameScore(float aA, float bA) { return std::abs(aA - bA) <= 1e-4f * std::max(1.0f, std::abs(bA)); }

  // The count and the candidates of template probeA with their scores.
  std::string check(unsigned probeA) {
    // Collects all disagreements in one text, so that a wrong count appears together with the
    // candidates that explain it; a failing call ends the check at once.
    std::ostringstream out;
    unsigned count = 0;
    if (!cvbTemplateMatcherGetNumberOfIdRecords(matcherM, &count)) return "count failed: " + errorOf(matcherM);
    if (count != modelM.size()) out << "the gallery counts " << count << " records, the model holds " << modelM.size() << "; ";
    if (!cvbTemplateMatcherIdentify(matcherM, storageM.pool[probeA].record, nullptr, resultsM, 0))
      return out.str() + "identify failed: " + errorOf(matcherM);
    int candidates = 0;
    cvbResultListNumberResults(resultsM, &candidates);
    std::map<uint64_t, float> found;
    // Starts at infinity so that the first candidate passes the order check below.
    float previous = INFINITY;
    for (int i = 0; i < candidates; ++i) {
      uint64_t person = 0, transaction = 0;
      float score = 0;
      cvbResultListGetIds(resultsM, unsigned(i), &person, &transaction);
      cvbResultListGetScore(resultsM, unsigned(i), 0, &score);
      const auto held = modelM.find(transaction);
      if (held == modelM.end()) {
        out << "candidate " << i << " (person " << person << ", transaction " << transaction << ") is not enrolled; ";
        // A record the model does not know has no expected score, so it is left out of the order
        // check and of found.
        continue;
      }
      if (held->second.person != person) out << "candidate " << transaction << " has person " << person << "; ";
      const float expected = storageM.scores[probeA][held->second.pool];
      if (!sameScore(score, expected))
        out << "candidate " << transaction << " scores " << score << ", the verifier " << expected << "; ";
      // Scores must not rise along the list; the small allowance lets equal scores differ by
      // rounding.
      if (score > previous + 1e-4f) out << "candidate " << i << " ranks above a better one; ";
      previous = score;
      found[transaction] = score;
    }
    // A pair the verifier scores 0 (iris codes of different eyes) is no candidate.
    for (const auto& [transaction, held] : modelM) {
      // The second direction: the loop above finds candidates that should not be there, this one
      // finds held records that are absent.
      const bool expected = storageM.scores[probeA][held.pool] > 0;
      if (expected && found.count(transaction) == 0) out << "record " << transaction << " is not a candidate; ";
      if (!expected && found.count(transaction) != 0) out << "record " << transaction << " scored 0 is a candidate; ";
    }
    if (out.str().empty()) return "";
    return out.str() + "(probe template " + std::to_string(probeA) + ", " + std::to_string(candidates) +
           " candidates)";
  }

  const Storage& storageM;
  fs::path folderM;
  CvbTemplateMatcherHandle matcherM = nullptr;
  CvbVerifierHandle verifierM = nullptr;
  CvbResultListHandle resultsM = cvbCreateResultList();
  // Changed together with the gallery by the steps. It lives in the child process, so the parent
  // never sees it and learns of a disagreement through the pipe.
  Model modelM;
  std::string initTextM;  // the last error text of the last init
};

// ---- Running sequences in child processes, and shrinking ----

struct Outcome {
  // The result of one run: step and what describe the failure. While failed is false, step is just
  // the last one begun.
  bool failed = false;
  std::size_t step = 0;  // the failing step (steps.size(): the run's end)
  std::string what;
};

// Runs the steps in a child process; a crash fails the step it was in.
Outcome runInChild(const Storage& storageA, const std::vector<Step>& stepsA) {
  // Created in the parent, so it is removed even when the child crashes, and not before the child
  // has been waited for. Each run, shrinking included, starts on an empty folder.
  platform::testsupport::TempDir folder;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {true, 0, "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    const auto send = [&](uint32_t stepA, const std::string& textA) {
      // Each message is the step index and the text's length, followed by the text. An empty text
      // means that the step is about to begin.
      const uint32_t head[2] = {stepA, uint32_t(textA.size())};
      // Written directly and without a buffer, so the message is already in the pipe when the step
      // after it crashes.
      std::ignore = ::write(pipeEnds[1], head, sizeof head);
      std::ignore = ::write(pipeEnds[1], textA.data(), textA.size());
    };
    {
      // Lives in a block of its own, so that the matcher, verifier and result list are released
      // before the leak check below.
      SequenceRun run(storageA, folder.path() / "gallery");
      std::string failure = run.start();
      std::size_t i = 0;
      for (; failure.empty() && i < stepsA.size(); ++i) {
        // Sent before the step runs; if the child then dies without a word, this is the index the
        // parent holds.
        send(uint32_t(i), "");
        failure = run.run(stepsA[i], i);
      }
      // The loop has already counted on when it sees a failure: failing at index 4 leaves i at 5,
      // so 4 is sent. When start fails, i is still 0 and stays so.
      if (!failure.empty()) send(uint32_t(i == 0 ? 0 : i - 1), failure);
    }
    // Asked for explicitly, as _Exit skips the check that would run at a normal exit. A leak
    // belongs to no single step, so it is reported with the index behind the last one.
    if (__lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0)
      send(uint32_t(stepsA.size()), "leaks (see the sanitizer's report)");
    std::_Exit(0);
  }
  ::close(pipeEnds[1]);
  Outcome outcome;
  uint32_t head[2];
  // Ends when the child's side is closed, by its exit or by a crash; a head that arrives
  // incomplete ends it too.
  while (::read(pipeEnds[0], head, sizeof head) == ssize_t(sizeof head)) {
    std::string text(head[1], '\0');
    if (head[1] != 0 && ::read(pipeEnds[0], text.data(), head[1]) != ssize_t(head[1])) break;
    outcome.step = head[0];
    if (!text.empty()) {
      outcome.failed = true;
      outcome.what = text;
    }
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The exit status matters when no failure text came. Then a signal, or an exit code other than
  // 0, is blamed on the last step begun.
  if (!outcome.failed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    outcome.failed = true;
    outcome.what = WIFSIGNALED(status) ? "the process ended by signal " + std::to_string(WTERMSIG(status))
                                       : "the process exited with " + std::to_string(WEXITSTATUS(status));
  }
  return outcome;
}

// Takes away ever smaller runs of steps while the sequence still fails.
std::vector<Step> shrunk(const Storage& storageA, std::vector<Step> stepsA, Outcome& outcomeA) {
  // A run stops at its first failure, so the steps behind it cannot matter. The minimum covers a
  // failure at the run's end, where step already equals the size.
  stepsA.resize(std::min(stepsA.size(), outcomeA.step + 1));
  // Twenty steps are tried in runs of 10, 5, 2 and 1. Large runs first saves many child processes
  // when most of the steps are irrelevant.
  for (std::size_t chunk = std::max<std::size_t>(1, stepsA.size() / 2);; chunk /= 2) {
    for (std::size_t start = 0; start < stepsA.size();) {
      std::vector<Step> fewer = stepsA;
      fewer.erase(fewer.begin() + std::ptrdiff_t(start),
                  fewer.begin() + std::ptrdiff_t(std::min(fewer.size(), start + chunk)));
      const Outcome outcome = runInChild(storageA, fewer);
      // Any failure counts, also one different from the first. The outcome is replaced along with
      // the steps, so the report fits the sequence it prints.
      if (outcome.failed) {
        // start stays where it is: the steps behind the removed run have moved up to that place
        // and are tried next.
        stepsA = fewer;
        stepsA.resize(std::min(stepsA.size(), outcome.step + 1));
        outcomeA = outcome;
      } else {
        start += chunk;
      }
    }
    // Halving 1 would give runs of length 0, which remove nothing and never move start on.
    if (chunk == 1) break;
  }
  return stepsA;
}

// Gives what is needed to follow the failure by hand: the seed, the steps, the names behind the
// template numbers and the expected scores. Steps are counted from 1 here, so a failure at the
// run's end has a number one above the last step listed.
std::string report(const Storage& storageA, uint64_t seedA, const std::vector<Step>& stepsA,
                   const Outcome& outcomeA) {
  std::ostringstream out;
  out << "storage " << storageA.id << ", seed " << seedA << " (GALLERY_SEQUENCE_SEED=" << seedA
      << "): the shortest failing sequence has " << stepsA.size() << " steps; step " << outcomeA.step + 1
      << " fails: " << outcomeA.what << "\n";
  for (std::size_t i = 0; i < stepsA.size(); ++i) out << "  " << i + 1 << ". " << textOf(stepsA[i]) << "\n";
  out << "  templates:";
  for (std::size_t i = 0; i < storageA.pool.size(); ++i) out << " " << i << "=" << storageA.pool[i].name;
  out << "\n  the verifier's scores, a row per probe template:";
  for (const std::vector<float>& row : storageA.scores) {
    out << "\n   ";
    for (float score : row) out << " " << score;
  }
  return out.str();
}

// An empty variable counts as unset. For the seed the default is 0, which stands for none chosen,
// so seeds begin at 1.
std::size_t environmentNumber(const char* nameA, std::size_t defaultA) {
  const char* value = std::getenv(nameA);
  return value != nullptr && *value != '\0' ? std::size_t(std::strtoull(value, nullptr, 10)) : defaultA;
}

class GallerySequenceTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_SAMPLE_DATA(platform::testsupport::sampleData("face/meds_ii"));
    // A failed ASSERT in SetUp keeps the test body from running, so no templates are made without
    // a configuration.
    ASSERT_EQ(configurationFailure(), "");
  }
};

TEST_P(GallerySequenceTest, EveryStepAgreesWithThePlainModel) {
  Storage& storage = storageOf(GetParam());
  ASSERT_EQ(storage.failure, "");
  const std::size_t total = environmentNumber("GALLERY_SEQUENCE_STEPS", GALLERY_SEQUENCE_DEFAULT_STEPS);
  // Sequences are kept to a hundred steps so that shrinking, which runs them again and again,
  // stays bearable.
  const std::size_t length = std::min<std::size_t>(total, 100);
  const std::size_t only = environmentNumber("GALLERY_SEQUENCE_SEED", 0);
  const uint64_t first = only != 0 ? only : 1;
  // Rounded up to whole sequences: 250 steps give seeds 1 to 3 with 100 steps each, so 300 are
  // run.
  const uint64_t last = only != 0 ? only : (total + length - 1) / length;
  std::size_t failures = 0;
  // Gives up after three failing seeds, because each of them costs a whole shrinking with a child
  // process per attempt.
  for (uint64_t seed = first; seed <= last && failures < 3; ++seed) {
    const std::vector<Step> steps = randomSequence(seed, length, storage.pool.size());
    Outcome outcome = runInChild(storage, steps);
    if (!outcome.failed) continue;
    const std::vector<Step> shortest = shrunk(storage, steps, outcome);
    ADD_FAILURE() << report(storage, seed, shortest, outcome);
    ++failures;
  }
}

// The second argument names the instances after their storage, so that one storage can be selected
// in a test filter.
INSTANTIATE_TEST_SUITE_P(ShippedStorages, GallerySequenceTest, ::testing::Values("face", "fingerprint", "iris"),
                         [](const auto& infoA) { return std::string(infoA.param); });

}  // namespace
}  // namespace gallerysequence
