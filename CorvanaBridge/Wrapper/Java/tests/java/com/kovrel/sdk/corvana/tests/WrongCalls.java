package com.kovrel.sdk.corvana.tests;

import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.Common;
import com.kovrel.sdk.corvana.IdRecord;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.ImageCollection;
import com.kovrel.sdk.corvana.ImageDescriptor;
import com.kovrel.sdk.corvana.ResultList;
import com.kovrel.sdk.corvana.TemplateGenerator;
import com.kovrel.sdk.corvana.TemplateMatcher;
import com.kovrel.sdk.corvana.Verifier;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Random;
import java.util.stream.Stream;

/**
 * Run with the installed client folder and the sample data: the mistakes an
 * integrator makes first fail through the binding with false, the code and
 * a text naming the cause, as through the C interface; corrupt template
 * blocks are refused by the record, the gallery, identification and the
 * verifier.
 *
 * <pre>
 *   java ... WrongCalls CLIENT DATA
 * </pre>
 */
@SuppressWarnings("removal") // the binding's out parameters are boxed values it fills in
public final class WrongCalls {
  static final int FACE = 1, FINGERPRINT = 2, IRIS = 3;
  static final int FACE_FRONTAL = 11, FINGER_RIGHT_INDEX = 102, IRIS_LEFT = 200;
  static final int GALLERY = 1, PROBE = 2, GALLERY_AND_PROBE = 3;
  static final int STA = 5, LFA = 7, RQF = 151, RQM = 152, IRIS_CODE = 200;

  private final List<String> failures = new ArrayList<>();
  private final Path folder;

  private WrongCalls(Path folder) {
    this.folder = folder;
  }

  private void check(boolean condition, String what) {
    if (!condition) failures.add(what);
  }

  /** One failing call: the handle whose error it leaves, its code and a fragment of its text. */
  private void refused(String name, boolean result, long handle, int code, String fragment) {
    LastError error = LastError.read(handle);
    check(!result, name + ": returned true");
    check(error.code == code, name + ": code " + error.code + " (" + error.detail + "), expected " + code);
    check(error.detail.contains(fragment), name + ": \"" + error.detail + "\" lacks \"" + fragment + "\"");
  }

  static long enrol(long creator, String file, int modality, int instance, int creationType, long person) {
    long collection = ImageCollection.cvbCreateImageCollection();
    Long image = new Long(Image.cvbCreateImage());
    Long descriptor = new Long(ImageDescriptor.cvbCreateImageDescriptor());
    long record = IdRecord.cvbCreateIdRecord();
    ImageDescriptor.cvbImageDescriptorSetModality(descriptor, modality);
    ImageDescriptor.cvbImageDescriptorSetInstance(descriptor, instance);
    if (modality == FINGERPRINT) {
      ImageDescriptor.cvbImageDescriptorSetImpressionType(descriptor, 3);
      ImageDescriptor.cvbImageDescriptorSetDPI(descriptor, 500);
    }
    boolean ok = Image.cvbImageRead(image, file)
        && ImageCollection.cvbImageCollectionAddImage(collection, person, image, descriptor)
        && TemplateGenerator.cvbTemplateCreatorCreateTemplates(creator, collection, creationType, record, person,
            person);
    if (!ok) throw new AssertionError("enrolling " + file + ": " + LastError.of(creator));
    if (image != 0) Image.cvbDestroyImage(image);
    if (descriptor != 0) ImageDescriptor.cvbDestroyImageDescriptor(descriptor);
    ImageCollection.cvbDestroyImageCollection(collection);
    return record;
  }

  static byte[] part(long record, int modality, int instance, int algorithm, int type) {
    Long sample = new Long(0);
    long blob = Blob.cvbCreateBlob();
    byte[] bytes = null;
    if (IdRecord.cvbIdRecordGetSampleIdByIndex(record, modality, instance, 0, sample)
        && IdRecord.cvbIdRecordGetRawTemplateBlock(record, modality, instance, sample, algorithm, type, blob)) {
      bytes = Blob.cvbBlobGetData(blob);
    }
    Blob.cvbDestroyBlob(blob);
    if (bytes == null) throw new AssertionError("no part " + type + " of algorithm " + algorithm);
    return bytes;
  }

  static byte[] serialized(long record) {
    Long blob = new Long(0);
    if (!IdRecord.cvbIdRecordSerializeOut(record, blob)) throw new AssertionError(LastError.of(record));
    byte[] bytes = Blob.cvbBlobGetData(blob);
    Blob.cvbDestroyBlob(blob);
    return bytes;
  }

  static long recordOf(byte[] bytes) {
    long blob = Blob.cvbCreateBlob();
    Blob.cvbBlobLoadFromMemoryArray(blob, bytes);
    long record = IdRecord.cvbCreateIdRecord();
    if (!IdRecord.cvbIdRecordSerializeIn(record, blob)) throw new AssertionError(LastError.of(record));
    Blob.cvbDestroyBlob(blob);
    return record;
  }

  static byte[] randomBytes(int length) {
    byte[] bytes = new byte[length];
    new Random(1234).nextBytes(bytes);
    return bytes;
  }

