import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.Common;
import com.kovrel.sdk.corvana.CustomException;
import com.kovrel.sdk.corvana.IdRecord;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.ImageCollection;
import com.kovrel.sdk.corvana.ImageDescriptor;
import com.kovrel.sdk.corvana.ResultList;
import com.kovrel.sdk.corvana.TemplateGenerator;
import com.kovrel.sdk.corvana.TemplateMatcher;
import com.kovrel.sdk.corvana.Verifier;

/**
 * Enrols and identifies through the Java binding with the station's shipped
 * configuration; the same road and the same output lines as the C example
 * (examples/c/enrol_identify.c).
 *
 * <pre>
 *   java -Djava.library.path=CLIENT/bin -cp CLIENT/java/CorvanaJni.jar:. EnrolIdentify CLIENT DATA GALLERY
 * </pre>
 *
 * The environment variable STATION_SCRIPTS names CLIENT/scripts (the face
 * template scripts read their node layouts from there).
 */
@SuppressWarnings("removal") // the binding's out parameters are boxed values it fills in
public final class EnrolIdentify {
  static final int FACE = 1, FINGERPRINT = 2, IRIS = 3;
  static final int FACE_FRONTAL = 11, FINGER_RIGHT_INDEX = 102, IRIS_LEFT = 200;
  static final int NONLIVE_PLAIN = 2, NONLIVE_ROLLED = 3, LIVE_PLAIN = 0;
  static final int GALLERY = 1, PROBE = 2, GALLERY_AND_PROBE = 3;
  static final int LFA = 7;

  static final String[] ENROL_PHOTOS = {"S001-01-t10_01.jpg", "S006-01-t10_01.jpg", "S008-01-t10_01.jpg",
      "S002-01-t10_01.jpg", "S003-01-t10_01.jpg"};
  static final String[] PROBE_PHOTOS = {"S001-02-t10_01.jpg", "S006-02-t10_01.jpg", "S008-02-t10_01.jpg"};
  // Person 1 has the card's right index finger; the other rolled fingers stand
  // in for the other persons' right index fingers.
  static final String[] ROLLED_PRINTS = {"fgp02_R_index_rolled.wsq", "fgp03_R_middle_rolled.wsq",
      "fgp04_R_ring_rolled.wsq", "fgp07_L_index_rolled.wsq", "fgp08_L_middle_rolled.wsq"};
  // The right index fingertip in the right-hand slap: left, top, right, bottom.
  static final int[] INDEX_TIP_BOX = {100, 470, 420, 910};

  final String client, data, gallery;
  int failures;

  EnrolIdentify(String client, String data, String gallery) {
    this.client = client;
    this.data = data;
    this.gallery = gallery;
  }

  /** The handle's error on one line: the text's line ends become " | ". */
  static String errorOf(long handle) {
    Integer code = new Integer(0), severity = new Integer(0);
    StringBuffer message = new StringBuffer(), detail = new StringBuffer();
    CustomException.cvbGetLastErrorVerbose(handle, code, message, detail, severity);
    return "code " + code + " " + detail.toString().replace("\n", " | ");
  }

  boolean report(String what, long handle) {
    System.err.println(what + " failed: " + errorOf(handle));
    return false;
  }

  /** One image with its descriptor into a new record; 0 on failure. */
  long enrolImage(long creator, long imageHandle, int modality, int instance, int impression, int creationType,
      long person, long transaction) {
    long collection = ImageCollection.cvbCreateImageCollection();
    Long image = new Long(imageHandle);
    Long descriptor = new Long(ImageDescriptor.cvbCreateImageDescriptor());
    long record = IdRecord.cvbCreateIdRecord();
    ImageDescriptor.cvbImageDescriptorSetModality(descriptor, modality);
    ImageDescriptor.cvbImageDescriptorSetInstance(descriptor, instance);
    if (modality == FINGERPRINT) {
      ImageDescriptor.cvbImageDescriptorSetImpressionType(descriptor, impression);
      ImageDescriptor.cvbImageDescriptorSetDPI(descriptor, 500);
    }
    boolean ok = ImageCollection.cvbImageCollectionAddImage(collection, transaction, image, descriptor)
        || report("adding the image", collection);
    ok = ok && (TemplateGenerator.cvbTemplateCreatorCreateTemplates(creator, collection, creationType, record,
        person, transaction) || report("creating templates", creator));
    if (image != 0) Image.cvbDestroyImage(image);
    if (descriptor != 0) ImageDescriptor.cvbDestroyImageDescriptor(descriptor);
    ImageCollection.cvbDestroyImageCollection(collection);
    if (!ok) {
      IdRecord.cvbDestroyIdRecord(record);
      return 0;
    }
    return record;
  }

