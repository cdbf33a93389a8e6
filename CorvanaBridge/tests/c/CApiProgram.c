/* A plain C99 caller of the flat C interface: blobs, checksums, errors,
 * enumeration texts and the registry report. Exits non-zero on the first
 * unexpected result. Argument: a writable folder. */
#include "CorvanaBridge.h"

#include <stdio.h>
#include <string.h>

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
    fprintf(stderr, "usage: %s <writable folder>\n", argv[0]);
    return 2;
  }
  cvbGetCorvanaVersion(&major, &minor, &revision, &build, &version);
  expect(major == 8 && minor == 7 && revision == 2 && build == 19045, "version numbers");
  blobs(argv[1]);
  errorsAndTexts();
  registryReport();
  return failures == 0 ? 0 : 1;
}
