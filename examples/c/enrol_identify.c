/* Enrols and identifies through the flat C interface with the station's
 * shipped configuration.
 *
 *   enrol_identify <client folder> <sample data folder> <gallery folder>
 *
 * Five persons are enrolled into disk galleries: a face photo each, a rolled
 * print each (person 1 has the card's right index finger; the card's other
 * rolled fingers stand in for the other persons' right index fingers) and,
 * for person 1, an iris image. The galleries are closed and reopened from
 * disk; then a second photo of persons 1 to 3 and the plain right index
 * finger cut from the card's four-finger slap are identified, one pair is
 * verified, and a few common mistakes show their errors.
 *
 * Output lines: "enrolled <modality> <records>", "reopened <modality>
 * <records>", "identify <modality> <probe> first <person> score <score>",
 * "verify <pipeline> <person> <person> score <score>", "error <case> code
 * <code> <text>". Exit code 0 when every step worked. */
#define _POSIX_C_SOURCE 200112L

#include <CorvanaBridge.h>
#include <CorvanaBridgeConstants.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PERSONS 5

static char clientDir[1024], dataDir[1024], galleryDir[1024];

/* Face photos: persons 1 to 3 have a second photo to identify. */
static const char* const enrolPhotos[PERSONS] = {"S001-01-t10_01.jpg", "S006-01-t10_01.jpg", "S008-01-t10_01.jpg",
                                                 "S002-01-t10_01.jpg", "S003-01-t10_01.jpg"};
static const char* const probePhotos[3] = {"S001-02-t10_01.jpg", "S006-02-t10_01.jpg", "S008-02-t10_01.jpg"};
static const char* const rolledPrints[PERSONS] = {"fgp02_R_index_rolled.wsq", "fgp03_R_middle_rolled.wsq",
                                                  "fgp04_R_ring_rolled.wsq", "fgp07_L_index_rolled.wsq",
                                                  "fgp08_L_middle_rolled.wsq"};
/* The right index fingertip in the right-hand slap (fgp13), in slap pixels:
 * left, top, right, bottom. */
static const int indexTipBox[4] = {100, 470, 420, 910};

static void path(char* out, size_t size, const char* folder, const char* sub, const char* name) {
  snprintf(out, size, "%s/%s%s", folder, sub, name);
}

static int report(const char* what, const void* handle) {
  int code = 0;
  const char* text = NULL;
  cvbGetLastError(handle, &code, &text);
  fprintf(stderr, "%s failed: code %d: %s\n", what, code, text != NULL ? text : "");
  return 0;
}

/* One image with its descriptor into a new record through creator. */
static CvbIdRecordHandle enrolImage(CvbTemplateCreatorHandle creator, CvbImageHandle image, int modality,
                                    int instance, int impression, int creationType, uint64_t person,
                                    uint64_t transaction) {
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  CvbIdRecordHandle record = cvbCreateIdRecord();
  int ok;
  cvbImageDescriptorSetModality(descriptor, modality);
  cvbImageDescriptorSetInstance(descriptor, instance);
  if (modality == CVB_MODALITY_FINGERPRINT) {
    cvbImageDescriptorSetImpressionType(descriptor, impression);
    cvbImageDescriptorSetDPI(descriptor, 500);
  }
  ok = cvbImageCollectionAddImage(collection, transaction, &image, &descriptor) ||
       report("adding the image", collection);
  ok = ok && (cvbTemplateCreatorCreateTemplates(creator, collection, creationType, record, person, transaction) ||
              report("creating templates", creator));
  cvbDestroyImage(&image);
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImageCollection(&collection);
  if (!ok) cvbDestroyIdRecord(&record);
  return record;
}

