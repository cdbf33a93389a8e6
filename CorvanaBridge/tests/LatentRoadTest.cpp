// The shared latent case through the C interface with the shipped
// configuration: the latent print (a left middle finger) and a gallery of
// its rolled exemplar among 29 prints of other fingers (the ten-print card's
// rolled and plain prints, the reference set's four rolled prints, the five
// synthetic prints), all under the latent's finger position so that one
// stage of the shipped "rqm" pipeline compares the latent with every print.
// NBIS's mindtct and bozorth3 (NBIS_BIN) score the same images for
// comparison.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"
#include "FingerCardPrints.h"
#include "RqM.h"
#include "platform/nbis/ProgramRunner.h"
#include "platform/testsupport.h"
#include "wsq/Wsq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bridgetest::Candidate;
using bridgetest::candidatesOf;
using bridgetest::lastError;

constexpr int fingerprintC = 2, rqmC = 152, galleryTypeC = 1, probeTypeC = 2;
constexpr int leftMiddleC = 108;
constexpr int nonlivePlainC = 2, nonliveRolledC = 3;
constexpr int latentPhotoC = 6;  // the latent's own record gives this impression code
constexpr uint64_t exemplarPersonC = 1, latentPersonC = 900;

const fs::path printsC = platform::testsupport::sampleData("fingerprint");
const fs::path latentFolderC = printsC / "nist_an2k_samples/latent_pair_extracted";

fingercard::Grey readPrint(const fs::path& pathA) {
  const platform::testsupport::PgmImage pgm = platform::testsupport::readPgm(pathA);
  return {unsigned(pgm.width), unsigned(pgm.height), pgm.pixels};
}

fingercard::Grey latentImage() { return readPrint(latentFolderC / "latent_800x768.pgm"); }

struct Print {
  std::string name;
  fingercard::Grey image;
  int impression;
  uint64_t person;
  std::string standardTemplate = {};  // an ANSI INCITS 378 record given beside the image; none when empty
};

