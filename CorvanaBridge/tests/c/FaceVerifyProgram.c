/* A plain C99 caller that verifies face photos 1:1 through the flat C
 * interface: one record per photo from the template creator (face, accurate
 * creation, sta and lfa), then every ordered pair of records under the
 * verifier's pipelines "sta" and "lfa". Prints "i j pipeline score" per pair
 * ("i j pipeline -" when the verification fails) after "records n". The
 * configuration comes from the environment. Arguments: photo files.
 * With --hgm first, the records carry hgm only, made in the fast creation
 * mode as the framework's face verifier makes them, and the pipeline is "hgm".
 * With --visualise first, the records carry sta only and the first two are
 * compared under "sta" with the score visualisation; prints "results n",
 * "images n" and per image "image k width height lit brightest".
 * The program runs in a floating-point state of its own (rounding up,
 * flush-to-zero without denormals-are-zero); a call of the interface that
 * leaves another state behind ends it with exit code 2. */
#include "CorvanaBridge.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xmmintrin.h>

#define MAX_PHOTOS 128

/* Exception masks, rounding up, flush-to-zero. */
static const unsigned hostStateC = 0x1F80u | 0x4000u | 0x8000u;

/* Ends the program when the call named whatA changed the host's state; the
 * status flags (bits 0 to 5) are the program's own to collect. */
static void expectHostState(const char* whatA) {
  const unsigned state = _mm_getcsr() & ~0x3Fu;
  if (state == hostStateC) return;
  fprintf(stderr, "%s left the floating-point state 0x%04x, not 0x%04x\n", whatA, state, hostStateC);
  exit(2);
}

static CvbIdRecordHandle recordOf(CvbTemplateCreatorHandle creator, const char* file, uint64_t person) {
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbImageHandle image = cvbCreateImage();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  CvbIdRecordHandle record = cvbCreateIdRecord();
  int ok = cvbImageRead(image, file);
  cvbImageDescriptorSetModality(descriptor, 1);  /* face */
  cvbImageDescriptorSetInstance(descriptor, 11); /* frontal */
  ok = ok && cvbImageCollectionAddImage(collection, person, &image, &descriptor);
  ok = ok && cvbTemplateCreatorCreateTemplates(creator, collection, 3, record, person, 1);
  expectHostState("cvbTemplateCreatorCreateTemplates");
  cvbDestroyImage(&image);
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImageCollection(&collection);
  if (!ok) cvbDestroyIdRecord(&record);
  return record;
}

/* Prints the image's size, its pixels above 0 and its brightest pixel. */
static void printImage(int k, CvbImageHandle image) {
  CvbBlobHandle blob = NULL;
  const unsigned char* data = NULL;
  int width = -1, height = -1, size = 0, lit = 0, brightest = -1, b;
  cvbImageGetWidth(image, &width);
  cvbImageGetHeight(image, &height);
  if (cvbImageGetGrayscaleBlob(image, &blob) && cvbBlobGetDataPointer(blob, &data, &size)) {
    for (b = 0; b < size; ++b) {
      if (data[b] > 0) ++lit;
      if (data[b] > brightest) brightest = data[b];
    }
  }
  if (blob != NULL) cvbDestroyBlob(&blob);
  printf("image %d %d %d %d %d\n", k, width, height, lit, brightest);
}

/* The sta visualisation of the first two records at 30 pixels per eye
 * distance, on 169 grid landmarks with the eyes (76, 130) 60 pixels apart. */