static CvbIdRecordHandle enrolFile(CvbTemplateCreatorHandle creator, const char* file, int modality, int instance,
                                   int impression, int creationType, uint64_t person, uint64_t transaction) {
  CvbImageHandle image = cvbCreateImage();
  if (!cvbImageRead(image, file)) {
    report(file, image);
    cvbDestroyImage(&image);
    return NULL;
  }
  return enrolImage(creator, image, modality, instance, impression, creationType, person, transaction);
}

/* The right index fingertip cut from the slap as a grey image. */
static CvbImageHandle fingertip(void) {
  char file[2048];
  CvbImageHandle slap = cvbCreateImage(), tip = NULL;
  CvbBlobHandle pixels = NULL;
  const unsigned char* data = NULL;
  int width = 0, height = 0, size = 0, y;
  const int w = indexTipBox[2] - indexTipBox[0], h = indexTipBox[3] - indexTipBox[1];
  path(file, sizeof file, dataDir, "fingerprint/nist_an2k_samples/tpcard_extracted/", "fgp13_R_four_finger_slap.wsq");
  if (cvbImageRead(slap, file) && cvbImageGetWidth(slap, &width) && cvbImageGetHeight(slap, &height) &&
      cvbImageGetGrayscaleBlob(slap, &pixels) && cvbBlobGetDataPointer(pixels, &data, &size) &&
      indexTipBox[2] <= width && indexTipBox[3] <= height && size >= width * height) {
    unsigned char* cut = malloc((size_t)w * (size_t)h);
    if (cut != NULL) {
      for (y = 0; y < h; ++y) memcpy(cut + (size_t)y * w, data + (size_t)(indexTipBox[1] + y) * width + indexTipBox[0], (size_t)w);
      tip = cvbCreateImage();
      if (!cvbImageLoadRaw(tip, cut, w, h, 0, 0)) {
        report("loading the fingertip", tip);
        cvbDestroyImage(&tip);
      }
      free(cut);
    }
  } else {
    report("reading the slap", slap);
  }
  if (pixels != NULL) cvbDestroyBlob(&pixels);
  cvbDestroyImage(&slap);
  return tip;
}

static CvbTemplateMatcherHandle openGallery(const char* storage, const char* pipeline, int recover) {
  char folder[2048];
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  path(folder, sizeof folder, galleryDir, "", storage);
  if (!cvbTemplateMatcherInit(matcher, storage, folder, (uint8_t)recover) ||
      !cvbTemplateMatcherAddMatchingPipeline(matcher, pipeline)) {
    report(storage, matcher);
    cvbDestroyTemplateMatcher(&matcher);
    return NULL;
  }
  return matcher;
}

static int printCount(const char* what, const char* modality, CvbTemplateMatcherHandle matcher) {
  unsigned count = 0;
  if (!cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count)) return report(what, matcher);
  printf("%s %s %u\n", what, modality, count);
  return 1;
}

/* Identifies probe and prints the first candidate; true when it is expected. */
static int identify(CvbTemplateMatcherHandle matcher, CvbIdRecordHandle probe, const char* modality,
                    const char* name, uint64_t expected) {
  CvbResultListHandle results = cvbCreateResultList();
  uint64_t person = 0, transaction = 0;
  float score = 0.0f;
  int count = 0, ok = probe != NULL;
  ok = ok && (cvbTemplateMatcherIdentify(matcher, probe, NULL, results, 0) || report("identify", matcher));
  ok = ok && cvbResultListNumberResults(results, &count) && count > 0 &&
       cvbResultListGetIds(results, 0, &person, &transaction) && cvbResultListGetScore(results, 0, 0, &score);
  if (ok) printf("identify %s %s first %llu score %.4f\n", modality, name, (unsigned long long)person, (double)score);
  cvbDestroyResultList(&results);
  return ok && person == expected;
}