  /**
   * The record's bytes with one block part replaced by damaged bytes of its
   * length, rebalanced from the end to the part's byte sum: the record's
   * stored checksums are sums of its parts' bytes, so such damage passes
   * them as damage written elsewhere would.
   */
  static byte[] withDamagedPart(byte[] record, byte[] part, byte[] damaged) {
    long difference = 0;
    for (int i = 0; i < part.length; ++i) difference += (part[i] & 0xFF) - (damaged[i] & 0xFF);
    for (int i = damaged.length - 1; i >= 16 && difference != 0; --i) {
      int value = damaged[i] & 0xFF;
      int moved = (int) Math.max(-value, Math.min(255 - value, difference));
      damaged[i] = (byte) (value + moved);
      difference -= moved;
    }
    if (difference != 0) throw new AssertionError("the damage cannot keep the part's byte sum");
    for (int at = 0; at + part.length <= record.length; ++at) {
      if (!Arrays.equals(record, at, at + part.length, part, 0, part.length)) continue;
      byte[] out = record.clone();
      System.arraycopy(damaged, 0, out, at, damaged.length);
      return out;
    }
    throw new AssertionError("the part is not in the record's bytes");
  }

  long matcher(String storage, String pipeline) {
    long matcher = TemplateMatcher.cvbCreateTemplateMatcher(0);
    check(TemplateMatcher.cvbTemplateMatcherInit(matcher, storage, folder.resolve(storage).toString(), false)
        && TemplateMatcher.cvbTemplateMatcherAddMatchingPipeline(matcher, pipeline), "open " + storage);
    return matcher;
  }

