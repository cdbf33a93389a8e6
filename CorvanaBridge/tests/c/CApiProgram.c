/* A plain C99 caller of the flat C interface: blobs, checksums, errors,
 * enumeration texts, every image format in and out, raw loads, pixel blobs,
 * landmarks, a collection with descriptors, an iris record, an iris
 * gallery, an empty result list and the registry report. Exits non-zero on the first
 * unexpected result. Argument: a writable folder. */
#include "CorvanaBridge.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

static int failures = 0;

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
  int size = -1;
  int code = -1;
  const char* text = NULL;

  expect(blob != NULL, "blob created");
  expect(cvbBlobCalculateChecksum(blob, checksum), "checksum of an empty blob");
  expect(checksum[0] == 0xD98C1DD4u && checksum[1] == 0x04B2008Fu, "checksum of nothing");
  expect(cvbBlobLoadFromMemory(blob, "abc\0def", 7), "load from memory");
  expect(cvbBlobGetDataPointer(blob, &data, &size) && size == 7 && memcmp(data, "abc\0def", 7) == 0, "bytes");
  expect(strcmp(cvbBlobGetCStr(blob), "abc") == 0, "C text ends at the zero byte");

  sprintf(path, "%s/blob.bin", folder);
  expect(cvbBlobWriteToFile(blob, path), "write to file");
  expect(cvbBlobLoadFromFile(again, path), "load from file");
  expect(cvbBlobGetDataPointer(again, &data, &size) && size == 7, "file round trip");

  sprintf(path, "%s/missing/blob.bin", folder);
  expect(!cvbBlobLoadFromFile(again, path), "missing file refused");
  cvbGetLastError(again, &code, &text);
  expect(code == 400 && strstr(text, "Cannot read from file") != NULL, "missing file error");

  expect(cvbDestroyBlob(&blob) && blob == NULL, "destroy clears the variable");
  expect(cvbDestroyBlob(&again), "destroy");
}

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
  cvbGetLastErrorVerbose(NULL, &code, &message, &text, &severity);
  expect(code == 402, "null handle cannot be read");
  cvbDestroyBlob(&blob);

  expect(CvbAlgorithm2Text(152, &name) && strcmp(name, "cvbAlgorithmFingerRqm") == 0, "algorithm text");
  expect(Text2CvbInstance("cvbInstanceIrisLeft", &value) && value == 200, "instance value");
  expect(strcmp(_CvbQualityCheckType2Text(9), "cvbQualityCheckTypePoseRoll") == 0, "check type text");
}

static void writeText(const char* folder, const char* name, const char* text) {
  char path[1024];
  FILE* file = NULL;
  sprintf(path, "%s/%s", folder, name);
  file = fopen(path, "wb");
  fputs(text, file);
  fclose(file);
}

static void writeConfiguration(const char* folder) {
  char path[1024];
  FILE* file = NULL;
  sprintf(path, "%s/config", folder);
  mkdir(path, 0700);
  sprintf(path, "%s/config/6_0", folder);
  mkdir(path, 0700);
  sprintf(path, "%s/config/6_0/Corvana.dat", folder);
  file = fopen(path, "wb");
  fprintf(file, "#ini\n[LOGGING]\nlogPath=%s\ndebugLevel=0\nwriteInitialError=false\n"
                "[IMAGEIO]\nuseUicForImageEncoding=false\n", folder);
  fprintf(file, "[MAX_TEMPLATE_SIZE]\nQueryLanguage=60\nStringIdentifierData=16\n"
                "[TEMPLATE_MATCHING_MULTIPASS]\nmaxNumberOfParallelProbes=2\nforce4FingersToWatchlist=false\n"
                "faceScoreMappingMode=noMapping\n"
                "faceScoreSize=3\nfingerprintScoreSize=3\nirisScoreSize=3\nXmlFile=%s/multipass.xml\n"
                "TemplateStorageXml=%s/storage.xml\nuseThreadAffinity=false\nmaxAlgorithmMatchCount=10\n"
                "maxMemoryChunkSize=1048576\n[IRIS]\nscoreMappingFile=%s/identity.txt\nsearchboxWidth=24\n"
                "searchboxHeight=16\nirisBestShotAnalysisSimCheckThreshold=0.3\nQualityIniFile=%s/quality.ini\n"
                "[FID_DATA_CACHING]\ncacheBufferSize=65536\nenableCachingForSelectedCases=false\n"
                "[MATCHING_DECORATOR_DEFINITION]\nRqfMaxMinutiaCountForGallery=0\n",
          folder, folder, folder, folder);
  fclose(file);
  writeText(folder, "identity.txt", "0 0 1\n100 100 1\n");
  writeText(folder, "quality.ini", "[Thresholds]\n");
  writeText(folder, "multipass.xml",
            "<config><multipass id=\"iris\"><common processing=\"sequential\"/>"
            "<stage modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\" filterScore=\"true\" "
            "globalWeight=\"1\" resultLengthMax=\"5\" resultLengthMin=\"5\" nThreads=\"2\" "
            "resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" useNormalization=\"false\" "
            "isRequired=\"true\"/></multipass></config>");
  writeText(folder, "storage.xml",
            "<storages><storage id=\"irisGallery\" reserveNumberOfTemplates=\"2000\" folder=\"g\">"
            "<memory modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/>"
            "</storage></storages>");
  expect(cvbSetGlobalConfigurationPath(folder), "configuration path");
}