// The exemplar first, then the 29 prints of other fingers.
std::vector<Print> galleryPrints() {
  const fingercard::Card card = fingercard::loadCard({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_TRUE(card.missing.empty()) << card.missing;
  std::vector<Print> prints{
      {"exemplar", readPrint(latentFolderC / "exemplar_rolled_L_middle_800x768.pgm"), nonliveRolledC, exemplarPersonC}};
  for (std::size_t f = 0; f < 10; ++f) {
    prints.push_back({"card rolled " + std::to_string(f + 1), card.rolled[f], nonliveRolledC, 100 + f});
    prints.push_back({"card plain " + std::to_string(f + 1), card.plain[f], nonlivePlainC, 200 + f});
  }
  uint64_t person = 300;
  for (const char* name : {"cmp00001", "cmp00007", "cmp00010", "cmp00015"})
    prints.push_back({name, readPrint(printsC / "nist_wsq_reference_v2/original" / (std::string(name) + ".pgm")),
                      nonliveRolledC, person++});
  for (int n = 1; n <= 5; ++n)
    prints.push_back({"SFinGe_Test0" + std::to_string(n),
                      readPrint(printsC / ("nfiq2_sfinge/SFinGe_Test0" + std::to_string(n) + ".pgm")), nonlivePlainC,
                      person++});
  return prints;
}

#define REQUIRE_LATENT_CASE()                                            \
  SKIP_WITHOUT_SAMPLE_DATA(latentFolderC);                               \
  SKIP_WITHOUT_SAMPLE_DATA(fingercard::cardFolder());                    \
  SKIP_WITHOUT_SAMPLE_DATA(printsC / "nist_wsq_reference_v2/original"); \
  SKIP_WITHOUT_SAMPLE_DATA(printsC / "nfiq2_sfinge")

// A client folder with the shipped configuration and its "fingerprint"
// creator.
class ShippedFingerClient {
 public:
  ShippedFingerClient() {
    platform::testsupport::installShippedConfiguration(client.path());
    EXPECT_TRUE(cvbSetGlobalConfigurationPath(client.path().c_str()));
    EXPECT_TRUE(cvbTemplateCreatorInitString(creator, "fingerprint")) << lastError(creator).second;
  }
  ~ShippedFingerClient() { cvbDestroyTemplateCreator(&creator); }
  ShippedFingerClient(const ShippedFingerClient&) = delete;
  ShippedFingerClient& operator=(const ShippedFingerClient&) = delete;

  // The creator's record of the print as the finger's one sample; whether
  // the creator took it, and its text when it did not.
  CvbIdRecordHandle record(const Print& printA, bool& madeA, std::string& textA) {
    CvbImageHandle image = cvbCreateImage();
    EXPECT_TRUE(cvbImageLoadRaw(image, printA.image.pixels.data(), int(printA.image.width),
                                int(printA.image.height), 0, 0))
        << lastError(image).second;
    CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(descriptor, fingerprintC);
    cvbImageDescriptorSetInstance(descriptor, leftMiddleC);
    cvbImageDescriptorSetImpressionType(descriptor, printA.impression);
    cvbImageDescriptorSetDPI(descriptor, 500);
    if (!printA.standardTemplate.empty()) {
      CvbBlobHandle blob = cvbCreateBlob();
      EXPECT_TRUE(cvbBlobLoadFromMemory(blob, printA.standardTemplate.data(), int(printA.standardTemplate.size())));
      EXPECT_TRUE(cvbImageDescriptorSetStandardTemplate(descriptor, blob, 0)) << lastError(descriptor).second;
      cvbDestroyBlob(&blob);
    }
    CvbImageCollectionHandle collection = cvbCreateImageCollection();
    EXPECT_TRUE(cvbImageCollectionAddImage(collection, printA.person, &image, &descriptor))
        << lastError(collection).second;
    CvbIdRecordHandle made = cvbCreateIdRecord();
    madeA = cvbTemplateCreatorCreateTemplates(creator, collection, 3, made, printA.person, printA.person);
    textA = madeA ? "" : lastError(creator).second;
    cvbDestroyImageCollection(&collection);
    return made;
  }

  // A record the creator must take.
  CvbIdRecordHandle record(const Print& printA) {
    bool made = false;
    std::string text;
    CvbIdRecordHandle handle = record(printA, made, text);
    EXPECT_TRUE(made) << printA.name << ": " << text;
    return handle;
  }

  std::string folder() const { return client.path("gallery"); }

 private:
  platform::testsupport::TempDir client;
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
};

// One client for the process: the framework reads its configuration once.
ShippedFingerClient& shippedClient() {
  static ShippedFingerClient client;
  return client;
}

// The rqm block of the record's sample; empty when it has none.
std::string rqmBlock(CvbIdRecordHandle recordA, uint64_t personA, int typeA) {
  CvbBlobHandle blob = cvbCreateBlob();
  const bool found = cvbIdRecordGetRawTemplateBlock(recordA, fingerprintC, leftMiddleC, personA, rqmC, typeA, &blob);
  const std::string bytes = found ? bridgetest::blobBytes(blob) : std::string();
  cvbDestroyBlob(&blob);
  return bytes;
}

// The impression code and minutia count that fingerprint engine 7 reads
// from its template.
std::pair<int, int> engineImpressionAndCount(const std::string& templateA) {
  std::vector<std::uint8_t> bytes(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)), 0);
  std::copy_n(templateA.begin(), std::min(templateA.size(), bytes.size()), bytes.begin());
  int mask = 0, position = 0, impression = -1, width = 0, height = 0, resolution = 0, quality = 0, count = -1;
  char pattern = 0;
  EXPECT_EQ(RqMgetTemplateInfo(bytes.data(), 0, &mask, &position, &impression, &width, &height, &resolution,
                               &quality, &count, &pattern),
            0);
  EXPECT_TRUE(mask & RQM_INFO_IMPRESSION) << std::hex << mask;
  return {impression, count};
}

