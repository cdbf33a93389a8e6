/* A plain C99 caller of the flat C interface: blobs, checksums, errors,
 * enumeration texts, every image format in and out, raw loads, pixel blobs,
 * landmarks, a collection with descriptors, an iris record, an iris
 * gallery on disk (identification, recovery, deletion) with a verification,
 * an empty result list, aligned face images, standard portraits and the face
 * preprocessing of real photos (when the sample data are there) and the
 * registry report. Exits non-zero after any
 * unexpected result. Argument: a writable folder. */
#define _POSIX_C_SOURCE 200112L

#include "CorvanaBridge.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* Number of failed checks so far. It is raised by expect, and directly by openGallery and
   irisGallery where they print the library's own error text. main turns any value above 0 into
   exit code 1. */
static int failures = 0;

/* Reports a failed check and carries on, so one run shows all the failures it reaches. The library
   calls under test are made inside the condition argument, so removing an expect also removes the
   step that later lines build on. */
static void expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

static void blobs(const char* folder) {
  char path[1024];
  CvbBlobHandle blob = cvbCreateBlob();
  CvbBlobHandle again = cvbCreateBlob();
  uint32_t checksum[2] = {0, 0};
  const unsigned char* data = NULL;
  /* Outputs start with values that no successful call here should leave behind, so a call that
     reports success without writing its result still fails the check. */
  int size = -1;
  int code = -1;
  const char* text = NULL;

  expect(blob != NULL, "blob created");
  expect(cvbBlobCalculateChecksum(blob, checksum), "checksum of an empty blob");
  expect(checksum[0] == 0xD98C1DD4u && checksum[1] == 0x04B2008Fu, "checksum of nothing");
  /* The seven bytes are "abc", a zero byte and "def". The length is given explicitly because the
     zero in the middle would end a C string after three bytes. */
  expect(cvbBlobLoadFromMemory(blob, "abc\0def", 7), "load from memory");
  expect(cvbBlobGetDataPointer(blob, &data, &size) && size == 7 && memcmp(data, "abc\0def", 7) == 0, "bytes");
  expect(strcmp(cvbBlobGetCStr(blob), "abc") == 0, "C text ends at the zero byte");

  sprintf(path, "%s/blob.bin", folder);
  expect(cvbBlobWriteToFile(blob, path), "write to file");
  expect(cvbBlobLoadFromFile(again, path), "load from file");
  expect(cvbBlobGetDataPointer(again, &data, &size) && size == 7, "file round trip");

  /* Nothing in this program creates the folder "missing", so opening the file fails whatever an
     earlier run left behind. */
  sprintf(path, "%s/missing/blob.bin", folder);
  expect(!cvbBlobLoadFromFile(again, path), "missing file refused");
  /* The error is asked of the handle whose call failed, and before any other call on that handle. */
  cvbGetLastError(again, &code, &text);
  expect(code == 400 && strstr(text, "Cannot read from file") != NULL, "missing file error");

  /* Destroy functions take the address of the variable and set it to NULL. Cleanup code and
     openGallery below rely on this. */
  expect(cvbDestroyBlob(&blob) && blob == NULL, "destroy clears the variable");
  expect(cvbDestroyBlob(&again), "destroy");
}

/* Checks the error state of one handle, the library-wide error state, and the conversions between
   enumeration values and texts. It has to run after writeConfiguration, whose last call sets the
   library-wide outcome read here. */
static void errorsAndTexts(void) {
  int code = 0;
  int severity = 0;
  const char* message = NULL;
  const char* text = NULL;
  const char* name = NULL;
  int value = 0;
  CvbBlobHandle blob = cvbCreateBlob();

  expect(!cvbBlobLoadFromMemory(blob, NULL, 1), "null bytes refused");
  cvbGetLastErrorVerbose(blob, &code, &message, &text, &severity);
  expect(code == 2 && strcmp(message, "Invalid Handle") == 0 && severity == 3, "verbose error state");
  /* The variables still hold code 2 and severity 3 from the query before, so the check also proves
     that a clean state is written out rather than left untouched. */
  cvbGetLastErrorVerbose(NULL, &code, &message, &text, &severity);
  /* The thread's last library-wide call, the configuration path, succeeded. */
  expect(code == 0 && strcmp(message, "No Error") == 0 && severity == 0, "null handle reads the library outcome");
  cvbDestroyBlob(&blob);

  expect(CvbAlgorithm2Text(152, &name) && strcmp(name, "cvbAlgorithmFingerRqm") == 0, "algorithm text");
  expect(Text2CvbInstance("cvbInstanceIrisLeft", &value) && value == 200, "instance value");
  expect(strcmp(_CvbQualityCheckType2Text(9), "cvbQualityCheckTypePoseRoll") == 0, "check type text");
}

/* Creates the file or replaces the one from an earlier run. Binary mode keeps the line ends
   exactly as they stand in the text. */
static void writeText(const char* folder, const char* name, const char* text) {
  char path[1024];
  FILE* file = NULL;
  sprintf(path, "%s/%s", folder, name);
  file = fopen(path, "wb");
  fputs(text, file);
  fclose(file);
}

/* Builds the whole set-up the library reads: config/6_0/Corvana.dat under the folder, then the
   four files which that file names, and last the call that points the library to the folder. The
   path is set last so that everything it leads to is complete by then. */
