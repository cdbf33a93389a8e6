/* A plain C99 caller that verifies face photos 1:1 through the flat C
 * interface: one record per photo from the template creator (face, accurate
 * creation, sta and lfa), then every ordered pair of records under the
 * verifier's pipelines "sta" and "lfa". Prints "i j pipeline score" per pair
 * ("i j pipeline -" when the verification fails) after "records n". The
 * configuration comes from the environment. Arguments: photo files. */
#include "CorvanaBridge.h"

#include <stdio.h>

#define MAX_PHOTOS 128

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
  cvbDestroyImage(&image);
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImageCollection(&collection);
  if (!ok) cvbDestroyIdRecord(&record);
  return record;
}

int main(int argc, char** argv) {
  static const int algorithms[] = {5, 7}; /* sta, lfa */
  static const char* const pipelines[] = {"sta", "lfa"};
  CvbIdRecordHandle records[MAX_PHOTOS];
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  CvbResultListHandle results = cvbCreateResultList();
  int count = argc - 1 < MAX_PHOTOS ? argc - 1 : MAX_PHOTOS;
  int i, j, p;
  if (!cvbTemplateCreatorInit(creator, 1, 1, algorithms, 2, 1)) {
    fprintf(stderr, "template creator not initialised\n");
    return 1;
  }
  for (i = 0; i < count; ++i) records[i] = recordOf(creator, argv[i + 1], (uint64_t)(i + 1));
  printf("records %d\n", count);
  for (p = 0; p < 2; ++p) {
    CvbVerifierHandle verifier = cvbCreateVerifier();
    if (!cvbVerifierInit(verifier, pipelines[p])) {
      fprintf(stderr, "verifier %s not initialised\n", pipelines[p]);
      return 1;
    }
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
      }
    }
    cvbDestroyVerifier(&verifier);
  }
  for (i = 0; i < count; ++i)
    if (records[i] != NULL) cvbDestroyIdRecord(&records[i]);
  cvbDestroyResultList(&results);
  cvbDestroyTemplateCreator(&creator);
  return 0;
}