// The latent's ridges rate 8 of 100 with engine 7, below what the creator
// takes for a fingerprint, so it is taken only when it is marked as one of
// the latent impressions (4 to 7); then the mark reaches engine 7's
// template, whose latent impressions select the latent score curves when
// it is matched. Every other impression code is refused with the reason.
TEST(LatentRoad, OnlyAPrintMarkedAsALatentIsTakenAndTheMarkReachesTheEngineTemplate) {
  SKIP_WITHOUT_SAMPLE_DATA(latentFolderC);
  ShippedFingerClient& client = shippedClient();
  const fingercard::Grey latent = latentImage();
  for (int impression = 0; impression <= 8; ++impression) {
    SCOPED_TRACE("impression " + std::to_string(impression));
    const bool isLatent = impression >= 4 && impression <= 7;
    bool made = false;
    std::string text;
    CvbIdRecordHandle record = client.record({"latent", latent, impression, latentPersonC}, made, text);
    EXPECT_EQ(made, isLatent) << text;
    for (int type : {galleryTypeC, probeTypeC}) {
      const std::string block = rqmBlock(record, latentPersonC, type);
      if (!isLatent) {
        EXPECT_TRUE(block.empty()) << "a block of type " << type << " was stored";
        continue;
      }
      ASSERT_FALSE(block.empty()) << "type " << type;
      const auto [stored, count] = engineImpressionAndCount(block);
      EXPECT_EQ(stored, impression) << "type " << type;
      EXPECT_GT(count, 0);
      if (type == probeTypeC && impression == latentPhotoC) std::printf("latent template: %d minutiae\n", count);
    }
    if (!isLatent) {
      EXPECT_NE(text.find("No fingerprint was found in the image: the finger engine rates its ridges at quality"),
                std::string::npos)
          << text;
    }
    cvbDestroyIdRecord(&record);
  }
}

// Through the shipped rqm pipeline the latent, marked with its record's
// impression code, finds its exemplar 5th of 30 (measured: the exemplar
// 1.203, the highest other finger 2.787), and the verifier gives every
// pair the score identification gave it. The engine's template of the
// latent holds 8 minutiae (the exemplar's 118), too few for the mate to
// stand out; see the bozorth3 test for the same images.
TEST(LatentRoad, TheMarkedLatentFindsItsMateAmongTheFirstFiveAndTheVerifierAgrees) {
  REQUIRE_LATENT_CASE();
  ShippedFingerClient& client = shippedClient();
  const std::vector<Print> gallery = galleryPrints();
  if (HasFailure()) return;
  std::vector<CvbIdRecordHandle> records;
  for (const Print& print : gallery) records.push_back(client.record(print));
  CvbIdRecordHandle latent = client.record({"latent", latentImage(), latentPhotoC, latentPersonC});
  if (HasFailure()) return;
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  ASSERT_TRUE(cvbTemplateMatcherInit(matcher, "fingerprint", client.folder().c_str(), 0)) << lastError(matcher).second;
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(matcher, "rqm")) << lastError(matcher).second;
  for (CvbIdRecordHandle record : records)
    ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr)) << lastError(matcher).second;
  CvbResultListHandle results = cvbCreateResultList();
  ASSERT_TRUE(cvbTemplateMatcherIdentify(matcher, latent, nullptr, results, 0)) << lastError(matcher).second;
  const std::vector<Candidate> found = candidatesOf(results);
  cvbDestroyResultList(&results);
  const auto mate = std::find_if(found.begin(), found.end(),
                                 [](const Candidate& candidateA) { return candidateA.person == exemplarPersonC; });
  ASSERT_NE(mate, found.end()) << "the exemplar is not among the " << found.size() << " candidates";
  const std::size_t rank = std::size_t(mate - found.begin()) + 1;
  std::printf("the exemplar ranks %zu of %zu candidates with %.3f; the first candidate scores %.3f\n", rank,
              found.size(), double(mate->score), double(found.front().score));
  EXPECT_LE(rank, 5u);

  CvbVerifierHandle verifier = cvbCreateVerifier();
  ASSERT_TRUE(cvbVerifierInit(verifier, "rqm")) << lastError(verifier).second;
  float highestOther = -1e9f;
  for (std::size_t i = 0; i < records.size(); ++i) {
    CvbResultListHandle verified = cvbCreateResultList();
    ASSERT_TRUE(cvbVerifierVerify(verifier, latent, records[i], verified)) << lastError(verifier).second;
    const std::vector<Candidate> one = candidatesOf(verified);
    cvbDestroyResultList(&verified);
    ASSERT_EQ(one.size(), 1u) << gallery[i].name;
    const auto listed = std::find_if(found.begin(), found.end(), [&](const Candidate& candidateA) {
      return candidateA.person == gallery[i].person;
    });
    if (listed != found.end()) {
      EXPECT_NEAR(one.front().score, listed->score, 1e-4f * std::max(1.0f, std::abs(listed->score))) << gallery[i].name;
    }
    if (gallery[i].person != exemplarPersonC) highestOther = std::max(highestOther, one.front().score);
  }
  std::printf("verifier: the exemplar %.3f, the highest other finger %.3f\n", double(mate->score), double(highestOther));
  ASSERT_TRUE(cvbDestroyVerifier(&verifier));
  ASSERT_TRUE(cvbDestroyTemplateMatcher(&matcher));
  cvbDestroyIdRecord(&latent);
  for (CvbIdRecordHandle& record : records) cvbDestroyIdRecord(&record);
}