static void writeConfiguration(const char* folder) {
  char path[1024];
  FILE* file = NULL;
  sprintf(path, "%s/config", folder);
  /* The result is not looked at: when the folder exists from an earlier run mkdir fails, but fopen
     below still finds it. */
  mkdir(path, 0700);
  sprintf(path, "%s/config/6_0", folder);
  mkdir(path, 0700);
  sprintf(path, "%s/config/6_0/Corvana.dat", folder);
  file = fopen(path, "wb");
  fprintf(file, "#ini\n[LOGGING]\nlogPath=%s\ndebugLevel=0\nwriteInitialError=false\n"
                "[IMAGEIO]\nuseUicForImageEncoding=false\n", folder);
  /* The four folder arguments fill the paths of multipass.xml, storage.xml, identity.txt and
     quality.ini in that order, and the names must stay equal to those passed to writeText below.
     StringIdentifierData=16 is the SID size that candidatesOf and irisGallery expect back. */
  fprintf(file, "[MAX_TEMPLATE_SIZE]\nQueryLanguage=60\nStringIdentifierData=16\n"
                "[TEMPLATE_MATCHING_MULTIPASS]\nmaxNumberOfParallelProbes=2\nfaceScoreMappingMode=noMapping\n"
                "faceScoreSize=3\nfingerprintScoreSize=3\nirisScoreSize=3\nXmlFile=%s/multipass.xml\n"
                "TemplateStorageXml=%s/storage.xml\nuseThreadAffinity=false\nmaxAlgorithmMatchCount=10\n"
                "maxMemoryChunkSize=1048576\nforce4FingersToWatchlist=false\nloadingCacheSize=1\n"
                "[IRIS]\nscoreMappingFile=%s/identity.txt\nsearchboxWidth=24\n"
                "searchboxHeight=16\nirisBestShotAnalysisSimCheckThreshold=0.3\nQualityIniFile=%s/quality.ini\n"
                "[FID_DATA_CACHING]\ncacheBufferSize=65536\nenableCachingForSelectedCases=false\n"
                "[FID_DATA_LOGGING]\nenableAnalysis=false\nminIndex=0\nmaxIndex=-1\nintensityLevel=0\n"
                "[MATCHING_DECORATOR_DEFINITION]\nRqfMaxMinutiaCountForGallery=0\n",
          folder, folder, folder, folder);
  /* The station's face scripts; they name their node layout through STATION_SCRIPTS. */
  fprintf(file, "[FACE_FINDING_FRONTAL]\nminImageSize=32\nXmlFile=%s/eyeLocator.xml\nXmlFile_fast=%s/eyeLocator.xml\n"
                "FaceDetector=tevlib\nuseObjectGrabber=false\nuseDetectionConfidence=false\n"
                "tryOgDetectionConfidenceThreshold=4\nminDetectionConfidenceThreshold=1\n"
                "[TEMPLATE_GENERATION]\nXmlFile=%s/faceTemplate.xml\nXmlFile_fast=%s/faceTemplate_fast.xml\n"
                "XmlFile_3dIlm=%s/faceTemplate_3dIlm.xml\nlfaUsesIlmEyepos=false\ndefaultFaceAlgorithms=sta\n"
                "LfaIlmStoredBasisFile=\n"
                "[ISO_IMAGE_GENERATION]\nXmlFile=%s/portrait.xml\n",
          STATION_SCRIPTS_DIR, STATION_SCRIPTS_DIR, STATION_SCRIPTS_DIR, STATION_SCRIPTS_DIR, STATION_SCRIPTS_DIR,
          STATION_SCRIPTS_DIR);
  /* The last argument 1 replaces a value inherited from the caller's environment, so the run does
     not depend on the shell it starts from. */
  setenv("STATION_SCRIPTS", STATION_SCRIPTS_DIR, 1);
  /* Closing flushes the buffered text; the library could otherwise meet a file that is cut short. */
  fclose(file);
  writeText(folder, "identity.txt", "0 0 1\n100 100 1\n");
  writeText(folder, "quality.ini", "[Thresholds]\n");
  /* The id "iris" is the name that openGallery and cvbVerifierInit pass to select this pipeline.
     Both result length limits are 5, which must agree with MAX_CANDIDATES. */
  writeText(folder, "multipass.xml",
            "<config><multipass id=\"iris\"><common processing=\"sequential\"/>"
            "<stage modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\" filterScore=\"true\" "
            "globalWeight=\"1\" resultLengthMax=\"5\" resultLengthMin=\"5\" nThreads=\"2\" "
            "resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" useNormalization=\"false\" "
            "isRequired=\"true\"/></multipass></config>");
  /* The id "irisGallery" is the name openGallery passes to cvbTemplateMatcherInit. Room for 2000
     templates is reserved, twice the GALLERY_SIZE enrolled. */
  writeText(folder, "storage.xml",
            "<storages><storage id=\"irisGallery\" reserveNumberOfTemplates=\"2000\" "
            "reserveNumberOfReloadedTemplates=\"2000\" folder=\"g\">"
            "<memory modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/>"
            "<harddisk id=\"irisStore\" sizes=\"1024, 1600\">"
            "<disk modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/>"
            "</harddisk></storage></storages>");
  expect(cvbSetGlobalConfigurationPath(folder), "configuration path");
}

/* Relatives of one random iris code (256 code bytes, then a mask with every
 * bit valid): code i differs from it in about 150 + i % 100 compared bits.
 * A small linear congruential generator draws the bits. */
static uint32_t nextRandom(uint32_t* state) {
  *state = *state * 1103515245u + 12345u;
  /* The multiplication wraps modulo 2 to the power 32, and the low bits of such a generator repeat
     after very few steps. Dropping the lowest eight gives better mixed values of 24 bits. */
  return *state >> 8;
}

/* Fills count codes of 512 bytes each. The seed is fixed, so every run enrols the same gallery and
   a failure can be repeated. The state runs on from code to code, so codes 17 and 417 both get 167
   flips but at different places. The base itself is not stored. */
static void irisCodes(unsigned char (*codes)[512], int count) {
  unsigned char base[512];
  uint32_t state = 7;
  int i, flip;
  for (i = 0; i < 256; ++i) base[i] = (unsigned char)nextRandom(&state);
  for (i = 256; i < 512; ++i) base[i] = 0xFF;
  for (i = 0; i < count; ++i) {
    memcpy(codes[i], base, sizeof base);
    for (flip = 0; flip < 150 + i % 100; ++flip) {
      /* The bit number lies in 0 to 1535, which is bytes 0 to 191, so the mask from byte 256 on
         stays all ones. Bit 1535, for example, is bit 7 of byte 191. */
      const uint32_t bit = nextRandom(&state) % (24 * 64);
      /* Exclusive or toggles the bit, so a bit drawn twice returns to its base value. That is why
         the real number of differing bits can be a little below the number of flips. */
      codes[i][bit / 8] ^= (unsigned char)(1u << (bit % 8));
    }
  }
}

/* Builds a record whose ids all follow from the person number: person 417 gets transaction id
   5417, SID "p417" and sample id 418. candidatesOf, csvOf and the lookups in irisGallery calculate
   with the same rule, so a change here must be made there too. The caller destroys the returned
   record. */
static CvbIdRecordHandle irisRecordOf(uint64_t person, const unsigned char* code) {
  CvbIdRecordHandle record = cvbCreateIdRecord();
  CvbBlobHandle blob = cvbCreateBlob();
  char sid[16];
  sprintf(sid, "p%u", (unsigned)person);
  expect(cvbIdRecordSetPersonId(record, person), "record person id");
  expect(cvbIdRecordSetTransactionId(record, 5000 + person), "record transaction id");
  expect(cvbIdRecordSetSID(record, sid, (int)strlen(sid)), "record SID");
  expect(cvbBlobLoadFromMemory(blob, code, 512), "record code bytes");
  /* 200 as the third argument is the value that errorsAndTexts checks for cvbInstanceIrisLeft,
     matching the irisLeft entries in the two XML files. Adding 1 to the person keeps the sample id
     of person 0 from being 0. */
  expect(cvbIdRecordAddRawTemplateBlock(record, 3, 200, person + 1, 200, 1, blob), "record block");
  /* With both parts present, the same kind of record can be enrolled in the gallery, used as the
     probe and given to the verifier. */
  expect(cvbIdRecordConvertToGalleryAndProbe(record), "gallery and probe parts");
  cvbDestroyBlob(&blob);
  return record;
}

/* Several expected results hang on this number: persons 40, 417 and 901 must lie below it, and the
   count of persons ending in 7, which is 100 for 1000 persons, is written into the deletion
   checks. */
#define GALLERY_SIZE 1000
/* Must equal the result length in multipass.xml. It also sizes the arrays that candidatesOf fills. */
#define MAX_CANDIDATES 5

/* The candidates of one identification: persons and scores in list order;
 * each candidate's transaction id and SID must belong to its person. */