/* Relatives of one random iris code (256 code bytes, then a mask with every
 * bit valid): code i differs from it in about 150 + i % 100 compared bits.
 * A small linear congruential generator draws the bits. */
static uint32_t nextRandom(uint32_t* state) {
  *state = *state * 1103515245u + 12345u;
  return *state >> 8;
}

static void irisCodes(unsigned char (*codes)[512], int count) {
  unsigned char base[512];
  uint32_t state = 7;
  int i, flip;
  for (i = 0; i < 256; ++i) base[i] = (unsigned char)nextRandom(&state);
  for (i = 256; i < 512; ++i) base[i] = 0xFF;
  for (i = 0; i < count; ++i) {
    memcpy(codes[i], base, sizeof base);
    for (flip = 0; flip < 150 + i % 100; ++flip) {
      const uint32_t bit = nextRandom(&state) % (24 * 64);
      codes[i][bit / 8] ^= (unsigned char)(1u << (bit % 8));
    }
  }
}

static CvbIdRecordHandle irisEnrolment(uint64_t person, const unsigned char* code, CvbBlobHandle blob) {
  CvbIdRecordHandle record = cvbCreateIdRecord();
  char sid[16];
  sprintf(sid, "p%u", (unsigned)person);
  expect(cvbIdRecordSetPersonId(record, person), "enrolment person id");
  expect(cvbIdRecordSetTransactionId(record, 5000 + person), "enrolment transaction id");
  expect(cvbIdRecordSetSID(record, sid, (int)strlen(sid)), "enrolment SID");
  expect(cvbBlobLoadFromMemory(blob, code, 512), "enrolment bytes");
  expect(cvbIdRecordAddRawTemplateBlock(record, 3, 200, person + 1, 200, 1, blob), "enrolment block");
  return record;
}

/* A gallery of 200 iris records with attributes: lookups by query and SID,
 * a deletion and clearing. */