static int verify(const char* pipeline, CvbIdRecordHandle probe, CvbIdRecordHandle reference, uint64_t probePerson,
                  uint64_t referencePerson) {
  CvbVerifierHandle verifier = cvbCreateVerifier();
  CvbResultListHandle results = cvbCreateResultList();
  float score = 0.0f;
  int ok = (cvbVerifierInit(verifier, pipeline) || report("verifier", verifier)) &&
           (cvbVerifierVerify(verifier, probe, reference, results) || report("verify", verifier)) &&
           cvbResultListGetScore(results, 0, 0, &score);
  if (ok) {
    printf("verify %s %llu %llu score %.4f\n", pipeline, (unsigned long long)probePerson,
           (unsigned long long)referencePerson, (double)score);
  }
  cvbDestroyResultList(&results);
  cvbDestroyVerifier(&verifier);
  return ok;
}

/* One line per error: the text's line ends become " | ". */
static void printError(const char* what, const void* handle) {
  int code = 0;
  const char* text = NULL;
  cvbGetLastError(handle, &code, &text);
  printf("error %s code %d ", what, code);
  for (; text != NULL && *text != '\0'; ++text) {
    if (*text == '\n') {
      fputs(" | ", stdout);
    } else {
      putchar(*text);
    }
  }
  putchar('\n');
}

/* Mistakes an integrator meets first, and what the library says. */
static void commonErrors(CvbTemplateCreatorHandle fingerCreator, CvbIdRecordHandle faceRecord) {
  static const int lfa[] = {CVB_ALGORITHM_LFA};
  char file[2048];
  CvbImageHandle image = cvbCreateImage();
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  CvbResultListHandle results = cvbCreateResultList();
  CvbIdRecordHandle made;
  if (!cvbImageRead(image, "no-such-photo.jpg")) printError("read-missing-file", image);
  if (!cvbTemplateMatcherInit(matcher, "no-such-storage", galleryDir, 0)) printError("unknown-storage", matcher);
  if (!cvbTemplateMatcherIdentify(matcher, faceRecord, NULL, results, 0)) printError("identify-uninitialised", matcher);
  if (!cvbTemplateCreatorInit(creator, CVB_MODALITY_FINGERPRINT, CVB_CREATION_MODE_ACCURATE, lfa, 1, 1)) {
    printError("face-algorithm-for-fingers", creator);
  }
  /* The library-wide calls have no handle: a null one reads their reason. */
  if (!cvbSetGlobalConfigurationPath("/no/such/client")) printError("missing-client-folder", NULL);
  path(file, sizeof file, dataDir, "face/meds_ii/", enrolPhotos[0]);
  made = enrolFile(fingerCreator, file, CVB_MODALITY_FINGERPRINT, CVB_INSTANCE_FINGER_RIGHT_INDEX,
                   CVB_IMPRESSION_LIVE_PLAIN, CVB_CREATION_GALLERY_AND_PROBE, 99, 99);
  if (made == NULL) printError("face-photo-as-finger", fingerCreator);
  cvbDestroyIdRecord(&made);
  cvbDestroyTemplateCreator(&creator);
  cvbDestroyResultList(&results);
  cvbDestroyTemplateMatcher(&matcher);
  cvbDestroyImage(&image);
}

/* The creators, the three galleries and the enrolled records the steps share. */
struct Station {
  CvbTemplateCreatorHandle face, finger, iris;
  CvbTemplateMatcherHandle faceGallery, fingerGallery, irisGallery;
  CvbIdRecordHandle faces[PERSONS], prints[PERSONS], eye;
};

/* The three folders from the command line; 0, or the exit code. */
static int readArguments(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <client folder> <sample data folder> <gallery folder>\n", argv[0]);
    return 2;
  }
  snprintf(clientDir, sizeof clientDir, "%s", argv[1]);
  snprintf(dataDir, sizeof dataDir, "%s", argv[2]);
  snprintf(galleryDir, sizeof galleryDir, "%s", argv[3]);
  return 0;
}

/* Points the library at the client folder and makes the creators of the
 * shipped template-generation sections; 1 when all worked. */