// One minutia of an examiner's markup: pixels of the latent's 800 x 768
// image, the angle in 2-degree units counterclockwise from the x axis (y
// runs down), the type code and quality as marked.
struct MarkedMinutia {
  double x, y;
  int angle, type, quality;
};

// The examiner's minutiae of the latent's first Type-9 record (field 9.137:
// index, x, y, angle, type, quality; 197 pixels per centimetre, fields
// 9.128 to 9.132).
std::vector<MarkedMinutia> examinerMinutiae() {
  std::ifstream in(printsC / "nist_an2k_samples/type-9-13-9-14-m1.an2", std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), {}};
  const std::size_t at = file.find("9.137:");
  if (at == std::string::npos) return {};
  const std::size_t end = file.find_first_of("\x1d\x1c", at);
  std::stringstream fields(file.substr(at + 6, end - at - 6));
  std::vector<MarkedMinutia> minutiae;
  for (std::string entry; std::getline(fields, entry, '\x1e');) {
    int index = 0, x = 0, y = 0, theta = 0, type = 0, quality = 0;
    if (std::sscanf(entry.c_str(), "%d\x1f%d\x1f%d\x1f%d\x1f%d\x1f%d", &index, &x, &y, &theta, &type, &quality) != 6)
      return {};
    minutiae.push_back({double(x), double(y), theta, type, quality});
  }
  return minutiae;
}

// A copy of the markup turned counterclockwise by `degreesA` about the
// minutiae's centre and moved by `dxA`, `dyA` pixels, keeping the minutiae
// whose index (in the examiner's order) `keepA` accepts.
std::vector<MarkedMinutia> markupCopy(const std::vector<MarkedMinutia>& minutiaeA, double degreesA, double dxA,
                                      double dyA, const std::function<bool(std::size_t)>& keepA) {
  double cx = 0, cy = 0;
  for (const MarkedMinutia& m : minutiaeA) cx += m.x / double(minutiaeA.size()), cy += m.y / double(minutiaeA.size());
  const double turn = degreesA * std::acos(-1.0) / 180.0, c = std::cos(turn), s = std::sin(turn);
  std::vector<MarkedMinutia> copy;
  for (std::size_t i = 0; i < minutiaeA.size(); ++i) {
    if (!keepA(i)) continue;
    const MarkedMinutia& m = minutiaeA[i];
    const double x = m.x - cx, y = m.y - cy;
    const int angle = (m.angle + int(std::lround(degreesA / 2.0)) + 180) % 180;
    copy.push_back({cx + x * c + y * s + dxA, cy - x * s + y * c + dyA, angle, m.type, m.quality});
  }
  return copy;
}