static void irisMatcher(const char* folder) {
  static unsigned char codes[200][512];
  char path[1024];
  char sid[16];
  int sidSize = (int)sizeof sid;
  uint32_t attributes[10];
  uint64_t transaction = 0;
  const uint32_t query[5] = {3, 1, 1, 1, 0};
  unsigned count = 0;
  uint64_t i;
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  CvbBlobHandle blob = cvbCreateBlob();
  CvbIdRecordHandle record = NULL;

  sprintf(path, "%s/gallery", folder);
  expect(cvbTemplateMatcherInit(matcher, "irisGallery", path, 0), "matcher init");
  expect(cvbTemplateMatcherAddMatchingPipeline(matcher, "iris"), "matcher pipeline");
  memset(attributes, 0, sizeof attributes);
  irisCodes(codes, 200);
  for (i = 0; i < 200; ++i) {
    record = irisEnrolment(i, codes[i], blob);
    expect(cvbIdRecordConvertToGalleryAndProbe(record), "gallery part");
    attributes[0] = (uint32_t)(i % 2);
    expect(cvbTemplateMatcherAdd(matcher, record, attributes), "enrolment");
    cvbDestroyIdRecord(&record);
  }
  expect(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count) && count == 200, "gallery size");

  expect(cvbTemplateMatcherGetTransactionID(matcher, query, NULL, &transaction) && transaction == 5001,
         "transaction by query");
  expect(cvbTemplateMatcherGetTransactionIDFromSID(matcher, "p17", 3, &transaction) && transaction == 5017,
         "transaction by SID");
  expect(cvbTemplateMatcherGetSIDFromTransactionID(matcher, 5017, sid, &sidSize) && sidSize == 16 &&
             strcmp(sid, "p17") == 0,
         "SID by transaction");
  expect(cvbTemplateMatcherDeleteIdRecord(matcher, 5017), "deletion");
  expect(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count) && count == 199, "gallery size after deletion");
  expect(cvbTemplateMatcherDeleteAllIdRecords(matcher), "gallery cleared");

  cvbDestroyBlob(&blob);
  expect(cvbDestroyTemplateMatcher(&matcher) && matcher == NULL, "matcher destroyed");
}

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

  for (i = 0; i < 32 * 24 * 3; ++i) rgb[i] = (unsigned char)(i * 5);
  for (i = 0; i < 32 * 24; ++i) grey[i] = (unsigned char)(i * 3);
  for (format = 0; format <= 6; ++format) {
    const int isGrey = format == 2 || format == 6;
    expect(cvbImageLoadRaw(image, isGrey ? grey : rgb, 32, 24, isGrey ? 0 : 1, 0), "raw load");
    expect(cvbImageWriteBlob(image, format, NULL, &blob), "write blob");
    expect(cvbBlobGetDataPointer(blob, &data, &size) && size > 0, "encoded bytes");
    expect(cvbImageReadMem(other, data, size, 0, 0), "read from memory");
    sprintf(path, "%s/image%d", folder, format);
    expect(cvbImageWrite(image, format, NULL, path), "write file");
    expect(cvbImageRead(other, path), "read file");
    expect(cvbImageGetWidth(other, &width) && width == 32, "decoded width");
  }
  expect(cvbBlobLoadFromMemory(pixels, rgb, (int)sizeof rgb), "pixel blob");
  expect(cvbImageLoadRawBlob(image, pixels, 32, 24, 1, 0), "raw load from a blob");
  expect(cvbImageGetRgbBlob(image, &blob), "RGB blob");
  expect(cvbBlobGetDataPointer(blob, &data, &size) && size == (int)sizeof rgb && memcmp(data, rgb, sizeof rgb) == 0,
         "RGB blob holds the loaded bytes");
  expect(cvbImageGetGrayscaleBlob(image, &blob) && cvbBlobGetDataPointer(blob, &data, &size) && size == 32 * 24,
         "grey blob");
  expect(cvbImageConvertToGray(image) && cvbImageGetChannelSequence(image, &sequence) && sequence == 0, "to grey");
  expect(cvbImageResize(image, 64, 48, &derived) && cvbImageGetWidth(derived, &width) && width == 64, "resize");
  expect(!cvbImageRotate(image, 32, 0, 5.0f, &derived), "rotation centre refused");

  expect(cvbLandmarkListAddFaceLandmark(eyes, 300, 200, 193), "right eye");
  expect(cvbLandmarkListAddFaceLandmark(eyes, 200, 210, 194), "left eye");
  expect(cvbLandmarkListGetEyeDistance(eyes, &distance) && distance > 100.49f && distance < 100.5f, "eye distance");

  cvbDestroyLandmarkListHandle(&eyes);
  cvbDestroyImage(&derived);
  cvbDestroyBlob(&pixels);
  cvbDestroyBlob(&blob);
  cvbDestroyImage(&other);
  cvbDestroyImage(&image);
}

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
  expect(cvbImageCollectionAddImage128(samples, 5, 1, &image, &descriptor), "add image");
  expect(image == NULL && descriptor == NULL, "the collection took both handles");
  expect(cvbImageCollectionGetSize(samples, &size) && size == 1, "size");
  expect(cvbImageCollectionGetStatus(samples, &status) && status == 1, "status");
  expect(cvbImageCollectionGetSampleId128(samples, 0, &modality, &instance, &low, &high) && modality == 1 &&
             instance == 11 && low == 5 && high == 1,
         "sample id");
  expect(cvbImageCollectionGetImageDescriptor128(samples, 1, 11, 5, 1, &copy), "descriptor by id");
  expect(!cvbImageDescriptorSetDPI(copy, 300), "a reference copy refuses changes");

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
  uint64_t low = 1, high = 1;
  uint32_t checksum = 0, checksumAgain = 1;
  CvbIdRecordHandle record = cvbCreateIdRecord();
  CvbIdRecordHandle again = cvbCreateIdRecord();
  CvbBlobHandle blob = cvbCreateBlob();
  CvbBlobHandle bytes = NULL;
  int i;

  for (i = 0; i < 1024; ++i) iris[i] = (unsigned char)(i * 13 + 5);
  expect(cvbIdRecordSetPersonId(record, 0x0102030405060708ULL), "person id");
  expect(cvbIdRecordSetSID(record, "enrol-1", 7), "SID");
  expect(cvbBlobLoadFromMemory(blob, iris, 512), "iris gallery bytes");
  expect(cvbIdRecordAddRawTemplateBlock(record, 3, 200, 11, 200, 1, blob), "iris gallery block");
  expect(cvbBlobLoadFromMemory(blob, iris, 1024), "iris probe bytes");
  expect(cvbIdRecordAddRawTemplateBlock(record, 3, 201, 12, 200, 2, blob), "iris probe block");
  expect(cvbIdRecordConvertToGalleryAndProbe(record), "both parts for every iris block");
  expect(cvbIdRecordGetSampleTemplateCreationType(record, 3, 200, 11, &type) && type == 3, "gallery and probe");
  expect(cvbIdRecordGetSampleIdByIndex128(record, 3, 200, 0, &low, &high) && low == 11 && high == 0, "sample id");

  expect(cvbIdRecordSerializeOut(record, &bytes), "serialize out");
  expect(cvbBlobGetDataPointer(bytes, &data, &size) && size > 0, "record bytes");
  expect(!cvbIdRecordSerializeIn(again, data, size, 1), "a wrong checksum is refused");
  cvbGetLastError(again, &code, &text);
  expect(code == 400 && strcmp(text, "Checksum check failed.") == 0, "checksum refusal");
  expect(cvbIdRecordSerializeIn(again, data, size, 0), "serialize in");
  expect(cvbIdRecordGetPersonId(again, &personId) && personId == 0x0102030405060708ULL, "person id back");
  expect(cvbIdRecordGetSID(again, sid, &sidSize) && sidSize == 7 && memcmp(sid, "enrol-1", 7) == 0, "SID back");
  expect(cvbIdRecordGetChecksum(record, &checksum) && cvbIdRecordGetChecksum(again, &checksumAgain) &&
             checksum == checksumAgain,
         "same checksum");

  sprintf(path, "%s/record.bin", folder);
  expect(cvbIdRecordWriteToFile(record, path), "record to file");
  expect(cvbIdRecordReadFromFile(again, path), "record from file");
  expect(cvbIdRecordDeleteSample(again, 3, 200, 11), "delete the sample");
  expect(cvbIdRecordGetNumberOfSamples(again, 3, 65535, &count) && count == 1, "one iris sample left");

  cvbDestroyBlob(&bytes);
  cvbDestroyBlob(&blob);
  cvbDestroyIdRecord(&again);
  cvbDestroyIdRecord(&record);
}