  long enrolFile(long creator, String file, int modality, int instance, int impression, int creationType,
      long person, long transaction) {
    long image = Image.cvbCreateImage();
    if (!Image.cvbImageRead(image, file)) {
      report(file, image);
      Image.cvbDestroyImage(image);
      return 0;
    }
    return enrolImage(creator, image, modality, instance, impression, creationType, person, transaction);
  }

  /** The right index fingertip cut from the slap; 0 on failure. */
  long fingertip() {
    long slap = Image.cvbCreateImage();
    Integer width = new Integer(0), height = new Integer(0);
    Long pixels = new Long(0);
    long tip = 0;
    String file = data + "/fingerprint/nist_an2k_samples/tpcard_extracted/fgp13_R_four_finger_slap.wsq";
    if (Image.cvbImageRead(slap, file) && Image.cvbImageGetWidth(slap, width) && Image.cvbImageGetHeight(slap, height)
        && Image.cvbImageGetGrayscaleBlob(slap, pixels)) {
      byte[] all = Blob.cvbBlobGetData(pixels);
      int w = INDEX_TIP_BOX[2] - INDEX_TIP_BOX[0], h = INDEX_TIP_BOX[3] - INDEX_TIP_BOX[1];
      byte[] cut = new byte[w * h];
      for (int y = 0; y < h; ++y) {
        System.arraycopy(all, (INDEX_TIP_BOX[1] + y) * width + INDEX_TIP_BOX[0], cut, y * w, w);
      }
      tip = Image.cvbCreateImage();
      if (!Image.cvbImageLoadRaw(tip, cut, w, h, 0, 0)) {
        report("loading the fingertip", tip);
        Image.cvbDestroyImage(tip);
        tip = 0;
      }
    } else {
      report("reading the slap", slap);
    }
    if (pixels != 0) Blob.cvbDestroyBlob(pixels);
    Image.cvbDestroyImage(slap);
    return tip;
  }

  long openGallery(String storage, String pipeline, boolean recover) {
    long matcher = TemplateMatcher.cvbCreateTemplateMatcher(0);
    if (!TemplateMatcher.cvbTemplateMatcherInit(matcher, storage, gallery + "/" + storage, recover)
        || !TemplateMatcher.cvbTemplateMatcherAddMatchingPipeline(matcher, pipeline)) {
      report(storage, matcher);
      TemplateMatcher.cvbDestroyTemplateMatcher(matcher);
      return 0;
    }
    return matcher;
  }

  void printCount(String what, String modality, long matcher) {
    Integer count = new Integer(0);
    if (TemplateMatcher.cvbTemplateMatcherGetNumberOfIdRecords(matcher, count)) {
      System.out.println(what + " " + modality + " " + count);
    } else {
      failures++;
      report(what, matcher);
    }
  }

  void identify(long matcher, long probe, String modality, String name, long expected) {
    long results = ResultList.cvbCreateResultList();
    Integer count = new Integer(0);
    Long person = new Long(0), transaction = new Long(0);
    Float score = new Float(0);
    boolean ok = probe != 0
        && (TemplateMatcher.cvbTemplateMatcherIdentify(matcher, probe, 0, results, 0) || report("identify", matcher))
        && ResultList.cvbResultListNumberResults(results, count) && count > 0
        && ResultList.cvbResultListGetIds(results, 0, person, transaction)
        && ResultList.cvbResultListGetScore(results, 0, 0, score);
    if (ok) System.out.printf("identify %s %s first %d score %.4f%n", modality, name, person, score);
    if (!ok || person != expected) failures++;
    ResultList.cvbDestroyResultList(results);
  }

  void verify(String pipeline, long probe, long reference, long probePerson, long referencePerson) {
    long verifier = Verifier.cvbCreateVerifier();
    long results = ResultList.cvbCreateResultList();
    Float score = new Float(0);
    boolean ok = (Verifier.cvbVerifierInit(verifier, pipeline) || report("verifier", verifier))
        && (Verifier.cvbVerifierVerify(verifier, probe, reference, results, 0) || report("verify", verifier))
        && ResultList.cvbResultListGetScore(results, 0, 0, score);
    if (ok) {
      System.out.printf("verify %s %d %d score %.4f%n", pipeline, probePerson, referencePerson, score);
    } else {
      failures++;
    }
    ResultList.cvbDestroyResultList(results);
    Verifier.cvbDestroyVerifier(verifier);
  }