// The markup as an ANSI INCITS 378-2004 finger minutiae record of one view
// of the left middle finger: the 26-byte record header, the 4-byte view
// header, 6 bytes per minutia (type in the top 2 bits of x, then y, angle,
// quality) and no extended data.
std::string ansiRecord(const std::vector<MarkedMinutia>& minutiaeA) {
  const auto put16 = [](std::string& outA, unsigned valueA) {
    outA += char((valueA >> 8) & 0xFF);
    outA += char(valueA & 0xFF);
  };
  std::string record("FMR\0 20\0", 8);
  put16(record, unsigned(32 + 6 * minutiaeA.size()));
  record += std::string(4, '\0');  // product identifier
  put16(record, 0);                // capture equipment
  for (unsigned value : {800u, 768u, 197u, 197u}) put16(record, value);
  record += std::string{char(1), char(0)};  // one view, reserved
  record += std::string{char(8), char(2), char(100), char(minutiaeA.size())};  // left middle, non-live plain
  for (const MarkedMinutia& m : minutiaeA) {
    put16(record, unsigned(m.type & 3) << 14 | unsigned(std::lround(m.x)));
    put16(record, unsigned(std::lround(m.y)));
    record += std::string{char(m.angle), char(m.quality)};
  }
  put16(record, 0);
  return record;
}

// The latent with its examiner's minutiae given as the sample's standard
// template (type 0, ANSI INCITS 378) beside its image, marked with its
// record's latent impression code.
Print markedLatent(const std::vector<MarkedMinutia>& minutiaeA) {
  return {"marked latent", latentImage(), latentPhotoC, latentPersonC, ansiRecord(minutiaeA)};
}

// The exemplar's rank among the candidates (0 when it is not listed) and
// the highest score of another finger.
std::pair<std::size_t, float> mateRank(const std::vector<Candidate>& foundA) {
  std::size_t rank = 0;
  float highestOther = 0;
  for (std::size_t i = 0; i < foundA.size(); ++i) {
    if (foundA[i].person == exemplarPersonC) rank = i + 1;
    else highestOther = std::max(highestOther, foundA[i].score);
  }
  return {rank, highestOther};
}