/* An empty result list: its texts and a refused index. */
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
  expect(cvbResultListToCsvString(list, text) &&
             strcmp(cvbBlobGetCStr(text),
                    "pid, transId, fused, hgm, fHgm, fmf, sta, vfa, dicar, lfa, lfaLowRes, lfaIlmSb, "
                    "cldIrisHalvekSdk, cldIrisHalvekSdk, \n") == 0,
         "CSV header");
  cvbDestroyBlob(&text);
  cvbDestroyResultList(&list);
}

static void registryReport(void) {
  CvbBlobHandle blob = cvbCreateBlob();
  CvbBlobHandle copy = (CvbBlobHandle)cvbGetReferenceCountedCopy(blob);
  const char* report = cvbGetObjectInformation(1);
  expect(strstr(report, " All Objects ") != NULL && strstr(report, "2\tBlobStruct\n") != NULL, "report level 1");
  cvbDestroyBlob(&blob);
  cvbDestroyBlob(&copy);
  expect(strcmp(cvbGetObjectInformation(0),
                "=================== Summary ===================\n===================\n") == 0,
         "no handles left");
}

int main(int argc, char** argv) {
  int major = 0, minor = 0, revision = 0, build = 0;
  const char* version = NULL;
  if (argc < 2) {
    fprintf(stderr, "usage: %s <writable folder> | --fault\n", argv[0]);
    return 2;
  }
  if (strcmp(argv[1], "--fault") == 0) {
    /* A processor fault after the library is loaded: its fault text. */
    volatile int* nowhere = NULL;
    cvbGetCorvanaVersionStr();
    *nowhere = 1;
    return 0;
  }
  cvbGetCorvanaVersion(&major, &minor, &revision, &build, &version);
  expect(major == 8 && minor == 7 && revision == 2 && build == 19045, "version numbers");
  writeConfiguration(argv[1]);
  blobs(argv[1]);
  errorsAndTexts();
  images(argv[1]);
  collection();
  irisRecord(argv[1]);
  irisMatcher(argv[1]);
  emptyResultList();
  registryReport();
  return failures == 0 ? 0 : 1;
}
