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
  if (!cvbSetGlobalConfigurationPath("/no/such/client")) printf("error missing-client-folder refused\n");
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

int main(int argc, char** argv) {
  char file[2048];
  CvbTemplateCreatorHandle face = cvbCreateTemplateCreator(), finger = cvbCreateTemplateCreator(),
                           iris = cvbCreateTemplateCreator();
  CvbTemplateMatcherHandle faceGallery, fingerGallery, irisGallery;
  CvbIdRecordHandle faces[PERSONS] = {NULL}, prints[PERSONS] = {NULL}, eye = NULL, probe;
  int failures = 0, k;
  if (argc != 4) {
    fprintf(stderr, "usage: %s <client folder> <sample data folder> <gallery folder>\n", argv[0]);
    return 2;
  }
  snprintf(clientDir, sizeof clientDir, "%s", argv[1]);
  snprintf(dataDir, sizeof dataDir, "%s", argv[2]);
  snprintf(galleryDir, sizeof galleryDir, "%s", argv[3]);

  /* The configuration is $WTRN_COMMON_DIR/config/6_0/Corvana.dat; the face
   * template scripts find their node layouts through STATION_SCRIPTS. */
  if (!cvbSetGlobalConfigurationPath(clientDir)) {
    fprintf(stderr, "no client folder %s\n", clientDir);
    return 1;
  }
  /* Eight query attributes per record (none are used here); set once, before
   * the first gallery opens. */
  if (!cvbSetQueryLanguageSize(8)) {
    fprintf(stderr, "query language size refused\n");
    return 1;
  }
  path(file, sizeof file, clientDir, "", "scripts");
  setenv("STATION_SCRIPTS", file, 0);

  /* The creators of the shipped template-generation sections. */
  if (!cvbTemplateCreatorInitString(face, "face")) return report("face creator", face), 1;
  if (!cvbTemplateCreatorInitString(finger, "fingerprint")) return report("finger creator", finger), 1;
  if (!cvbTemplateCreatorInitString(iris, "iris")) return report("iris creator", iris), 1;

  faceGallery = openGallery("face", "face", 0);
  fingerGallery = openGallery("fingerprint", "rqfi", 0);
  irisGallery = openGallery("iris", "iris", 0);
  if (faceGallery == NULL || fingerGallery == NULL || irisGallery == NULL) return 1;

  for (k = 0; k < PERSONS; ++k) {
    const uint64_t person = (uint64_t)k + 1;
    path(file, sizeof file, dataDir, "face/meds_ii/", enrolPhotos[k]);
    faces[k] = enrolFile(face, file, CVB_MODALITY_FACE, CVB_INSTANCE_FACE_FRONTAL, 0, CVB_CREATION_GALLERY_AND_PROBE,
                         person, 100 + person);
    path(file, sizeof file, dataDir, "fingerprint/nist_an2k_samples/tpcard_extracted/", rolledPrints[k]);
    prints[k] = enrolFile(finger, file, CVB_MODALITY_FINGERPRINT, CVB_INSTANCE_FINGER_RIGHT_INDEX,
                          CVB_IMPRESSION_NONLIVE_ROLLED, CVB_CREATION_GALLERY_AND_PROBE, person, 200 + person);
    if (faces[k] == NULL || !cvbTemplateMatcherAdd(faceGallery, faces[k], NULL)) failures += report("face add", faceGallery) + 1;
    if (prints[k] == NULL || !cvbTemplateMatcherAdd(fingerGallery, prints[k], NULL)) failures += report("finger add", fingerGallery) + 1;
  }
  path(file, sizeof file, dataDir, "iris/worldcoin_open_iris/", "anonymized.png");
  eye = enrolFile(iris, file, CVB_MODALITY_IRIS, CVB_INSTANCE_IRIS_LEFT, 0, CVB_CREATION_GALLERY, 1, 301);
  if (eye == NULL || !cvbTemplateMatcherAdd(irisGallery, eye, NULL)) failures += report("iris add", irisGallery) + 1;
  failures += !printCount("enrolled", "face", faceGallery) + !printCount("enrolled", "fingerprint", fingerGallery) +
              !printCount("enrolled", "iris", irisGallery);

  /* Closed and reopened: the records come back from disk. */
  cvbDestroyTemplateMatcher(&faceGallery);
  cvbDestroyTemplateMatcher(&fingerGallery);
  cvbDestroyTemplateMatcher(&irisGallery);
  faceGallery = openGallery("face", "face", 1);
  fingerGallery = openGallery("fingerprint", "rqfi", 1);
  irisGallery = openGallery("iris", "iris", 1);
  if (faceGallery == NULL || fingerGallery == NULL || irisGallery == NULL) return 1;
  failures += !printCount("reopened", "face", faceGallery) + !printCount("reopened", "fingerprint", fingerGallery) +
              !printCount("reopened", "iris", irisGallery);

  for (k = 0; k < 3; ++k) {
    path(file, sizeof file, dataDir, "face/meds_ii/", probePhotos[k]);
    probe = enrolFile(face, file, CVB_MODALITY_FACE, CVB_INSTANCE_FACE_FRONTAL, 0, CVB_CREATION_PROBE, 1000 + k,
                      1000 + k);
    failures += !identify(faceGallery, probe, "face", probePhotos[k], (uint64_t)k + 1);
    if (k == 0 && probe != NULL) failures += !verify("face", probe, faces[0], 1, 1);
    cvbDestroyIdRecord(&probe);
  }
  probe = enrolImage(finger, fingertip(), CVB_MODALITY_FINGERPRINT, CVB_INSTANCE_FINGER_RIGHT_INDEX,
                     CVB_IMPRESSION_NONLIVE_PLAIN, CVB_CREATION_PROBE, 2000, 2000);
  failures += !identify(fingerGallery, probe, "fingerprint", "right-index-from-slap", 1);
  if (probe != NULL) failures += !verify("rqfi", probe, prints[0], 1, 1);
  cvbDestroyIdRecord(&probe);
  /* The only iris sample there is, again as a probe: its own mate. */
  path(file, sizeof file, dataDir, "iris/worldcoin_open_iris/", "anonymized.png");
  probe = enrolFile(iris, file, CVB_MODALITY_IRIS, CVB_INSTANCE_IRIS_LEFT, 0, CVB_CREATION_PROBE, 3000, 3000);
  failures += !identify(irisGallery, probe, "iris", "anonymized.png", 1);
  if (probe != NULL && eye != NULL) failures += !verify("iris", probe, eye, 1, 1);
  cvbDestroyIdRecord(&probe);

  commonErrors(finger, faces[0]);

  for (k = 0; k < PERSONS; ++k) {
    cvbDestroyIdRecord(&faces[k]);
    cvbDestroyIdRecord(&prints[k]);
  }
  cvbDestroyIdRecord(&eye);
  cvbDestroyTemplateMatcher(&faceGallery);
  cvbDestroyTemplateMatcher(&fingerGallery);
  cvbDestroyTemplateMatcher(&irisGallery);
  cvbDestroyTemplateCreator(&face);
  cvbDestroyTemplateCreator(&finger);
  cvbDestroyTemplateCreator(&iris);
  printf("failures %d\n", failures);
  return failures == 0 ? 0 : 1;
}