  static void printError(String what, long handle) {
    System.out.println("error " + what + " " + errorOf(handle));
  }

  /** Mistakes an integrator meets first, and what the library says. */
  void commonErrors(long fingerCreator, long faceRecord) {
    long image = Image.cvbCreateImage();
    long matcher = TemplateMatcher.cvbCreateTemplateMatcher(0);
    long creator = TemplateGenerator.cvbCreateTemplateCreator();
    long results = ResultList.cvbCreateResultList();
    if (!Image.cvbImageRead(image, "no-such-photo.jpg")) printError("read-missing-file", image);
    if (!TemplateMatcher.cvbTemplateMatcherInit(matcher, "no-such-storage", gallery, false)) {
      printError("unknown-storage", matcher);
    }
    if (!TemplateMatcher.cvbTemplateMatcherIdentify(matcher, faceRecord, 0, results, 0)) {
      printError("identify-uninitialised", matcher);
    }
    if (!TemplateGenerator.cvbTemplateCreatorInit(creator, FINGERPRINT, 1, new int[] {LFA}, 1, 1)) {
      printError("face-algorithm-for-fingers", creator);
    }
    // The library-wide calls have no handle: handle 0 reads their reason.
    if (!Common.cvbSetGlobalConfigurationPath("/no/such/client")) printError("missing-client-folder", 0);
    long made = enrolFile(fingerCreator, data + "/face/meds_ii/" + ENROL_PHOTOS[0], FINGERPRINT, FINGER_RIGHT_INDEX,
        LIVE_PLAIN, GALLERY_AND_PROBE, 99, 99);
    if (made == 0) {
      printError("face-photo-as-finger", fingerCreator);
    } else {
      IdRecord.cvbDestroyIdRecord(made);
    }
    TemplateGenerator.cvbDestroyTemplateCreator(creator);
    ResultList.cvbDestroyResultList(results);
    TemplateMatcher.cvbDestroyTemplateMatcher(matcher);
    Image.cvbDestroyImage(image);
  }