static int candidatesOf(CvbResultListHandle list, uint64_t* persons, float* scores) {
  int count = 0, i = 0;
  expect(cvbResultListNumberResults(list, &count) && count <= MAX_CANDIDATES, "candidate count");
  /* The second limit keeps the writes inside the callers' arrays even if the library returns more
     candidates than the check above allows. */
  for (i = 0; i < count && i < MAX_CANDIDATES; ++i) {
    uint64_t transaction = 0;
    char sid[32], expected[32];
    int sidSize = 0;
    expect(cvbResultListGetIds(list, (unsigned)i, &persons[i], &transaction), "candidate ids");
    expect(transaction == 5000 + persons[i], "candidate transaction id");
    expect(cvbResultListGetScore(list, (unsigned)i, 0, &scores[i]), "candidate score");
    /* For i = 0 the left side is true and scores[-1] is not read. Equal neighbours are accepted,
       so the order may fall or stay level but not rise. */
    expect(i == 0 || scores[i] <= scores[i - 1], "scores fall");
    /* The size reported is the configured 16 bytes, not the length of the text: "p417" has only
       four characters. */
    expect(cvbResultListGetSIDSize(list, (unsigned)i, &sidSize) && sidSize == 16, "candidate SID size");
    /* The buffer is larger than the 16 bytes fetched and zeroed beforehand, so strcmp finds an end
       to the text in any case. */
    memset(sid, 0, sizeof sid);
    expect(cvbResultListGetSID(list, (unsigned)i, sid, &sidSize), "candidate SID");
    sprintf(expected, "p%u", (unsigned)persons[i]);
    expect(strcmp(sid, expected) == 0, "candidate SID names its person");
  }
  return count;
}

/* Runs one identification and copies its candidates out of the list. A NULL descriptor means a
   plain search of the whole gallery. The same list handle is passed again for later searches, so
   each search has to replace the earlier candidates: after five from a plain search, the include
   list must give exactly three. */
static int identifyWith(CvbTemplateMatcherHandle matcher, CvbIdRecordHandle probe,
                        CvbProbeDescriptorHandle descriptor, CvbResultListHandle list, uint64_t* persons,
                        float* scores) {
  int count = 0;
  expect(cvbTemplateMatcherIdentify(matcher, probe, descriptor, list, 0), "identification");
  count = candidatesOf(list, persons, scores);
  return count;
}

/* The CSV of a filled list: the header, then one line per candidate that
 * starts with its ids and ends with the two iris columns. */
static void csvOf(CvbResultListHandle list, int count, uint64_t mate) {
  CvbBlobHandle text = cvbCreateBlob();
  const char* csv = NULL;
  const char* line = NULL;
  char start[64];
  int lines = 0;
  expect(cvbResultListToCsvString(list, text), "CSV");
  csv = cvbBlobGetCStr(text);
  /* Each step moves one past the newline just found, since strchr would otherwise return the same
     one for ever. Five candidates must give six newlines, one of them for the header. */
  for (line = csv; (line = strchr(line, '\n')) != NULL; ++line) ++lines;
  expect(lines == count + 1, "CSV has a header and one line per candidate");
  /* The leading newline ties the match to the start of a line, so an id that merely ends in 417
     cannot match. After the two ids come the fused score 1 and the hgm column 0, in the column
     order that emptyResultList checks. */
  sprintf(start, "\n%u, %u, 1, 0, ", (unsigned)mate, (unsigned)(5000 + mate));
  expect(strstr(csv, start) != NULL, "CSV line of the mate");
  /* The last two columns share one algorithm name in the header. The gallery holds only left-iris
     blocks, so the first of them carries the score and the second stays 0. */
  expect(strstr(csv, ", 1, 0, \n") != NULL, "the mate's left-iris column");
  /* The CSV text was obtained from this blob, so the blob is released only after the last search
     in it. */
  cvbDestroyBlob(&text);
}

/* Compares the first count entries one by one, so an empty list contains nobody. */
static int contains(const uint64_t* persons, int count, uint64_t person) {
  int i;
  for (i = 0; i < count; ++i) {
    if (persons[i] == person) return 1;
  }
  return 0;
}

/* The candidate lists of one probe: plain, with an include list, with an
 * exclude list and with a query. */
struct Lists {
  /* Tells how many entries in the same row of persons and scores are filled; the rest of the row
     stays zero. */
  int counts[4];
  uint64_t persons[4][MAX_CANDIDATES];
  float scores[4][MAX_CANDIDATES];
};

/* Expects the full gallery and a probe made from the code of person 417. irisGallery calls it
   before and after the recovery and compares the two results, so it must search in the same way
   each time and change nothing in the gallery. */
static void identifyAll(CvbTemplateMatcherHandle matcher, CvbIdRecordHandle probe, struct Lists* lists) {
  static const uint32_t endingInSeven[5] = {3, 2, 1, 7, 0};
  static const uint64_t included[3] = {40, 417, 901};
  static const uint64_t excluded[1] = {417};
  CvbResultListHandle list = cvbCreateResultList();
  CvbProbeDescriptorHandle descriptor = cvbCreateProbeDescriptor();
  int i;

  memset(lists, 0, sizeof *lists);
  lists->counts[0] = identifyWith(matcher, probe, NULL, list, lists->persons[0], lists->scores[0]);
  /* The probe has exactly the bits of record 417, while the other records carry their own random
     flips, so 417 has to lead with a score close to 1. */
  expect(lists->counts[0] == MAX_CANDIDATES && lists->persons[0][0] == 417 && lists->scores[0][0] > 0.99f,
         "mate first");
  csvOf(list, lists->counts[0], 417);

  /* The second argument selects the kind of list: 0 here for the persons to search, 1 below for
     the persons to leave out. All three listed persons are enrolled, so three candidates come back
     although five would fit. */
  expect(cvbProbeDescriptorSetPersonList(descriptor, 0, included, 3), "include list");
  lists->counts[1] = identifyWith(matcher, probe, descriptor, list, lists->persons[1], lists->scores[1]);
  expect(lists->counts[1] == 3 && lists->persons[1][0] == 417, "only the listed persons, mate first");
  for (i = 0; i < lists->counts[1]; ++i) expect(contains(included, 3, lists->persons[1][i]), "a listed person");

  /* The same descriptor is used again, so this list has to replace the include list. If both held,
     only persons 40 and 901 could remain, and the check for five candidates would fail. */
  expect(cvbProbeDescriptorSetPersonList(descriptor, 1, excluded, 1), "exclude list");
  lists->counts[2] = identifyWith(matcher, probe, descriptor, list, lists->persons[2], lists->scores[2]);
  expect(lists->counts[2] == MAX_CANDIDATES && !contains(lists->persons[2], lists->counts[2], 417),
         "the excluded mate is missing");
  cvbDestroyProbeDescriptor(&descriptor);

  /* A new descriptor is needed because the old one still excludes person 417, whom the query must
     return first: 417 ends in 7 and so belongs to the selection. */
  descriptor = cvbCreateProbeDescriptor();
  expect(cvbProbeDescriptorSetQueryLanguage(descriptor, endingInSeven), "query");
  lists->counts[3] = identifyWith(matcher, probe, descriptor, list, lists->persons[3], lists->scores[3]);
  expect(lists->counts[3] == MAX_CANDIDATES && lists->persons[3][0] == 417, "query keeps the mate first");
  for (i = 0; i < lists->counts[3]; ++i) expect(lists->persons[3][i] % 10 == 7, "only persons the query selects");
  cvbDestroyProbeDescriptor(&descriptor);
  cvbDestroyResultList(&list);
}