static int configure(struct Station* s) {
  char file[2048];
  /* The configuration is $WTRN_COMMON_DIR/config/6_0/Corvana.dat; the face
   * template scripts find their node layouts through STATION_SCRIPTS. */
  if (!cvbSetGlobalConfigurationPath(clientDir)) {
    fprintf(stderr, "no client folder %s\n", clientDir);
    return 0;
  }
  /* Eight query attributes per record (none are used here); set once, before
   * the first gallery opens. */
  if (!cvbSetQueryLanguageSize(8)) {
    fprintf(stderr, "query language size refused\n");
    return 0;
  }
  path(file, sizeof file, clientDir, "", "scripts");
  setenv("STATION_SCRIPTS", file, 0);

  if (!cvbTemplateCreatorInitString(s->face, "face")) return report("face creator", s->face), 0;
  if (!cvbTemplateCreatorInitString(s->finger, "fingerprint")) return report("finger creator", s->finger), 0;
  if (!cvbTemplateCreatorInitString(s->iris, "iris")) return report("iris creator", s->iris), 0;
  return 1;
}

/* Opens (recover 0) or reopens from disk (recover 1) the three galleries;
 * 1 when all three opened. */
static int openGalleries(struct Station* s, int recover) {
  s->faceGallery = openGallery("face", "face", recover);
  s->fingerGallery = openGallery("fingerprint", "rqfi", recover);
  s->irisGallery = openGallery("iris", "iris", recover);
  return s->faceGallery != NULL && s->fingerGallery != NULL && s->irisGallery != NULL;
}

static void closeGalleries(struct Station* s) {
  cvbDestroyTemplateMatcher(&s->faceGallery);
  cvbDestroyTemplateMatcher(&s->fingerGallery);
  cvbDestroyTemplateMatcher(&s->irisGallery);
}

/* One "<what> <modality> <records>" line per gallery; the failures. */
static int printCounts(const char* what, const struct Station* s) {
  int failures = !printCount(what, "face", s->faceGallery);
  failures += !printCount(what, "fingerprint", s->fingerGallery);
  failures += !printCount(what, "iris", s->irisGallery);
  return failures;
}

/* A face photo and a rolled print per person, the iris image for person 1;
 * the failures. */
static int enrolPersons(struct Station* s) {
  char file[2048];
  int failures = 0, k;
  for (k = 0; k < PERSONS; ++k) {
    const uint64_t person = (uint64_t)k + 1;
    path(file, sizeof file, dataDir, "face/meds_ii/", enrolPhotos[k]);
    s->faces[k] = enrolFile(s->face, file, CVB_MODALITY_FACE, CVB_INSTANCE_FACE_FRONTAL, 0,
                            CVB_CREATION_GALLERY_AND_PROBE, person, 100 + person);
    path(file, sizeof file, dataDir, "fingerprint/nist_an2k_samples/tpcard_extracted/", rolledPrints[k]);
    s->prints[k] = enrolFile(s->finger, file, CVB_MODALITY_FINGERPRINT, CVB_INSTANCE_FINGER_RIGHT_INDEX,
                             CVB_IMPRESSION_NONLIVE_ROLLED, CVB_CREATION_GALLERY_AND_PROBE, person, 200 + person);
    if (s->faces[k] == NULL || !cvbTemplateMatcherAdd(s->faceGallery, s->faces[k], NULL))
      failures += report("face add", s->faceGallery) + 1;
    if (s->prints[k] == NULL || !cvbTemplateMatcherAdd(s->fingerGallery, s->prints[k], NULL))
      failures += report("finger add", s->fingerGallery) + 1;
  }
  path(file, sizeof file, dataDir, "iris/worldcoin_open_iris/", "anonymized.png");
  s->eye = enrolFile(s->iris, file, CVB_MODALITY_IRIS, CVB_INSTANCE_IRIS_LEFT, 0, CVB_CREATION_GALLERY, 1, 301);
  if (s->eye == NULL || !cvbTemplateMatcherAdd(s->irisGallery, s->eye, NULL))
    failures += report("iris add", s->irisGallery) + 1;
  return failures;
}

