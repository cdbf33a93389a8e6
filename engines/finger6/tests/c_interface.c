/* Drives every export of libFylgor6T.so from plain C: null and bad arguments
 * as a table of result codes, and the flows whose parts are built. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "Fylgor6T.h"

/* Mismatches add up here instead of stopping the run, so one bad result does not hide the later
   ones; main turns a non-zero count into exit status 1. */
static int failures = 0;

/* Takes both values as long, so result codes, byte counts and 0-or-1 conditions share one check;
   floats must be scaled and cast by the caller. */
static void expect(const char* what, long got, long wanted) {
  if (got != wanted) {
    printf("FAIL %s: got %ld, wanted %ld\n", what, got, wanted);
    ++failures;
  }
}

/* The steps share h, size, out and the score variables, so their order matters: several checks
   read what an earlier call left behind. */
int main(void) {
  EngineHandle* h = NULL;
  EngineHandle* none = NULL;
  SearchParams params;
  uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  uint8_t mask[16] = {0};
  uint8_t dib[1100];
  uint8_t out[16408];
  uint8_t quality = 0;
  uint32_t size = sizeof dib;
  /* The scores start at 9 so that a later 0 proves the library wrote it. */
  uint32_t scoreA = 9;
  int32_t scoreB = 9;
  float score = 9.0f;
  void* templ = NULL;
  uint8_t* image;
  /* A file that does not exist: a name inside a fresh folder of our own. */
  const char* tmp = getenv("TMPDIR") != NULL && getenv("TMPDIR")[0] != '\0' ? getenv("TMPDIR") : "/tmp";
  char folder[4096];
  /* Eight bytes more than folder: "/x.bmp" and its terminator need seven, so even a full folder
     name fits. */
  char missing[4096 + 8];
  /* mkdtemp replaces the six X's in place, so they must end the string; a TMPDIR long enough to
     cut them off ends the test at the next check. */
  snprintf(folder, sizeof folder, "%s/finger6-c-XXXXXX", tmp);
  if (mkdtemp(folder) == NULL) {
    printf("FAIL cannot make a temporary folder\n");
    return 1;
  }
  snprintf(missing, sizeof missing, "%s/x.bmp", folder);

  expect("init null", VU6Z_IREDinitSDK(NULL), -4);
  expect("init", VU6Z_IREDinitSDK(&h), 0);

  expect("set null handle", VU6Z_IREDsetSearchParams(NULL, &params), -4);
  expect("set null record", VU6Z_IREDsetSearchParams(h, NULL), -4);
  expect("get null handle", VU6Z_IREDgetSearchParams(NULL, &params), -4);
  expect("get null record", VU6Z_IREDgetSearchParams(h, NULL), -4);
  expect("get", VU6Z_IREDgetSearchParams(h, &params), 0);
  /* Read before any set call, so these are the defaults of a fresh handle. */
  expect("no key: angle", params.angle, 180);
  expect("no key: displacement", params.displacement, 25);
  expect("no key: speed", params.speed, 0);
  /* Angle and displacement are changed along with the bad speed, so the next read shows that a
     refused record is dropped whole, not stored in part. */
  params.angle = 400;
  params.displacement = 99;
  params.speed = 3;
  expect("set speed 3", VU6Z_IREDsetSearchParams(h, &params), -4);
  expect("get after speed 3", VU6Z_IREDgetSearchParams(h, &params), 0);
  /* Packs two fields into one number: 180 * 1000 + 25 = 180025, the defaults again. */
  expect("speed 3 changed nothing", params.angle * 1000 + params.displacement, 180025);
  params.angle = 0;
  params.displacement = 0;
  params.speed = 2;
  expect("set clamps", VU6Z_IREDsetSearchParams(h, &params), 0);
  expect("get clamped", VU6Z_IREDgetSearchParams(h, &params), 0);
  /* 30022 unpacks to angle 30, displacement 2 and speed 2: both zeros were raised to their lower
     limits and the valid speed was kept. */
  expect("clamped", params.angle * 1000 + params.displacement * 10 + params.speed, 30022);

  expect("mask null handle", VU6Z_IREDSetMaskImage(NULL, mask, 4, 4), -4);
  expect("mask null", VU6Z_IREDSetMaskImage(h, NULL, 4, 4), -4);
  expect("mask width 0", VU6Z_IREDSetMaskImage(h, mask, 0, 4), -4);
  /* 1025 * 1024 = 1,049,600 is just over the limit. The mask array holds only 16 bytes, so the
     refusal has to come before the pixels are read. */
  expect("mask over 1,048,576", VU6Z_IREDSetMaskImage(h, mask, 1025, 1024), -4);
  /* 65536 * 65536 is 2^32, which wraps to 0 in 32 bits; a limit check on the wrapped product would
     not see the excess. */
  expect("mask huge product", VU6Z_IREDSetMaskImage(h, mask, 65536, 65536), -4);
  expect("mask", VU6Z_IREDSetMaskImage(h, mask, 4, 4), 0);

  /* With a null slot the call only reports the size in bytes, here exactly that of the out buffer;
     an unknown format reports 0. */
  expect("size of format 0", VU6Z_IREDallocateTemplateFmt(h, NULL, 0), 16408);
  expect("size of format 14", VU6Z_IREDallocateTemplateFmt(h, NULL, 14), 0);
  expect("allocate format 9", VU6Z_IREDallocateTemplateFmt(NULL, &templ, 9), 765);
  /* Index 764 is the last of the 765 bytes reported above, so this read also touches the end of
     the block. */
  expect("allocated zeroed", templ != NULL && ((uint8_t*)templ)[764] == 0, 1);
  expect("free", VU6Z_IREDfreeTemplate(NULL, &templ), 0);
  expect("freed pointer nulled", templ == NULL, 1);
  expect("free null slot", VU6Z_IREDfreeTemplate(NULL, NULL), -4);
  /* The slot was nulled by the free above, so this covers freeing the same slot twice. */
  expect("free null template", VU6Z_IREDfreeTemplate(NULL, &templ), 0);

  expect("bmp null handle", VU6Z_IREDreadBmp(NULL, "x.bmp", &size, dib), -4);
  expect("bmp missing file", VU6Z_IREDreadBmp(h, missing, &size, dib), -3);
  expect("bmp null buffer", VU6Z_IREDreadBmp(h, missing, &size, NULL), -3);

  expect("dib", VU6Z_IREDformatDIB(pixels, 3, 2, 500, &size, dib), 0);
  /* 40 header bytes + 1,024 palette bytes + 2 rows of 3 pixels padded to 4 = 1072. The variable
     held the capacity, 1100, going in and holds the bytes used coming out. */
  expect("dib size", (long)size, 1072);
  /* One byte less than the image needs, the tightest capacity that must be refused. */
  size = 1071;
  expect("dib short", VU6Z_IREDformatDIB(pixels, 3, 2, 500, &size, dib), -2);
  expect("dib null", VU6Z_IREDformatDIB(NULL, 3, 2, 500, &size, dib), -4);
  expect("dib ppi 0", VU6Z_IREDformatDIB(pixels, 3, 2, 0, &size, dib), -4);

  image = calloc(300 * 300, 1);
  expect("process null handle", VU6Z_IREDprocess(NULL, image, 300, 300, 500, 1, 0, 0, out, &size, &quality), -4);
  expect("process null out", VU6Z_IREDprocess(h, image, 300, 300, 500, 1, 0, 0, NULL, &size, &quality), -4);
  expect("process height 0", VU6Z_IREDprocess(h, image, 300, 0, 500, 1, 0, 0, out, &size, &quality), -4);
  expect("process format 13", VU6Z_IREDprocess(h, image, 300, 300, 500, 1, 0, 13, out, &size, &quality), -5);
  expect("process format 14", VU6Z_IREDprocess(h, image, 300, 300, 500, 1, 0, 14, out, &size, &quality), -5);
  /* an image without ridges has no usable fingerprint */
  expect("process blank image", VU6Z_IREDprocess(h, image, 300, 300, 500, 1, 0, 0, out, &size, &quality), -8);
  /* Format 14 gives -4 here but -5 through VU6Z_IREDprocess above; format 13 gives -5 in both. */
  expect("processDIB format 14", FG6TprocessDIB(h, dib, 3, 2, 500, 1, 0, 14, out, &size, &quality), -4);
  expect("processDIB format 13", FG6TprocessDIB(h, dib, 3, 2, 500, 1, 0, 13, out, &size, &quality), -5);
  expect("processDIB null handle", FG6TprocessDIB(NULL, dib, 3, 2, 500, 1, 0, 0, out, &size, &quality), -4);
  /* a DIB beyond 32 bits is refused before anything is read or allocated */
  expect("process beyond 32 bits", VU6Z_IREDprocess(h, image, 70000, 70000, 500, 1, 0, 0, out, &size, &quality), -2);
  free(image);
  image = calloc(2000 * 2000, 1);
  /* fitted to the frame and extracted; blank, so no usable fingerprint */
  expect("process 2000 x 2000 fitted",
         VU6Z_IREDprocess(h, image, 2000, 2000, 500, 1, 0, 7, out, &size, &quality), -8);
  free(image);

  memset(out, 0, sizeof out);
  /* Source and destination are the same buffer, so out holds a format 2 record afterwards, which
     the next two calls name as their source format. */
  expect("convert empty record", VU6Z_IREDconvertTemplate(out, 7, NULL, NULL, NULL, NULL, 2, 0, 0, NULL, NULL, out, &size), 0);
  expect("convert empty record: size", (long)size, 32);
  expect("convert null size", VU6Z_IREDconvertTemplate(out, 2, NULL, NULL, NULL, NULL, 7, 0, 0, NULL, NULL, out, NULL), -4);
  expect("convert to 13", VU6Z_IREDconvertTemplate(out, 2, NULL, NULL, NULL, NULL, 13, 0, 0, NULL, NULL, out, &size), -5);
  /* Cleared again because the conversion wrote into out. */
  memset(out, 0, sizeof out);
  expect("extract FG5C", VU6Z_IREDextractFG5CTemplate(out, out, &size), -3);
  expect("extract FG5C size", (long)size, 0);
  /* The failed extraction left size at 0 and the build still succeeds, so size is purely an output
     here. The 46 bytes stay in out for the decode below. */
  expect("build ILO", VU6Z_IREDbuildILOBIR(out, 1, 1, NULL, 0, 0, out, &size), 0);
  expect("build ILO: size", (long)size, 46);
  expect("build ILO null size", VU6Z_IREDbuildILOBIR(NULL, 1, 1, NULL, 0, 0, out, NULL), -4);
  expect("decode ILO null outputs", VU6Z_IREDdecodeILOBIR(out, NULL, NULL, NULL, NULL, NULL, NULL), -4);
  {
    static uint8_t recordA[13020], recordB[13020];
    uint8_t qualityA = 0, positionA = 0, qualityB = 0, positionB = 0;
    expect("decode ILO", VU6Z_IREDdecodeILOBIR(out, recordA, &qualityA, &positionA, recordB, &qualityB, &positionB), 0);
    expect("decode ILO: quality", qualityA, 1);
    /* Changing this one byte of the record that has just decoded is enough to have it refused with
       -3. */
    out[37] = 1;
    expect("decode ILO refused", VU6Z_IREDdecodeILOBIR(out, recordA, &qualityA, &positionA, recordB, &qualityB, &positionB), -3);
    memset(out, 0, sizeof out);
    /* Byte 18 carries the count in the source record; 251 is refused. The output goes to recordA,
       leaving out as the input alone. */
    out[18] = 251;
    expect("build ILO count 251", VU6Z_IREDbuildILOBIR(out, 1, 1, NULL, 0, 0, recordA, &size), -3);
  }

  /* All zeros again, so that no readable format 3 template is in out for the calls below. */
  memset(out, 0, sizeof out);
  expect("match null handle", VU6Z_IREDmatch(NULL, out, 7, out, 7, &scoreA, &scoreB, &score), -4);
  expect("match format 14", VU6Z_IREDmatch(h, out, 7, out, 14, &scoreA, &scoreB, &score), -4);
  expect("match format 0 unopened", VU6Z_IREDmatch(h, out, 0, out, 7, &scoreA, &scoreB, &score), -4);
  expect("match unreadable format 3", VU6Z_IREDmatch(h, out, 3, out, 7, &scoreA, &scoreB, &score), -3);
  expect("load unreadable format 3", VU6Z_IREDloadTemplate(h, 3, out), -3);
  expect("match unreadable: score B", scoreB, 0);
  /* Scaled by 1000 before the cast, so that a leftover fraction such as 0.5 would show as 500
     instead of truncating to 0. */
  expect("match unreadable: score", (long)(score * 1000), 0);

  expect("load null handle", VU6Z_IREDloadTemplate(NULL, 7, out), -4);
  expect("load format 14", VU6Z_IREDloadTemplate(h, 14, out), -4);
  expect("load format 0 unopened", VU6Z_IREDloadTemplate(h, 0, out), -4);
  /* matchEx compares against the template loaded earlier; no load on this handle has succeeded,
     hence -3. */
  expect("matchEx after a failed load", VU6Z_IREDmatchEx(h, out, 7, &scoreA, &scoreB, &score), -3);
  expect("matchEx null score", VU6Z_IREDmatchEx(h, out, 7, &scoreA, &scoreB, NULL), -4);

  expect("load integral", VU6Z_IREDloadTemplateIntegral(h, out), -7);
  expect("match integral", VU6Z_IREDmatchTemplateIntegral(h, out), -7);
  /* The integral calls answer -7 even for a null handle, where the other calls give -4. */
  expect("match integral null handle", VU6Z_IREDmatchTemplateIntegral(NULL, out), -7);

  /* Takes the address of the handle so that it can null the caller's copy; h must not be used for
     engine calls after this. */
  VU6Z_IREDcloseSDK(&h);
  expect("close nulls the handle", h == NULL, 1);
  /* Closing a null handle or a null slot has no result to check; the test is that the program gets
     past both calls. */
  VU6Z_IREDcloseSDK(&none);
  VU6Z_IREDcloseSDK(NULL);

  printf("%s\n", failures ? "FAILED" : "all exports answered as expected");
  /* rmdir removes only an empty folder, which holds as long as no call creates x.bmp. */
  rmdir(folder);
  return failures ? 1 : 0;
}