/* Equal counts and scores position by position, and every candidate again
 * at a place of its own score: candidates of equal scores may change places. */
static int sameLists(const struct Lists* a, const struct Lists* b) {
  int list, i, k;
  for (list = 0; list < 4; ++list) {
    if (a->counts[list] != b->counts[list]) return 0;
    for (i = 0; i < a->counts[list]; ++i) {
      int placed = 0;
      /* Exact comparison of floats is intended: the same templates are compared in the same way,
         so a recovered gallery has to give identical values. */
      if (a->scores[list][i] != b->scores[list][i]) return 0;
      for (k = 0; k < b->counts[list]; ++k) {
        /* Looks for the person anywhere in the other list, but only with the same score. If
           persons 12 and 30 tie, the orders 12, 30 and 30, 12 count as equal; person 12 with
           another score does not. */
        placed |= b->persons[list][k] == a->persons[list][i] && b->scores[list][k] == a->scores[list][i];
      }
      if (!placed) return 0;
    }
  }
  return 1;
}

/* Opens the disk gallery at path and attaches the iris pipeline. With recover 0 the caller fills
   the gallery itself; with 1 it expects the stored records back. Returns NULL after a failure,
   already counted in failures, and otherwise a matcher that the caller must destroy. */
static CvbTemplateMatcherHandle openGallery(const char* path, int recover) {
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  int code = 0;
  const char* text = NULL;
  /* The pipeline is added only if the initialisation succeeded, because the second call is skipped
     once the first has failed. The error read below therefore belongs to the step that went wrong. */
  if (!cvbTemplateMatcherInit(matcher, "irisGallery", path, (uint8_t)recover) ||
      !cvbTemplateMatcherAddMatchingPipeline(matcher, "iris")) {
    /* The code and text are fetched and printed before the matcher is destroyed, since they belong
       to its handle. */
    cvbGetLastError(matcher, &code, &text);
    fprintf(stderr, "FAILED: matcher set-up (recover %d): %d %s\n", recover, code, text);
    ++failures;
    /* This sets matcher to NULL, which makes the return below the failure signal that irisGallery
       tests for. */
    cvbDestroyTemplateMatcher(&matcher);
  }
  return matcher;
}

/* A gallery of 1,000 iris records with attributes {person % 2, person % 10}
 * on disk: identification plain, with person lists and with a query, the
 * same lists after re-init with recover; lookups by query and SID;
 * deletion; a verification. */
static void irisGallery(const char* folder) {
  /* Half a million bytes are static to keep them off the stack. */
  static unsigned char codes[GALLERY_SIZE][512];
  /* Compared with endingInSeven, the second and fourth numbers differ: 1 and 1 go with the first
     attribute, person % 2, being 1, while 2 and 7 go with the second attribute, person % 10, being
     7. */
  static const uint32_t oddPersons[5] = {3, 1, 1, 1, 0};
  static const uint32_t endingInSeven[5] = {3, 2, 1, 7, 0};
  struct Lists before, after;
  char path[1024];
  char sid[16];
  int sidSize = (int)sizeof sid;
  uint32_t attributes[8];
  uint64_t transaction = 0, persons[MAX_CANDIDATES], deleted = 0;
  float scores[MAX_CANDIDATES];
  unsigned count = 0;
  int found = 0;
  uint64_t person;
  CvbTemplateMatcherHandle matcher = NULL;
  CvbVerifierHandle verifier = cvbCreateVerifier();
  CvbResultListHandle list = cvbCreateResultList();
  CvbIdRecordHandle record = NULL;
  CvbIdRecordHandle probe = NULL;

  sprintf(path, "%s/gallery", folder);
  irisCodes(codes, GALLERY_SIZE);
  probe = irisRecordOf(417, codes[417]);
  /* Eight attributes and the 16-byte SID fit the stored metadata record. */
  expect(cvbSetQueryLanguageSize(8), "query language size");
  if ((matcher = openGallery(path, 0)) == NULL) return;
  /* The expected 8 is the size set just before the matcher was opened, not the 60 written to
     Corvana.dat. The attributes array must have the same number of elements. */
  expect(cvbTemplateMatcherGetQueryLanguageSize(matcher, &count) && count == 8, "attributes per record");
  /* Only the first two attributes are set for each person; the other six stay zero for the whole
     gallery. */
  memset(attributes, 0, sizeof attributes);
  for (person = 0; person < GALLERY_SIZE; ++person) {
    record = irisRecordOf(person, codes[person]);
    attributes[0] = (uint32_t)(person % 2);
    attributes[1] = (uint32_t)(person % 10);
    if (!cvbTemplateMatcherAdd(matcher, record, attributes)) {
      int code = 0;
      const char* text = NULL;
      cvbGetLastError(matcher, &code, &text);
      fprintf(stderr, "FAILED: enrolment of person %u: %d %s\n", (unsigned)person, code, text);
      ++failures;
      /* Ends the loop after the first failed enrolment, so that one cause does not print up to a
         thousand messages. A break would skip the release of the record below. */
      person = GALLERY_SIZE;
    }
    cvbDestroyIdRecord(&record);
  }
  expect(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count) && count == GALLERY_SIZE, "gallery size");
  expect(cvbTemplateMatcherGetNumberOfPersons(matcher, &count) && count == GALLERY_SIZE, "persons");
  identifyAll(matcher, probe, &before);

  /* The matcher is closed before the same path is opened again, so that what the second matcher
     knows must come from the disk. */
  expect(cvbDestroyTemplateMatcher(&matcher) && matcher == NULL, "matcher destroyed");
  if ((matcher = openGallery(path, 1)) == NULL) return;
  /* Nothing has been enrolled since the matcher was reopened, so all 1000 records counted here
     were recovered. */
  expect(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count) && count == GALLERY_SIZE, "recovered gallery size");
  identifyAll(matcher, probe, &after);
  expect(sameLists(&before, &after), "recovery gives the same lists");

  /* Half the gallery fits the query and any of those records may be returned, so only the parity
     is checked. It works on the transaction id because 5000 is even: 5000 + person is odd exactly
     when the person is. */
  expect(cvbTemplateMatcherGetTransactionID(matcher, oddPersons, NULL, &transaction) && transaction % 2 == 1,
         "transaction by query");
  /* The length 3 counts the characters of "p17" without the closing zero, as irisRecordOf does
     when it stores the SID. */
  expect(cvbTemplateMatcherGetTransactionIDFromSID(matcher, "p17", 3, &transaction) && transaction == 5017,
         "transaction by SID");
  /* sidSize goes in as the room in the buffer and comes back as 16. strcmp can be used although 16
     bytes fill the buffer, because the stored text is shorter and padded with zeros. */
  expect(cvbTemplateMatcherGetSIDFromTransactionID(matcher, 5017, sid, &sidSize) && sidSize == 16 &&
             strcmp(sid, "p17") == 0,
         "SID by transaction");

  /* Deletion goes by transaction id, so 5417 removes person 417. */
  expect(cvbTemplateMatcherDeleteIdRecord(matcher, 5417), "deletion");
  found = identifyWith(matcher, probe, NULL, list, persons, scores);
  expect(found == MAX_CANDIDATES && !contains(persons, found, 417), "the deleted mate is gone");
  /* The persons 7, 17, up to 997 make 100, and 417 was deleted above, so 99 remain to be deleted.
     Swapping the two deletions would change this number. */
  expect(cvbTemplateMatcherDeleteIdRecordByQueryLanguage(matcher, endingInSeven, &deleted) && deleted == 99,
         "deletion by query");
  /* One record by id and 99 by query leave 900. */
  expect(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count) && count == GALLERY_SIZE - 100,
         "gallery size after the deletions");

  /* Verification compares the two records handed to it and uses the pipeline by name without a
     gallery. So person 417 can still be verified after being deleted there. */
  expect(cvbVerifierInit(verifier, "iris"), "verifier init");
  record = irisRecordOf(417, codes[417]);
  expect(cvbVerifierVerify(verifier, probe, record, list), "verification");
  expect(cvbResultListNumberResults(list, &found) && found == 1, "one verification result");
  expect(cvbResultListGetIds(list, 0, &persons[0], &transaction) && persons[0] == 417 && transaction == 5417,
         "verification result ids");
  expect(cvbResultListGetScore(list, 0, 0, &scores[0]) && scores[0] > 0.99f, "verified mate");

  /* Leaves the stored gallery empty at the end of the run. */
  expect(cvbTemplateMatcherDeleteAllIdRecords(matcher), "gallery cleared");
  cvbDestroyIdRecord(&record);
  cvbDestroyIdRecord(&probe);
  cvbDestroyResultList(&list);
  cvbDestroyVerifier(&verifier);
  expect(cvbDestroyTemplateMatcher(&matcher) && matcher == NULL, "matcher destroyed");
}