// Given the way an examiner's work reaches the creator, as the sample's
// standard template, the latent finds its exemplar first of 30 through the
// shipped rqf, rqf360 and rqfi pipelines (measured on the markup as it is:
// 8.24 against 1.87, 24.24 against 3.76, 9.16 against 1.30). The rqm
// pipeline refuses such a probe: it holds no rqm block. The copies move the
// markup, turn it by up to 30 degrees, or keep part of its minutiae. rqf
// searches no rotation and is asserted on unturned copies only. With 24 of
// the 48 minutiae only rqfi holds on every half tried (rqf360 ranks the
// exemplar not at all, 1st, 4th and 1st).
TEST(LatentRoad, TheExaminersMinutiaeAsAStandardTemplateFindTheMateFirst) {
  REQUIRE_LATENT_CASE();
  SKIP_WITHOUT_SAMPLE_DATA(printsC / "nist_an2k_samples/type-9-13-9-14-m1.an2");
  ShippedFingerClient& client = shippedClient();
  const std::vector<MarkedMinutia> marked = examinerMinutiae();
  ASSERT_EQ(marked.size(), 48u);
  const std::vector<Print> gallery = galleryPrints();
  if (HasFailure()) return;
  std::vector<CvbIdRecordHandle> records;
  for (const Print& print : gallery) records.push_back(client.record(print));
  if (HasFailure()) return;

  const std::vector<std::string> pipelines{"rqf", "rqf360", "rqfi"};
  std::vector<platform::testsupport::TempDir> folders(pipelines.size());
  std::vector<CvbTemplateMatcherHandle> matchers;
  for (std::size_t p = 0; p < pipelines.size(); ++p) {
    matchers.push_back(cvbCreateTemplateMatcher());
    ASSERT_TRUE(cvbTemplateMatcherInit(matchers[p], "fingerprint", folders[p].path().c_str(), 0))
        << lastError(matchers[p]).second;
    ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(matchers[p], pipelines[p].c_str())) << lastError(matchers[p]).second;
    for (CvbIdRecordHandle record : records)
      ASSERT_TRUE(cvbTemplateMatcherAdd(matchers[p], record, nullptr)) << lastError(matchers[p]).second;
  }

  const auto all = [](std::size_t) { return true; };
  const auto dropEvery = [](std::size_t nA) { return [nA](std::size_t iA) { return iA % nA != nA - 1; }; };
  struct Copy {
    const char* name;
    double degrees, dx, dy;
    std::function<bool(std::size_t)> keep;
    std::vector<std::string> asserted;  // the pipelines that must rank the exemplar first
  };
  const std::vector<std::string> every = pipelines, turning{"rqf360", "rqfi"}, engine{"rqfi"};
  const Copy copies[] = {
      {"as marked", 0, 0, 0, all, every},
      {"moved 60, -40 px", 0, 60, -40, all, every},
      {"turned +15", 15, 0, 0, all, turning},
      {"turned -15", -15, 0, 0, all, turning},
      {"turned +30", 30, 0, 0, all, turning},
      {"turned -30", -30, 0, 0, all, turning},
      {"40 of 48", 0, 0, 0, dropEvery(6), every},
      {"36 of 48", 0, 0, 0, dropEvery(4), every},
      {"32 of 48", 0, 0, 0, dropEvery(3), every},
      {"24 of 48, even", 0, 0, 0, [](std::size_t i) { return i % 2 == 0; }, engine},
      {"24 of 48, odd", 0, 0, 0, [](std::size_t i) { return i % 2 == 1; }, engine},
      {"24 of 48, first", 0, 0, 0, [](std::size_t i) { return i < 24; }, engine},
      {"24 of 48, last", 0, 0, 0, [](std::size_t i) { return i >= 24; }, engine},
  };
  for (const Copy& copy : copies) {
    SCOPED_TRACE(copy.name);
    CvbIdRecordHandle latent =
        client.record(markedLatent(markupCopy(marked, copy.degrees, copy.dx, copy.dy, copy.keep)));
    for (std::size_t p = 0; p < pipelines.size(); ++p) {
      CvbResultListHandle results = cvbCreateResultList();
      ASSERT_TRUE(cvbTemplateMatcherIdentify(matchers[p], latent, nullptr, results, 0)) << lastError(matchers[p]).second;
      const std::vector<Candidate> found = candidatesOf(results);
      cvbDestroyResultList(&results);
      const auto [rank, highestOther] = mateRank(found);
      const float mate = rank > 0 ? found[rank - 1].score : 0.0f;
      std::printf("%-16s %-6s: the exemplar ranks %zu with %.3f, the highest other finger %.3f\n", copy.name,
                  pipelines[p].c_str(), rank, double(mate), double(highestOther));
      if (std::find(copy.asserted.begin(), copy.asserted.end(), pipelines[p]) != copy.asserted.end()) {
        EXPECT_EQ(rank, 1u) << pipelines[p];
      }
    }
    cvbDestroyIdRecord(&latent);
  }

  // The rqm pipeline compares rqm blocks, which a standard template does not give.
  CvbIdRecordHandle latent = client.record(markedLatent(marked));
  CvbTemplateMatcherHandle rqm = cvbCreateTemplateMatcher();
  platform::testsupport::TempDir rqmFolder;
  ASSERT_TRUE(cvbTemplateMatcherInit(rqm, "fingerprint", rqmFolder.path().c_str(), 0)) << lastError(rqm).second;
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(rqm, "rqm")) << lastError(rqm).second;
  ASSERT_TRUE(cvbTemplateMatcherAdd(rqm, records.front(), nullptr)) << lastError(rqm).second;
  CvbResultListHandle results = cvbCreateResultList();
  EXPECT_FALSE(cvbTemplateMatcherIdentify(rqm, latent, nullptr, results, 0));
  EXPECT_NE(lastError(rqm).second.find("the pipeline needs probe data of rqm blocks"), std::string::npos)
      << lastError(rqm).second;
  cvbDestroyResultList(&results);
  ASSERT_TRUE(cvbDestroyTemplateMatcher(&rqm));
  cvbDestroyIdRecord(&latent);
  for (CvbTemplateMatcherHandle& matcher : matchers) ASSERT_TRUE(cvbDestroyTemplateMatcher(&matcher));
  for (CvbIdRecordHandle& record : records) cvbDestroyIdRecord(&record);
}