  int run() {
    if (!Common.cvbSetGlobalConfigurationPath(client)) {
      System.err.println("no client folder " + client);
      return 1;
    }
    // Eight query attributes per record (none are used here); set once, before
    // the first gallery opens.
    if (!Common.cvbSetQueryLanguageSize(8)) {
      System.err.println("query language size refused");
      return 1;
    }
    long face = TemplateGenerator.cvbCreateTemplateCreator();
    long finger = TemplateGenerator.cvbCreateTemplateCreator();
    long iris = TemplateGenerator.cvbCreateTemplateCreator();
    if (!TemplateGenerator.cvbTemplateCreatorInit(face, "face")) return report("face creator", face) ? 0 : 1;
    if (!TemplateGenerator.cvbTemplateCreatorInit(finger, "fingerprint")) return report("finger creator", finger) ? 0 : 1;
    if (!TemplateGenerator.cvbTemplateCreatorInit(iris, "iris")) return report("iris creator", iris) ? 0 : 1;

    long faceGallery = openGallery("face", "face", false);
    long fingerGallery = openGallery("fingerprint", "rqfi", false);
    long irisGallery = openGallery("iris", "iris", false);
    if (faceGallery == 0 || fingerGallery == 0 || irisGallery == 0) return 1;
    long[] faces = new long[ENROL_PHOTOS.length], prints = new long[ENROL_PHOTOS.length];
    for (int k = 0; k < ENROL_PHOTOS.length; ++k) {
      long person = k + 1;
      faces[k] = enrolFile(face, data + "/face/meds_ii/" + ENROL_PHOTOS[k], FACE, FACE_FRONTAL, 0, GALLERY_AND_PROBE,
          person, 100 + person);
      prints[k] = enrolFile(finger, data + "/fingerprint/nist_an2k_samples/tpcard_extracted/" + ROLLED_PRINTS[k],
          FINGERPRINT, FINGER_RIGHT_INDEX, NONLIVE_ROLLED, GALLERY_AND_PROBE, person, 200 + person);
      if (faces[k] == 0 || !TemplateMatcher.cvbTemplateMatcherAdd(faceGallery, faces[k], null)) {
        failures++;
        report("face add", faceGallery);
      }
      if (prints[k] == 0 || !TemplateMatcher.cvbTemplateMatcherAdd(fingerGallery, prints[k], null)) {
        failures++;
        report("finger add", fingerGallery);
      }
    }
    long eye = enrolFile(iris, data + "/iris/worldcoin_open_iris/anonymized.png", IRIS, IRIS_LEFT, 0, GALLERY, 1,
        301);
    if (eye == 0 || !TemplateMatcher.cvbTemplateMatcherAdd(irisGallery, eye, null)) {
      failures++;
      report("iris add", irisGallery);
    }
    printCount("enrolled", "face", faceGallery);
    printCount("enrolled", "fingerprint", fingerGallery);
    printCount("enrolled", "iris", irisGallery);

    // Closed and reopened: the records come back from disk.
    TemplateMatcher.cvbDestroyTemplateMatcher(faceGallery);
    TemplateMatcher.cvbDestroyTemplateMatcher(fingerGallery);
    TemplateMatcher.cvbDestroyTemplateMatcher(irisGallery);
    faceGallery = openGallery("face", "face", true);
    fingerGallery = openGallery("fingerprint", "rqfi", true);
    irisGallery = openGallery("iris", "iris", true);
    if (faceGallery == 0 || fingerGallery == 0 || irisGallery == 0) return 1;
    printCount("reopened", "face", faceGallery);
    printCount("reopened", "fingerprint", fingerGallery);
    printCount("reopened", "iris", irisGallery);

    for (int k = 0; k < PROBE_PHOTOS.length; ++k) {
      long probe = enrolFile(face, data + "/face/meds_ii/" + PROBE_PHOTOS[k], FACE, FACE_FRONTAL, 0, PROBE, 1000 + k,
          1000 + k);
      identify(faceGallery, probe, "face", PROBE_PHOTOS[k], k + 1);
      if (k == 0 && probe != 0) verify("face", probe, faces[0], 1, 1);
      if (probe != 0) IdRecord.cvbDestroyIdRecord(probe);
    }
    long tip = fingertip();
    long probe = tip == 0 ? 0
        : enrolImage(finger, tip, FINGERPRINT, FINGER_RIGHT_INDEX, NONLIVE_PLAIN, PROBE, 2000, 2000);
    identify(fingerGallery, probe, "fingerprint", "right-index-from-slap", 1);
    if (probe != 0) {
      verify("rqfi", probe, prints[0], 1, 1);
      IdRecord.cvbDestroyIdRecord(probe);
    }
    // The only iris sample there is, again as a probe: its own mate.
    long eyeProbe = enrolFile(iris, data + "/iris/worldcoin_open_iris/anonymized.png", IRIS, IRIS_LEFT, 0, PROBE,
        3000, 3000);
    identify(irisGallery, eyeProbe, "iris", "anonymized.png", 1);
    if (eyeProbe != 0 && eye != 0) verify("iris", eyeProbe, eye, 1, 1);
    if (eyeProbe != 0) IdRecord.cvbDestroyIdRecord(eyeProbe);

    commonErrors(finger, faces[0]);

    for (long record : faces) if (record != 0) IdRecord.cvbDestroyIdRecord(record);
    for (long record : prints) if (record != 0) IdRecord.cvbDestroyIdRecord(record);
    if (eye != 0) IdRecord.cvbDestroyIdRecord(eye);
    TemplateMatcher.cvbDestroyTemplateMatcher(faceGallery);
    TemplateMatcher.cvbDestroyTemplateMatcher(fingerGallery);
    TemplateMatcher.cvbDestroyTemplateMatcher(irisGallery);
    TemplateGenerator.cvbDestroyTemplateCreator(face);
    TemplateGenerator.cvbDestroyTemplateCreator(finger);
    TemplateGenerator.cvbDestroyTemplateCreator(iris);
    System.out.println("failures " + failures);
    return failures == 0 ? 0 : 1;
  }

  public static void main(String[] args) {
    if (args.length != 3) {
      System.err.println("usage: EnrolIdentify <client folder> <sample data folder> <gallery folder>");
      System.exit(2);
    }
    System.exit(new EnrolIdentify(args[0], args[1], args[2]).run());
  }
}