/* Sends one small picture through each image format, in memory and through a file, then checks raw
   access, conversion, resizing, rotation limits and landmarks. The later checks depend on the
   state of image left by the earlier ones. */
static void images(const char* folder) {
  static unsigned char rgb[32 * 24 * 3];
  static unsigned char grey[32 * 24];
  char path[1024];
  int format = 0;
  int width = 0;
  int sequence = -1;
  int size = 0;
  const unsigned char* data = NULL;
  CvbImageHandle image = cvbCreateImage();
  CvbImageHandle other = cvbCreateImage();
  CvbImageHandle derived = NULL;
  CvbBlobHandle blob = NULL;
  CvbBlobHandle pixels = cvbCreateBlob();
  CvbLandmarkListHandle eyes = cvbCreateLandmarkListHandle();
  float distance = 0.0f;
  int i;

  /* The cast keeps the value modulo 256, so the pattern starts over: i = 52 gives 260, stored as
     4. */
  for (i = 0; i < 32 * 24 * 3; ++i) rgb[i] = (unsigned char)(i * 5);
  for (i = 0; i < 32 * 24; ++i) grey[i] = (unsigned char)(i * 3);
  for (format = 0; format <= 6; ++format) {
    /* Formats 2 and 6 are fed the one-channel picture, the others the RGB picture. The channel
       argument must follow the buffer, since 32 x 24 pixels take 768 bytes in grey and 2304 in
       RGB. */
    const int isGrey = format == 2 || format == 6;
    expect(cvbImageLoadRaw(image, isGrey ? grey : rgb, 32, 24, isGrey ? 0 : 1, 0), "raw load");
    /* From the second round on, blob still holds the handle of the round before. The call must not
       leave that one behind, or the summary in registryReport would list it. */
    expect(cvbImageWriteBlob(image, format, NULL, &blob), "write blob");
    expect(cvbBlobGetDataPointer(blob, &data, &size) && size > 0, "encoded bytes");
    expect(cvbImageReadMem(other, data, size, 0, 0), "read from memory");
    sprintf(path, "%s/image%d", folder, format);
    expect(cvbImageWrite(image, format, NULL, path), "write file");
    expect(cvbImageRead(other, path), "read file");
    /* Only the width is compared, not the pixels, so the check also holds for formats that change
       pixel values. */
    expect(cvbImageGetWidth(other, &width) && width == 32, "decoded width");
  }
  expect(cvbBlobLoadFromMemory(pixels, rgb, (int)sizeof rgb), "pixel blob");
  expect(cvbImageLoadRawBlob(image, pixels, 32, 24, 1, 0), "raw load from a blob");
  expect(cvbImageGetRgbBlob(image, &blob), "RGB blob");
  expect(cvbBlobGetDataPointer(blob, &data, &size) && size == (int)sizeof rgb && memcmp(data, rgb, sizeof rgb) == 0,
         "RGB blob holds the loaded bytes");
  expect(cvbImageGetGrayscaleBlob(image, &blob) && cvbBlobGetDataPointer(blob, &data, &size) && size == 32 * 24,
         "grey blob");
  /* Channel sequence 0 is the value passed to the raw load for grey pictures. */
  expect(cvbImageConvertToGray(image) && cvbImageGetChannelSequence(image, &sequence) && sequence == 0, "to grey");
  /* The result goes to a separate handle and image itself stays 32 pixels wide, which the rotation
     check below needs. */
  expect(cvbImageResize(image, 64, 48, &derived) && cvbImageGetWidth(derived, &width) && width == 64, "resize");
  /* Columns run from 0 to 31, so 32 is the first value outside the picture. */
  expect(!cvbImageRotate(image, 32, 0, 5.0f, &derived), "rotation centre refused");

  expect(cvbLandmarkListAddFaceLandmark(eyes, 300, 200, 193), "right eye");
  expect(cvbLandmarkListAddFaceLandmark(eyes, 200, 210, 194), "left eye");
  /* The eyes lie 100 apart in x and 10 in y, so the distance is the root of 10100, about 100.499.
     The narrow range accepts float rounding but not a distance in x alone. */
  expect(cvbLandmarkListGetEyeDistance(eyes, &distance) && distance > 100.49f && distance < 100.5f, "eye distance");

  /* Every handle of this function is released, including those the library created through an
     output argument, because registryReport expects none to be left at the end. */
  cvbDestroyLandmarkListHandle(&eyes);
  cvbDestroyImage(&derived);
  cvbDestroyBlob(&pixels);
  cvbDestroyBlob(&blob);
  cvbDestroyImage(&other);
  cvbDestroyImage(&image);
}

/* Follows the ownership of handles: an image and its descriptor pass into the collection, and a
   descriptor read back is only a reference to the stored one. */