  void run(String client, String data) {
    check(Common.cvbSetGlobalConfigurationPath(client), "client folder " + client);
    // Eight query attributes per record, as the examples set before the first gallery.
    check(Common.cvbSetQueryLanguageSize(8), "query language size");
    long faceCreator = TemplateGenerator.cvbCreateTemplateCreator();
    long fingerCreator = TemplateGenerator.cvbCreateTemplateCreator();
    long irisCreator = TemplateGenerator.cvbCreateTemplateCreator();
    check(TemplateGenerator.cvbTemplateCreatorInit(faceCreator, "face")
        && TemplateGenerator.cvbTemplateCreatorInit(fingerCreator, "fingerprint")
        && TemplateGenerator.cvbTemplateCreatorInit(irisCreator, "iris"), "the shipped creators");
    String photos = data + "/face/meds_ii/";
    long face = enrol(faceCreator, photos + "S001-01-t10_01.jpg", FACE, FACE_FRONTAL, GALLERY_AND_PROBE, 1);
    long faceProbe = enrol(faceCreator, photos + "S001-02-t10_01.jpg", FACE, FACE_FRONTAL, PROBE, 1);
    long print = enrol(fingerCreator, data + "/fingerprint/nist_an2k_samples/tpcard_extracted/fgp02_R_index_rolled.wsq",
        FINGERPRINT, FINGER_RIGHT_INDEX, GALLERY_AND_PROBE, 1);
    long eyeGallery = enrol(irisCreator, data + "/iris/worldcoin_open_iris/anonymized.png", IRIS, IRIS_LEFT, GALLERY, 1);
    long results = ResultList.cvbCreateResultList();

    // 1. Corrupt blocks: refused by the record, the gallery, identification and the verifier.
    int[][] kinds = {{STA, FACE, FACE_FRONTAL}, {LFA, FACE, FACE_FRONTAL}, {RQF, FINGERPRINT, FINGER_RIGHT_INDEX},
        {RQM, FINGERPRINT, FINGER_RIGHT_INDEX}};
    for (int[] kind : kinds) {
      long source = kind[1] == FACE ? face : print;
      byte[] gallery = part(source, kind[1], kind[2], kind[0], GALLERY);
      long record = IdRecord.cvbCreateIdRecord();
      long blob = Blob.cvbCreateBlob();
      Blob.cvbBlobLoadFromMemoryArray(blob, randomBytes(gallery.length));
      refused("random bytes as algorithm " + kind[0],
          IdRecord.cvbIdRecordAddRawTemplateBlock(record, kind[1], kind[2], 1, kind[0], GALLERY, blob), record, 300,
          "template block in the added block");
      Blob.cvbDestroyBlob(blob);
      IdRecord.cvbDestroyIdRecord(record);

      long corrupt = recordOf(withDamagedPart(serialized(source), gallery, randomBytes(gallery.length)));
      String storage = kind[1] == FACE ? "face" : "fingerprint";
      String pipeline = kind[1] == FACE ? "face" : kind[0] == RQF ? "rqf" : "rqm";
      long matcher = matcher(storage, pipeline);
      refused("gallery add of a corrupt algorithm " + kind[0],
          TemplateMatcher.cvbTemplateMatcherAdd(matcher, corrupt, null), matcher, 300, "in the record of person 1");
      Integer count = new Integer(-1);
      check(TemplateMatcher.cvbTemplateMatcherGetNumberOfIdRecords(matcher, count) && count == 0, "nothing stored");
      long verifier = Verifier.cvbCreateVerifier();
      check(Verifier.cvbVerifierInit(verifier, pipeline), "verifier " + pipeline);
      refused("verify against a corrupt reference of algorithm " + kind[0],
          Verifier.cvbVerifierVerify(verifier, source, corrupt, results, 0), verifier, 300, "in the reference record");
      Verifier.cvbDestroyVerifier(verifier);
      TemplateMatcher.cvbDestroyTemplateMatcher(matcher);
      IdRecord.cvbDestroyIdRecord(corrupt);
    }
    byte[] faceProbePart = part(faceProbe, FACE, FACE_FRONTAL, STA, PROBE);
    long corruptProbe = recordOf(withDamagedPart(serialized(faceProbe), faceProbePart,
        randomBytes(faceProbePart.length)));
    long faces = matcher("face", "face");
    check(TemplateMatcher.cvbTemplateMatcherAdd(faces, face, null), "enrol a face: " + LastError.of(faces));
    refused("identify with a corrupt probe",
        TemplateMatcher.cvbTemplateMatcherIdentify(faces, corruptProbe, 0, results, 0), faces, 300,
        "Corrupt sta template block in the probe record");

    // 2. A pipeline added before init is kept.
    long early = TemplateMatcher.cvbCreateTemplateMatcher(0);
    Integer candidates = new Integer(0);
    check(TemplateMatcher.cvbTemplateMatcherAddMatchingPipeline(early, "face")
        && TemplateMatcher.cvbTemplateMatcherInit(early, "face", folder.resolve("early").toString(), false)
        && TemplateMatcher.cvbTemplateMatcherAdd(early, face, null)
        && TemplateMatcher.cvbTemplateMatcherIdentify(early, faceProbe, 0, results, 0)
        && ResultList.cvbResultListNumberResults(results, candidates) && candidates == 1,
        "a pipeline added before init: " + candidates + " candidates, " + LastError.of(early));
    TemplateMatcher.cvbDestroyTemplateMatcher(early);

    // 3. The verifier across modalities, 4. records of the wrong creation type, and the texts.
    long faceVerifier = Verifier.cvbCreateVerifier(), irisVerifier = Verifier.cvbCreateVerifier();
    check(Verifier.cvbVerifierInit(faceVerifier, "face") && Verifier.cvbVerifierInit(irisVerifier, "iris"), "verifiers");
    refused("face verifier, finger records", Verifier.cvbVerifierVerify(faceVerifier, print, print, results, 0),
        faceVerifier, 1, "The probe holds no templates of the pipeline's modalities");
    refused("iris verifier, face records", Verifier.cvbVerifierVerify(irisVerifier, faceProbe, face, results, 0),
        irisVerifier, 1, "the pipeline compares iris");
    refused("gallery-only record as probe", Verifier.cvbVerifierVerify(irisVerifier, eyeGallery, eyeGallery, results, 0),
        irisVerifier, 14, "The probe holds no probe data the pipeline compares");
    long unknown = TemplateMatcher.cvbCreateTemplateMatcher(0);
    refused("unknown storage id", TemplateMatcher.cvbTemplateMatcherInit(unknown, "no-such-storage",
        folder.toString(), false), unknown, 1, "Unknown storage id 'no-such-storage'");
    refused("identify after a failed init", TemplateMatcher.cvbTemplateMatcherIdentify(unknown, faceProbe, 0, results,
        0), unknown, 200, "The template matcher is not initialised: its cvbTemplateMatcherInit failed");
    refused("slot too high", TemplateMatcher.cvbTemplateMatcherIdentify(faces, faceProbe, 0, results, 4), faces, 3,
        "probe slot 4 is not below maxNumberOfParallelProbes");
    check(LastError.read(0).detail.equals("Could not retrieve error details: the handle is null."),
        "null handle: " + LastError.of(0));

    Verifier.cvbDestroyVerifier(faceVerifier);
    Verifier.cvbDestroyVerifier(irisVerifier);
    TemplateMatcher.cvbDestroyTemplateMatcher(unknown);
    TemplateMatcher.cvbDestroyTemplateMatcher(faces);
    for (long record : new long[] {face, faceProbe, print, eyeGallery, corruptProbe}) IdRecord.cvbDestroyIdRecord(record);
    ResultList.cvbDestroyResultList(results);
    TemplateGenerator.cvbDestroyTemplateCreator(faceCreator);
    TemplateGenerator.cvbDestroyTemplateCreator(fingerCreator);
    TemplateGenerator.cvbDestroyTemplateCreator(irisCreator);
  }

  public static void main(String[] args) throws IOException {
    if (args.length != 2) throw new IllegalArgumentException("usage: WrongCalls CLIENT DATA");
    Path folder = Files.createTempDirectory("wrong-calls");
    WrongCalls calls = new WrongCalls(folder);
    try {
      calls.run(args[0], args[1]);
    } finally {
      try (Stream<Path> paths = Files.walk(folder)) {
        paths.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
      }
    }
    for (String failure : calls.failures) System.out.println("FAILED " + failure);
    if (!calls.failures.isEmpty()) System.exit(1);
    System.out.println("every wrong call was refused with its code and cause");
  }
}
