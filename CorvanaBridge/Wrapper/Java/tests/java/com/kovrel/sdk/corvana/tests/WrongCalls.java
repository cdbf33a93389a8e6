package com.kovrel.sdk.corvana.tests;

import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.Common;
import com.kovrel.sdk.corvana.IdRecord;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.ImageCollection;
import com.kovrel.sdk.corvana.ImageDescriptor;
import com.kovrel.sdk.corvana.ResultList;
import com.kovrel.sdk.corvana.StandardFaceImageGenerator;
import com.kovrel.sdk.corvana.TemplateGenerator;
import com.kovrel.sdk.corvana.TemplateMatcher;
import com.kovrel.sdk.corvana.Verifier;
import java.io.IOException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Map;
import java.util.TreeMap;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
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
 *   java ... WrongCalls CLIENT DATA HEADER ROWS
 * </pre>
 * Then the C interface's state table (its header and rows) through the
 * binding, for every native's handle.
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
    check(Common.cvbSetGlobalConfigurationPath(client) && LastError.read(0).code == 0
        && LastError.read(0).message.equals("No Error"), "the library outcome after a success: " + LastError.of(0));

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

  // --- the state table through the binding ---

  /** The C header's functions: name to parameter types, in order. */
  static Map<String, List<String>> headerFunctions(Path header) throws IOException {
    String text = Files.readString(header);
    text = text.replaceAll("(?s)/\\*.*?\\*/", " ").replaceAll("//[^\n]*", " ").replaceAll("#[^\n]*", " ")
        .replaceAll("\\s+", " ");
    Map<String, List<String>> functions = new TreeMap<>();
    Matcher prototype = Pattern.compile("([A-Za-z_][\\w \\*]*?)\\b([A-Za-z_]\\w*) ?\\(([^;{}()]*)\\) ?;").matcher(text);
    while (prototype.find()) {
      if (prototype.group(1).trim().startsWith("typedef")) continue;
      List<String> types = new ArrayList<>();
      String params = prototype.group(3).trim();
      if (!params.isEmpty() && !params.equals("void")) {
        for (String param : params.split(",")) {
          String type = param.trim().replaceAll("\\[\\w*\\]$", "").replaceAll("[A-Za-z_]\\w*$", "").trim();
          types.add(type.replace(" *", "*"));
        }
      }
      functions.put(prototype.group(2), types);
    }
    return functions;
  }

  /** The state table's rows (rows.txt): name to kind. */
  static Map<String, String> rows(Path file) throws IOException {
    Map<String, String> rows = new TreeMap<>();
    for (String line : Files.readAllLines(file)) {
      String[] words = line.replaceAll("#.*", "").trim().split("\\s+");
      if (words.length == 2) rows.put(words[0], words[1]);
    }
    return rows;
  }

  static boolean isHandle(String type) {
    return type.replace("const ", "").matches("Cvb\\w+Handle");
  }

  static String folded(String text) {
    return text.toLowerCase().replaceAll("[^a-z0-9]", "");
  }

  /** A value of a parameter type that the binding passes on unrefused. */
  static Object valueOf(Class<?> type) {
    if (type == long.class) return 1L;
    if (type == int.class) return 1;
    if (type == boolean.class) return false;
    if (type == float.class) return 1.0f;
    if (type == double.class) return 1.0;
    if (type == short.class) return (short) 1;
    if (type == byte.class) return (byte) 1;
    if (type == String.class) return "x";
    if (type == Long.class) return new Long(0);
    if (type == Integer.class) return new Integer(0);
    if (type == Float.class) return new Float(0);
    if (type == Boolean.class) return new Boolean(false);  // the binding writes no shared instance
    if (type == Short.class) return new Short((short) 0);
    if (type == Double.class) return new Double(0);
    if (type == StringBuffer.class) return new StringBuffer();
    if (type.isArray()) return java.lang.reflect.Array.newInstance(type.getComponentType(), 8);
    return null;
  }

  /**
   * Every public native of the binding whose first parameter is the handle
   * of the C function of its name: with that handle null, not a handle, of
   * another kind, and for the rows marked initialised never initialised and
   * after a failed Init, the call fails and the handle's error state (the
   * thread's library outcome for null and dead ones) gives the code of the C
   * table and a text naming the handle's kind.
   */
  void stateTable(Path header, Path rowsFile, String client) throws IOException {
    Map<String, List<String>> functions = headerFunctions(header);
    Map<String, String> rows = rows(rowsFile);
    check(functions.keySet().equals(rows.keySet()), "the rows and the header's functions differ");
    long blob = Blob.cvbCreateBlob(), results = ResultList.cvbCreateResultList();
    long notAHandle = 16;
    Map<String, long[]> unready = new TreeMap<>();  // C type to {never, failed, code}
    long failedCreator = TemplateGenerator.cvbCreateTemplateCreator();
    TemplateGenerator.cvbTemplateCreatorInit(failedCreator, "nosuchsection");
    unready.put("CvbTemplateCreatorHandle", new long[] {TemplateGenerator.cvbCreateTemplateCreator(), failedCreator, 2});
    long failedMatcher = TemplateMatcher.cvbCreateTemplateMatcher(0);
    TemplateMatcher.cvbTemplateMatcherInit(failedMatcher, "no-such-storage", folder.toString(), false);
    unready.put("CvbTemplateMatcherHandle", new long[] {TemplateMatcher.cvbCreateTemplateMatcher(0), failedMatcher, 200});
    long failedVerifier = Verifier.cvbCreateVerifier();
    Verifier.cvbVerifierInit(failedVerifier, "nosuch");
    unready.put("CvbVerifierHandle", new long[] {Verifier.cvbCreateVerifier(), failedVerifier, 200});
    long failedStandard = StandardFaceImageGenerator.cvbCreateStandardImageCreator();
    StandardFaceImageGenerator.cvbStandardImageCreatorInit(failedStandard, FINGERPRINT, 0);
    unready.put("CvbStandardImageCreatorHandle",
        new long[] {StandardFaceImageGenerator.cvbCreateStandardImageCreator(), failedStandard, 11001});
    int methods = 0, calls = 0;
    for (String name : NATIVE_CLASSES) {
      Class<?> owner;
      try {
        owner = Class.forName("com.kovrel.sdk.corvana." + name);
      } catch (ClassNotFoundException e) {
        check(false, "binding class " + name + " missing");
        continue;
      }
      for (Method method : owner.getDeclaredMethods()) {
        if (!Modifier.isPublic(method.getModifiers()) || !Modifier.isNative(method.getModifiers())) continue;
        List<String> types = functions.get(method.getName());
        String row = rows.get(method.getName());
        Class<?>[] parameters = method.getParameterTypes();
        if (types == null || row == null || (!row.equals("checked") && !row.equals("initialised"))) continue;
        if (parameters.length == 0 || parameters[0] != long.class || types.isEmpty() || !isHandle(types.get(0))) continue;
        ++methods;
        String type = types.get(0).replace("const ", "");
        String kind = folded(type.substring(3, type.length() - 6));
        long other = type.equals("CvbResultListHandle") ? blob : results;
        List<long[]> states = new ArrayList<>();  // handle, expected code
        states.add(new long[] {0, 2});
        states.add(new long[] {notAHandle, 2});
        states.add(new long[] {other, 2});
        if (BINDING_ONLY.contains(method.getName())) continue;
        // Handles of the other arguments are checked before an Init's state
        // by some calls: the C table runs those with live handles.
        boolean onlyHandle = types.stream().skip(1).noneMatch(WrongCalls::isHandle);
        if (row.equals("initialised") && unready.containsKey(type) && onlyHandle) {
          states.add(new long[] {unready.get(type)[0], unready.get(type)[2]});
          states.add(new long[] {unready.get(type)[1], unready.get(type)[2]});
        }
        for (long[] state : states) {
          Object[] arguments = new Object[parameters.length];
          for (int i = 1; i < parameters.length; ++i) arguments[i] = valueOf(parameters[i]);
          arguments[0] = state[0];
          String what = owner.getSimpleName() + "." + method.getName() + " with handle " + state[0];
          Object result = null;
          // A success of a library-wide call: the outcome read below is this call's.
          Common.cvbSetGlobalConfigurationPath(client);
          try {
            result = method.invoke(null, arguments);
          } catch (java.lang.reflect.InvocationTargetException e) {
            // The binding's form of a failure for natives that return data.
            check(e.getCause() instanceof com.kovrel.cvb.CustomException, what + ": threw " + e.getCause());
          } catch (ReflectiveOperationException e) {
            check(false, what + ": " + e);
            continue;
          }
          ++calls;
          boolean empty = result != null && result.getClass().isArray() && java.lang.reflect.Array.getLength(result) == 0;
          check(result == null || empty || Boolean.FALSE.equals(result) || Long.valueOf(0).equals(result),
              what + ": returned " + result);
          LastError error = LastError.read(state[0]);
          check(error.code == state[1], what + ": code " + error.code + " (" + error.detail + "), expected " + state[1]);
          String text = folded(error.detail);
          check(text.contains(kind) || text.contains("notinitiali") || (kind.equals("resultlist")
              && text.contains("templatematcherresult")) || (kind.equals("templatematcherconfiguration")
              && text.contains("multipassconfig")), what + ": \"" + error.detail + "\" does not name " + kind);
        }
      }
    }
    check(methods > 200, "only " + methods + " natives with a handle were found");
    System.out.println("state table: " + methods + " natives, " + calls + " calls");
  }

  /** Natives of the binding that answer without their C function (fixed answers of their own). */
  private static final java.util.Set<String> BINDING_ONLY = java.util.Set.of("cvbResultListGetSIDSize");

  private static final String[] NATIVE_CLASSES = {
    "Common", "Core", "Blob", "IdRecord", "Image", "ImageCollection", "Roi", "LandmarkList", "WriteImageDescriptor",
    "ImageDescriptor", "ImageDescriptorList", "Quality", "TemplateGenerator", "StandardFaceImageGenerator",
    "FingerprintSegmentor", "FingerprintPosition", "TemplateMatcher", "TemplateMatcherConfiguration", "Verifier",
    "ProbeDescriptor", "ProbeSampleDescriptor", "ResultList"
  };

  public static void main(String[] args) throws IOException {
    if (args.length != 4) throw new IllegalArgumentException("usage: WrongCalls CLIENT DATA HEADER ROWS");
    Path folder = Files.createTempDirectory("wrong-calls");
    WrongCalls calls = new WrongCalls(folder);
    try {
      calls.run(args[0], args[1]);
      calls.stateTable(Path.of(args[2]), Path.of(args[3]), args[0]);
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