static void collection(void) {
  static const unsigned char pixels[4] = {1, 2, 3, 4};
  CvbImageCollectionHandle samples = cvbCreateImageCollection();
  CvbImageHandle image = cvbCreateImage();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  CvbImageDescriptorHandle copy = NULL;
  CvbLandmarkListHandle landmarks = cvbCreateLandmarkListHandle();
  int modality = 0, instance = 0, size = 0, status = 0;
  uint64_t low = 0, high = 0;

  expect(cvbImageLoadRaw(image, pixels, 2, 2, 0, 0), "small image");
  expect(cvbImageDescriptorSetModality(descriptor, 1) && cvbImageDescriptorSetInstance(descriptor, 11), "descriptor");
  expect(cvbLandmarkListAddFaceLandmark(landmarks, 5, 6, 193), "landmark");
  expect(cvbImageDescriptorSetManualLandmarkList(descriptor, &landmarks), "manual landmarks");
  /* The sample gets the 128-bit id with low part 5 and high part 1. The addresses are passed so
     that the collection can take over both handles and clear the variables. */
  expect(cvbImageCollectionAddImage128(samples, 5, 1, &image, &descriptor), "add image");
  expect(image == NULL && descriptor == NULL, "the collection took both handles");
  expect(cvbImageCollectionGetSize(samples, &size) && size == 1, "size");
  expect(cvbImageCollectionGetStatus(samples, &status) && status == 1, "status");
  expect(cvbImageCollectionGetSampleId128(samples, 0, &modality, &instance, &low, &high) && modality == 1 &&
             instance == 11 && low == 5 && high == 1,
         "sample id");
  /* The key is modality 1, instance 11 and the two id halves, which are the values set on the
     descriptor and passed when the image was added. */
  expect(cvbImageCollectionGetImageDescriptor128(samples, 1, 11, 5, 1, &copy), "descriptor by id");
  expect(!cvbImageDescriptorSetDPI(copy, 300), "a reference copy refuses changes");

  /* Although it only refers to the collection's descriptor, the copy is a handle of its own and
     has to be released. */
  cvbDestroyImageDescriptor(&copy);
  cvbDestroyLandmarkListHandle(&landmarks);
  cvbDestroyImageCollection(&samples);
}

/* An iris record: ids, SID, gallery and probe blocks, bytes and file round
 * trips, a refused checksum and a deletion. */
static void irisRecord(const char* folder) {
  char path[1024];
  unsigned char iris[1024];
  char sid[16];
  int sidSize = (int)sizeof sid;
  int count = -1;
  int type = 0;
  int code = -1;
  const char* text = NULL;
  const unsigned char* data = NULL;
  int size = 0;
  uint64_t personId = 0;
  /* The start values differ from the expected 11 and 0, and the two checksums below start unequal,
     so outputs that are never written cannot pass. */
  uint64_t low = 1, high = 1;
  uint32_t checksum = 0, checksumAgain = 1;
  CvbIdRecordHandle record = cvbCreateIdRecord();
  CvbIdRecordHandle again = cvbCreateIdRecord();
  CvbBlobHandle blob = cvbCreateBlob();
  CvbBlobHandle bytes = NULL;
  int i;

  for (i = 0; i < 1024; ++i) iris[i] = (unsigned char)(i * 13 + 5);
  /* All eight bytes are different, so a change of byte order while storing or loading would show. */
  expect(cvbIdRecordSetPersonId(record, 0x0102030405060708ULL), "person id");
  expect(cvbIdRecordSetSID(record, "enrol-1", 7), "SID");
  expect(cvbBlobLoadFromMemory(blob, iris, 512), "iris gallery bytes");
  expect(cvbIdRecordAddRawTemplateBlock(record, 3, 200, 11, 200, 1, blob), "iris gallery block");
  /* The blob is loaded again with the longer probe block. The gallery block of 512 bytes is
     already in the record by then. */
  expect(cvbBlobLoadFromMemory(blob, iris, 1024), "iris probe bytes");
  expect(cvbIdRecordAddRawTemplateBlock(record, 3, 201, 12, 200, 2, blob), "iris probe block");
  expect(cvbIdRecordConvertToGalleryAndProbe(record), "both parts for every iris block");
  /* The sample was added with 1, as a gallery block only; 3 shows that the conversion added the
     probe part. */
  expect(cvbIdRecordGetSampleTemplateCreationType(record, 3, 200, 11, &type) && type == 3, "gallery and probe");
  expect(cvbIdRecordGetSampleIdByIndex128(record, 3, 200, 0, &low, &high) && low == 11 && high == 0, "sample id");

  expect(cvbIdRecordSerializeOut(record, &bytes), "serialize out");
  expect(cvbBlobGetDataPointer(bytes, &data, &size) && size > 0, "record bytes");
  /* The last argument is a checksum to compare with. The value 1 does not fit these bytes and is
     refused, while 0 in the same place is accepted below. */
  expect(!cvbIdRecordSerializeIn(again, data, size, 1), "a wrong checksum is refused");
  cvbGetLastError(again, &code, &text);
  expect(code == 400 && strcmp(text, "Checksum check failed.") == 0, "checksum refusal");
  expect(cvbIdRecordSerializeIn(again, data, size, 0), "serialize in");
  expect(cvbIdRecordGetPersonId(again, &personId) && personId == 0x0102030405060708ULL, "person id back");
  /* sidSize goes in as 16 and comes back as 7, the stored length. memcmp over seven bytes is used
     because no closing zero was stored with the SID. */
  expect(cvbIdRecordGetSID(again, sid, &sidSize) && sidSize == 7 && memcmp(sid, "enrol-1", 7) == 0, "SID back");
  expect(cvbIdRecordGetChecksum(record, &checksum) && cvbIdRecordGetChecksum(again, &checksumAgain) &&
             checksum == checksumAgain,
         "same checksum");

  sprintf(path, "%s/record.bin", folder);
  expect(cvbIdRecordWriteToFile(record, path), "record to file");
  /* Loads into the record that was filled from memory before, so reading has to replace the old
     content; otherwise the sample count below would not be 1. */
  expect(cvbIdRecordReadFromFile(again, path), "record from file");
  expect(cvbIdRecordDeleteSample(again, 3, 200, 11), "delete the sample");
  /* The remaining sample is number 12 of instance 201, so 65535 has to count samples whatever
     their instance. */
  expect(cvbIdRecordGetNumberOfSamples(again, 3, 65535, &count) && count == 1, "one iris sample left");

  cvbDestroyBlob(&bytes);
  cvbDestroyBlob(&blob);
  cvbDestroyIdRecord(&again);
  cvbDestroyIdRecord(&record);
}

/* An empty result list: its texts and a refused index. */
static int near(int value, int target, int tolerance) {
  /* Both ends belong to the range: with target 64 and tolerance 2, the values 62 to 66 pass. */
  return value >= target - tolerance && value <= target + tolerance;
}

/* Makes a descriptor with modality 1 and, if marked is not 0, with eye positions set by hand.
   Those positions belong to one photo only, so marked may be set only for that one. The caller
   destroys the descriptor. */
static CvbImageDescriptorHandle faceDescriptor(int marked) {
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  CvbLandmarkListHandle eyes = NULL;
  cvbImageDescriptorSetModality(descriptor, 1);
  if (marked) {
    /* MEDS S001-01-t10_01.jpg: marked (169.5, 295.4) and (273.7, 294.9). */
    eyes = cvbCreateLandmarkListHandle();
    /* Landmarks take whole pixels, so the marked positions are rounded to (170, 295) and (274,
       295). The type numbers are the two eye types that images uses. */
    cvbLandmarkListAddFaceLandmark(eyes, 170, 295, 194);
    cvbLandmarkListAddFaceLandmark(eyes, 274, 295, 193);
    expect(cvbImageDescriptorSetManualLandmarkList(descriptor, &eyes), "marked eyes");
    cvbDestroyLandmarkListHandle(&eyes);
  }
  return descriptor;
}