static int visualise(CvbIdRecordHandle probe, CvbIdRecordHandle gallery) {
  static const int sta[] = {5};
  CvbVerifierHandle verifier = cvbCreateVerifier();
  CvbLandmarkListHandle landmarks = cvbCreateLandmarkListHandle();
  CvbResultListHandle results = cvbCreateResultList();
  CvbImageHandle images[2];
  int i, n = -1, ok;
  images[0] = cvbCreateImage();
  images[1] = cvbCreateImage();
  for (i = 0; i < 169; ++i) {
    int x = 100 + 12 * (i % 13), y = 80 + 12 * (i / 13);
    if (i == 76 || i == 130) {
      x = i == 76 ? 130 : 190;
      y = 150;
    }
    cvbLandmarkListAddFaceLandmark(landmarks, x, y, 0);
  }
  ok = probe != NULL && gallery != NULL && cvbVerifierInit(verifier, "sta") &&
       cvbVerifierScoreVisualization(verifier, probe, gallery, sta, 1, landmarks, 30, images, results) &&
       cvbResultListNumberResults(results, &n);
  if (!ok) {
    fprintf(stderr, "score visualisation failed\n");
  } else {
    printf("results %d\n", n);
    printf("images 1\n");
    printImage(0, images[0]);
  }
  for (i = 0; i < 2; ++i) cvbDestroyImage(&images[i]);
  cvbDestroyResultList(&results);
  cvbDestroyLandmarkListHandle(&landmarks);
  cvbDestroyVerifier(&verifier);
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  static const int staLfa[] = {5, 7};
  static const int hgmOnly[] = {1};
  static const char* const staLfaPipelines[] = {"sta", "lfa"};
  static const char* const hgmPipelines[] = {"hgm"};
  CvbIdRecordHandle records[MAX_PHOTOS];
  CvbTemplateCreatorHandle creator = NULL;
  CvbResultListHandle results = NULL;
  const int visualising = argc > 1 && strcmp(argv[1], "--visualise") == 0;
  const int hgm = argc > 1 && strcmp(argv[1], "--hgm") == 0;
  const int* algorithms = hgm ? hgmOnly : staLfa;
  const int algorithmCount = hgm || visualising ? 1 : 2;
  const int creationMode = hgm ? 2 : 1; /* fast : accurate */
  const char* const* pipelines = hgm ? hgmPipelines : staLfaPipelines;
  const int pipelineCount = hgm ? 1 : 2;
  char** photos = argv + 1 + visualising + hgm;
  int count = argc - 1 - visualising - hgm < MAX_PHOTOS ? argc - 1 - visualising - hgm : MAX_PHOTOS;
  int i, j, p;
  _mm_setcsr(hostStateC);
  creator = cvbCreateTemplateCreator();
  results = cvbCreateResultList();
  if (!cvbTemplateCreatorInit(creator, 1, creationMode, algorithms, algorithmCount, 1)) {
    fprintf(stderr, "template creator not initialised\n");
    return 1;
  }
  expectHostState("cvbTemplateCreatorInit");
  for (i = 0; i < count; ++i) records[i] = recordOf(creator, photos[i], (uint64_t)(i + 1));
  printf("records %d\n", count);
  if (visualising) {
    int failed = count < 2 || visualise(records[0], records[1]);
    for (i = 0; i < count; ++i)
      if (records[i] != NULL) cvbDestroyIdRecord(&records[i]);
    cvbDestroyResultList(&results);
    cvbDestroyTemplateCreator(&creator);
    return failed;
  }
  for (p = 0; p < pipelineCount; ++p) {
    CvbVerifierHandle verifier = cvbCreateVerifier();
    if (!cvbVerifierInit(verifier, pipelines[p])) {
      fprintf(stderr, "verifier %s not initialised\n", pipelines[p]);
      return 1;
    }
    expectHostState("cvbVerifierInit");
    for (i = 0; i < count; ++i) {
      for (j = 0; j < count; ++j) {
        float score = 0.0f;
        int n = 0;
        if (records[i] != NULL && records[j] != NULL && cvbVerifierVerify(verifier, records[i], records[j], results) &&
            cvbResultListNumberResults(results, &n) && n == 1 && cvbResultListGetScore(results, 0, 0, &score)) {
          printf("%d %d %s %.9g\n", i, j, pipelines[p], (double)score);
        } else {
          printf("%d %d %s -\n", i, j, pipelines[p]);
        }
        expectHostState("cvbVerifierVerify");
      }
    }
    cvbDestroyVerifier(&verifier);
  }
  for (i = 0; i < count; ++i)
    if (records[i] != NULL) cvbDestroyIdRecord(&records[i]);
  cvbDestroyResultList(&results);
  cvbDestroyTemplateCreator(&creator);
  expectHostState("cvbDestroyTemplateCreator");
  return 0;
}