/* The second photos of persons 1 to 3; person 1's also verified. */
static int identifyFaces(const struct Station* s) {
  char file[2048];
  CvbIdRecordHandle probe;
  int failures = 0, k;
  for (k = 0; k < 3; ++k) {
    path(file, sizeof file, dataDir, "face/meds_ii/", probePhotos[k]);
    probe = enrolFile(s->face, file, CVB_MODALITY_FACE, CVB_INSTANCE_FACE_FRONTAL, 0, CVB_CREATION_PROBE, 1000 + k,
                      1000 + k);
    failures += !identify(s->faceGallery, probe, "face", probePhotos[k], (uint64_t)k + 1);
    if (k == 0 && probe != NULL) failures += !verify("face", probe, s->faces[0], 1, 1);
    cvbDestroyIdRecord(&probe);
  }
  return failures;
}

/* The plain right index finger cut from the slap, identified and verified. */
static int identifyFinger(const struct Station* s) {
  int failures;
  CvbIdRecordHandle probe = enrolImage(s->finger, fingertip(), CVB_MODALITY_FINGERPRINT,
                                       CVB_INSTANCE_FINGER_RIGHT_INDEX, CVB_IMPRESSION_NONLIVE_PLAIN,
                                       CVB_CREATION_PROBE, 2000, 2000);
  failures = !identify(s->fingerGallery, probe, "fingerprint", "right-index-from-slap", 1);
  if (probe != NULL) failures += !verify("rqfi", probe, s->prints[0], 1, 1);
  cvbDestroyIdRecord(&probe);
  return failures;
}

/* The only iris sample there is, again as a probe: its own mate. */
static int identifyIris(const struct Station* s) {
  char file[2048];
  int failures;
  CvbIdRecordHandle probe;
  path(file, sizeof file, dataDir, "iris/worldcoin_open_iris/", "anonymized.png");
  probe = enrolFile(s->iris, file, CVB_MODALITY_IRIS, CVB_INSTANCE_IRIS_LEFT, 0, CVB_CREATION_PROBE, 3000, 3000);
  failures = !identify(s->irisGallery, probe, "iris", "anonymized.png", 1);
  if (probe != NULL && s->eye != NULL) failures += !verify("iris", probe, s->eye, 1, 1);
  cvbDestroyIdRecord(&probe);
  return failures;
}

static void destroyStation(struct Station* s) {
  int k;
  for (k = 0; k < PERSONS; ++k) {
    cvbDestroyIdRecord(&s->faces[k]);
    cvbDestroyIdRecord(&s->prints[k]);
  }
  cvbDestroyIdRecord(&s->eye);
  closeGalleries(s);
  cvbDestroyTemplateCreator(&s->face);
  cvbDestroyTemplateCreator(&s->finger);
  cvbDestroyTemplateCreator(&s->iris);
}

int main(int argc, char** argv) {
  struct Station s;
  int failures, code;
  memset(&s, 0, sizeof s);
  s.face = cvbCreateTemplateCreator();
  s.finger = cvbCreateTemplateCreator();
  s.iris = cvbCreateTemplateCreator();
  code = readArguments(argc, argv);
  if (code != 0) return code;
  if (!configure(&s) || !openGalleries(&s, 0)) return 1;

  failures = enrolPersons(&s);
  failures += printCounts("enrolled", &s);

  /* Closed and reopened: the records come back from disk. */
  closeGalleries(&s);
  if (!openGalleries(&s, 1)) return 1;
  failures += printCounts("reopened", &s);

  failures += identifyFaces(&s);
  failures += identifyFinger(&s);
  failures += identifyIris(&s);
  commonErrors(s.finger, s.faces[0]);

  destroyStation(&s);
  printf("failures %d\n", failures);
  return failures == 0 ? 0 : 1;
}