/* The aligned face of the MEDS photo and the preprocessing on it. */
static void alignedFace(const char* medsPath) {
  CvbAlignedFaceImageGeneratorHandle generator = cvbCreateAlignedFaceImageGenerator();
  CvbImageHandle photo = cvbCreateImage();
  CvbImageHandle aligned = cvbCreateImage();
  CvbImageDescriptorHandle descriptor = faceDescriptor(1);
  CvbImageDescriptorHandle output = cvbCreateImageDescriptor();
  CvbLandmarkListHandle landmarks = NULL;
  CvbBlobHandle blob = NULL;
  const unsigned char* data = NULL;
  static unsigned char shortForm[256 * 256], modeForm[256 * 256], small[100 * 100], before[100 * 100];
  int width = 0, height = 0, status = 0, count = 0, x = 0, y = 0, type = 0, size = 0;

  expect(cvbAlignedFaceImageGeneratorInit(generator, 0), "aligned face generator init");
  expect(cvbImageRead(photo, medsPath), "MEDS photo");
  /* Results arrive in two places: the status is written to the input descriptor, while the fitted
     landmarks go to the output descriptor. */
  expect(cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(generator, photo, descriptor, aligned, output),
         "aligned face image");
  expect(cvbImageGetWidth(aligned, &width) && cvbImageGetHeight(aligned, &height) && width == 256 && height == 256,
         "aligned face of AFIG_dstImageWidth x AFIG_dstImageHeight");
  expect(cvbImageDescriptorGetStatus(descriptor, &status) && status == 4, "aligned face status 4");
  expect(cvbImageDescriptorGetIlmLandmarkList(output, &landmarks) &&
             cvbLandmarkListGetNumberOfLandmarks(landmarks, &count) && count == 169,
         "169 model landmarks");
  /* The eyes belong at a quarter and three quarters of the 256 pixel width, 64 and 192, on row
     102. Two pixels of tolerance allow for rounding and the fit. */
  expect(cvbLandmarkListGetPosition(landmarks, 0, &x, &y, &type) && near(x, 64, 2) && near(y, 102, 2),
         "first eye where the script puts it");
  expect(cvbLandmarkListGetPosition(landmarks, 1, &x, &y, &type) && near(x, 192, 2) && near(y, 102, 2),
         "second eye where the script puts it");

  /* The size is checked before copying because both arrays hold exactly 256 x 256 = 65536 bytes. */
  if (cvbImageGetGrayscaleBlob(aligned, &blob) && cvbBlobGetDataPointer(blob, &data, &size) &&
      size == 256 * 256) {
    memcpy(shortForm, data, sizeof shortForm);
    /* Both arrays start from the same pixels, as the functions below change them in place. Only
       then does equality afterwards show that the two forms do the same work. */
    memcpy(modeForm, data, sizeof modeForm);
    expect(cvbApplyBackgroundSupression(shortForm, 256, 256), "background suppression");
    expect(cvbApplyBackgroundSupressionMode(modeForm, 256, 256, 0, 17, 15), "background suppression by mode");
    expect(memcmp(shortForm, modeForm, sizeof shortForm) == 0, "short form is mode 0, 17, 15");
    expect(cvbApplyIlluminationCorrection(modeForm, 256, 256), "illumination correction");
  } else {
    /* A condition of 0 records the failure, so that missing pixels do not pass silently with the
       checks above left out. */
    expect(0, "aligned face pixels");
  }
  memset(small, 77, sizeof small);
  /* A copy taken before the calls shows whether a refused picture was altered. */
  memcpy(before, small, sizeof small);
  expect(!cvbApplyIlluminationCorrection(small, 100, 100) && !cvbApplyBackgroundSupression(small, 100, 100) &&
             memcmp(small, before, sizeof small) == 0,
         "a 100 x 100 image is refused and kept");
  expect(!cvbApplyBackgroundSupression(NULL, 256, 256), "null pixels refused");

  cvbDestroyBlob(&blob);
  cvbDestroyLandmarkListHandle(&landmarks);
  cvbDestroyImageDescriptor(&output);
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImage(&aligned);
  cvbDestroyImage(&photo);
  expect(cvbDestroyAlignedFaceImageGenerator(&generator) && generator == NULL, "aligned face generator destroyed");
}

/* Token and full-frontal portraits with eyes from FindLandmarks; the checks'
 * quality as XML to xmllint. */
static void portrait(const char* folder, const char* photoPath, int marked) {
  CvbTemplateCreatorHandle finder = cvbCreateTemplateCreator();
  CvbStandardImageCreatorHandle creator = cvbCreateStandardImageCreator();
  CvbImageHandle photo = cvbCreateImage();
  CvbImageHandle token = cvbCreateImage();
  CvbImageDescriptorHandle descriptor = faceDescriptor(marked);
  CvbImageDescriptorHandle tokenDescriptor = cvbCreateImageDescriptor();
  CvbLandmarkListHandle eyes = NULL;
  CvbRoiHandle crop = cvbCreateRoi();
  CvbQualityHandle quality = NULL;
  CvbBlobHandle xml = cvbCreateBlob();
  char path[1024], command[1200];
  int width = 0, height = 0, photoWidth = 0, photoHeight = 0, left = -1, top = -1, x0 = 0, y0 = 0, x1 = 0, y1 = 0,
      type = 0;

  expect(cvbTemplateCreatorInit(finder, 1, 1, NULL, 0, 1), "face template creator init");
  expect(cvbStandardImageCreatorInit(creator, 1), "standard image creator init");
  expect(cvbImageRead(photo, photoPath), "portrait photo");
  expect(cvbTemplateCreatorFindLandmarks(finder, photo, descriptor), "landmarks found");
  /* A fresh creator: the full-frontal crop before any token. */
  expect(cvbStandardImageCreatorCalculateCropCoordinates(creator, photo, descriptor, crop, 1), "full-frontal crop");
  cvbImageGetWidth(photo, &photoWidth);
  cvbImageGetHeight(photo, &photoHeight);
  /* The four getters stand first because the comparisons after them use their results. left and
     top start at -1, so a value never written fails as well. */
  expect(cvbRoiGetLeft(crop, &left) && cvbRoiGetTop(crop, &top) && cvbRoiGetWidth(crop, &width) &&
             cvbRoiGetHeight(crop, &height) && left >= 0 && top >= 0 && width > 0 && height > 0 &&
             left + width <= photoWidth && top + height <= photoHeight,
         "full-frontal crop inside the photo");
  expect(cvbStandardImageCreatorCreateStandardImage(creator, photo, descriptor, token, tokenDescriptor,
                                                    cvbStandardImageTypeFaceTokenC),
         "token portrait");
  expect(cvbImageGetWidth(token, &width) && cvbImageGetHeight(token, &height) && width == 240 && height == 320,
         "token 240 x 320");
  expect(cvbImageDescriptorGetAutoLandmarkList(tokenDescriptor, &eyes) &&
             cvbLandmarkListGetPosition(eyes, 0, &x0, &y0, &type) &&
             cvbLandmarkListGetPosition(eyes, 1, &x1, &y1, &type),
         "token eyes");
  /* The order in which the two eyes are listed is not relied upon. The swap puts the one with the
     smaller x first, moving y along with it. */
  if (x0 > x1) {
    int swap = x0;
    x0 = x1;
    x1 = swap;
    swap = y0;
    y0 = y1;
    y1 = swap;
  }
  /* The eyes have to be 60 pixels apart, a quarter of the 240 pixel width, on one level; one pixel
     of rounding is allowed. */
  expect(near(x0, 89, 1) && near(y0, 144, 1) && near(x1, 149, 1) && near(y1, 144, 1),
         "token eyes at (89, 144) and (149, 144)");
  /* marked becomes part of the file name, so the two portraits of one run write quality0.xml and
     quality1.xml and do not overwrite each other. */
  sprintf(path, "%s/quality%d.xml", folder, marked);
  expect(cvbImageDescriptorGetQuality(descriptor, &quality) && cvbQualityGetXmlFormatedString(quality, &xml) &&
             cvbBlobWriteToFile(xml, path),
         "quality as XML");
  /* The quotes keep a folder name with spaces together. xmllint prints nothing with --noout and
     returns 0 only if it can parse the file, so the tool must be installed at this path. */
  sprintf(command, "/usr/bin/xmllint --noout '%s'", path);
  expect(system(command) == 0, "xmllint reads the quality");

  cvbDestroyBlob(&xml);
  cvbDestroyQuality(&quality);
  cvbDestroyRoi(&crop);
  cvbDestroyLandmarkListHandle(&eyes);
  cvbDestroyImageDescriptor(&tokenDescriptor);
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImage(&token);
  cvbDestroyImage(&photo);
  cvbDestroyStandardImageCreator(&creator);
  cvbDestroyTemplateCreator(&finder);
}