// NBIS's minutiae of the print (mindtct on it as WSQ at 2.25 bits per
// pixel), written to `folderA`; the .xyt path.
fs::path nbisMinutiae(const std::optional<fs::path>& binA, const fingercard::Grey& printA, const fs::path& folderA,
                      const std::string& nameA) {
  wsq::EncodeParams params;
  params.bitRate = 2.25;
  params.ppi = 500;
  platform::nbis::ProgramCall call{"mindtct", {"print.wsq", (folderA / nameA).string()}, {}};
  call.inputFiles["print.wsq"] = wsq::encode(printA.pixels, int(printA.width), int(printA.height), params);
  const platform::nbis::ProgramRun run = platform::nbis::RunProgram(binA, call);
  EXPECT_EQ(run.exitStatus, 0) << nameA << ": " << run.errors;
  return folderA / (nameA + ".xyt");
}

// bozorth3's scores of the probe against each gallery file, in order.
std::vector<int> bozorth3Scores(const std::optional<fs::path>& binA, const fs::path& probeA,
                                const std::vector<fs::path>& galleryA) {
  platform::nbis::ProgramCall call{"bozorth3", {"-p", probeA.string()}, {}};
  for (const fs::path& file : galleryA) call.arguments.push_back(file.string());
  const platform::nbis::ProgramRun run = platform::nbis::RunProgram(binA, call);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  std::istringstream lines(run.output);
  std::vector<int> scores;
  for (int score = 0; lines >> score;) scores.push_back(score);
  return scores;
}

// The same images are not beyond matching: bozorth3 on mindtct's minutiae
// puts the exemplar first among the 30 (measured: 22, the highest other
// finger 16), where engine 7 ranks it 5th.
TEST(LatentRoad, Bozorth3PutsTheExemplarFirstOnTheSameImages) {
  REQUIRE_LATENT_CASE();
  const std::optional<fs::path> bin = platform::nbis::ProgramFolder();
  for (const char* program : {"mindtct", "bozorth3"})
    if (const std::string problem = platform::nbis::ProgramProblem(bin, program); !problem.empty()) GTEST_SKIP() << problem;
  const std::vector<Print> gallery = galleryPrints();
  if (HasFailure()) return;
  platform::testsupport::TempDir folder;
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < gallery.size(); ++i)
    files.push_back(nbisMinutiae(bin, gallery[i].image, folder.path(), "gallery" + std::to_string(i)));
  const std::vector<int> scores = bozorth3Scores(bin, nbisMinutiae(bin, latentImage(), folder.path(), "latent"), files);
  ASSERT_EQ(scores.size(), gallery.size());
  const int highestOther = *std::max_element(scores.begin() + 1, scores.end());
  std::printf("bozorth3: the exemplar %d, the highest other finger %d\n", scores.front(), highestOther);
  EXPECT_GT(scores.front(), highestOther);
}

}  // namespace