/* Runs the face checks only if both sample photos can be opened. Missing photos print a note and
   do not count as a failure, so exit code 0 does not prove that faces were tested. */
static void faces(const char* folder) {
  const char* meds = STATION_SHARED_DATA_DIR "/face/meds_ii/S001-01-t10_01.jpg";
  const char* piv = STATION_SHARED_DATA_DIR "/face/nist_an2k_samples/piv_mannequin_480x640.jpg";
  FILE* probe = fopen(meds, "rb");
  FILE* other = fopen(piv, "rb");
  if (probe == NULL || other == NULL) {
    printf("faces skipped: sample data absent (%s)\n", STATION_SHARED_DATA_DIR);
  } else {
    alignedFace(meds);
    /* This photo has no marked eyes, so they must come from the landmark search. The next call
       passes 1 because the positions in faceDescriptor were marked on that photo. */
    portrait(folder, piv, 0);
    portrait(folder, meds, 1);
  }
  /* Each file is closed only if it was opened, since fclose must not be given NULL and one photo
     may exist without the other. */
  if (probe != NULL) fclose(probe);
  if (other != NULL) fclose(other);
}

static void emptyResultList(void) {
  CvbResultListHandle list = cvbCreateResultList();
  CvbBlobHandle text = cvbCreateBlob();
  uint64_t personId = 0, transactionId = 0;
  int count = -1;
  int code = 0;
  const char* message = NULL;
  expect(cvbResultListNumberResults(list, &count) && count == 0, "no candidates");
  expect(!cvbResultListGetIds(list, 0, &personId, &transactionId), "index 0 refused");
  cvbGetLastError(list, &code, &message);
  expect(code == 1, "range code");
  expect(cvbResultListToString(list, text) && strcmp(cvbBlobGetCStr(text), "<results></results>") == 0, "XML");
  /* Without candidates the CSV is the header line alone. csvOf relies on the same layout, with the
     ids first and the two iris columns last. */
  expect(cvbResultListToCsvString(list, text) &&
             strcmp(cvbBlobGetCStr(text),
                    "pid, transId, fused, hgm, fHgm, fmf, sta, vfa, dicar, lfa, lfaLowRes, lfaIlmSb, "
                    "cldIrisHalvekSdk, cldIrisHalvekSdk, \n") == 0,
         "CSV header");
  cvbDestroyBlob(&text);
  cvbDestroyResultList(&list);
}

/* Checks the library's list of live handles. It must run after all other checks and with each of
   their handles released, because the last comparison accepts only an empty summary. */
static void registryReport(void) {
  CvbBlobHandle blob = cvbCreateBlob();
  /* The copy adds a second reference to the same blob, which is why the report has to show the
     count 2 for BlobStruct. */
  CvbBlobHandle copy = (CvbBlobHandle)cvbGetReferenceCountedCopy(blob);
  const char* report = cvbGetObjectInformation(1);
  expect(strstr(report, " All Objects ") != NULL && strstr(report, "2\tBlobStruct\n") != NULL, "report level 1");
  /* Each reference is released through its own variable; releasing one alone would leave the blob
     in the summary. */
  cvbDestroyBlob(&blob);
  cvbDestroyBlob(&copy);
  /* The expected text is a heading directly followed by the closing line. If this fails, the
     handle left over may come from any function that ran before. */
  expect(strcmp(cvbGetObjectInformation(0),
                "=================== Summary ===================\n===================\n") == 0,
         "no handles left");
}

int main(int argc, char** argv) {
  int major = 0, minor = 0, revision = 0, build = 0;
  const char* version = NULL;
  if (argc < 2) {
    fprintf(stderr, "usage: %s <writable folder> | --fault | --library-fault\n", argv[0]);
    return 2;
  }
  /* The two fault modes run before the configuration is written and end the program by themselves.
     Exit code 0 from either means that the expected fault did not happen. */
  if (strcmp(argv[1], "--fault") == 0) {
    /* A processor fault in this program's own code, after library calls: not
       the library's, so it ends the process without the library's text. */
    volatile int* nowhere = NULL;
    CvbBlobHandle blob = cvbCreateBlob();
    cvbBlobLoadFromMemory(blob, "abc", 3);
    *nowhere = 1;
    return 0;
  }
  if (strcmp(argv[1], "--library-fault") == 0) {
    /* A processor fault inside a library call (bytes at an address that is
       no memory): the fault text names the library. */
    CvbBlobHandle blob = cvbCreateBlob();
    /* The address must not be NULL, as the library refuses that with an error code. Address 16
       passes as a pointer and faults only when the library reads the 64 bytes. */
    cvbBlobLoadFromMemory(blob, (const void*)16, 64);
    return 0;
  }
  cvbGetCorvanaVersion(&major, &minor, &revision, &build, &version);
  expect(major == 8 && minor == 7 && revision == 2 && build == 19045, "version numbers");
  /* Everything below needs this first: errorsAndTexts reads the outcome of its last call, and the
     gallery and face checks use the files it writes. */
  writeConfiguration(argv[1]);
  blobs(argv[1]);
  errorsAndTexts();
  images(argv[1]);
  collection();
  irisRecord(argv[1]);
  irisGallery(argv[1]);
  emptyResultList();
  faces(argv[1]);
  registryReport();
  /* 0 means that no check failed and 1 that at least one did; 2 is kept for a missing argument. */
  return failures == 0 ? 0 : 1;
}
