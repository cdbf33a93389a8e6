package com.kovrel.sdk.corvana.tests;

import com.kovrel.sdk.corvana.Common;
import com.kovrel.sdk.corvana.IdRecord;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.ImageCollection;
import com.kovrel.sdk.corvana.ImageDescriptor;
import com.kovrel.sdk.corvana.TemplateGenerator;
import com.kovrel.sdk.corvana.TemplateMatcher;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.stream.Stream;

/**
 * Run with the installed client folder's shipped configuration: images of
 * another kind than the creator and the descriptor say, and a face record for
 * the fingerprint storage, are refused through the Java binding with a code
 * and a text naming the cause.
 *
 * <pre>
 *   WrongInputs CLIENT DATA
 * </pre>
 */
@SuppressWarnings("removal") // the binding's out parameters are boxed values it fills in
public final class WrongInputs {
  private WrongInputs() {}

  static final int FACE = 1, FINGERPRINT = 2, IRIS = 3;
  static final int FACE_FRONTAL = 11, RIGHT_INDEX = 102, IRIS_LEFT = 200;
  static final int LIVE_PLAIN = 0, NONLIVE_ROLLED = 3, GALLERY_AND_PROBE = 3;

  /** One wrong image: which creator, the image, what the descriptor says and the refusal. */
  record Case(String name, String creator, String image, int modality, int instance, int impression, int code,
      String fragment) {}

  private static int failures;

  private static void check(boolean condition, String what) {
    if (!condition) {
      System.err.println("FAILED: " + what);
      ++failures;
    }
  }

  private static long creator(String section) {
    long creator = TemplateGenerator.cvbCreateTemplateCreator();
    if (!TemplateGenerator.cvbTemplateCreatorInit(creator, section)) {
      throw new AssertionError(section + " creator: " + LastError.of(creator));
    }
    return creator;
  }

  /** The image through the creator into record; the call's return. */
  private static boolean create(long creator, String file, int modality, int instance, int impression, long record) {
    Long image = Image.cvbCreateImage();
    check(Image.cvbImageRead(image, file), "read " + file + ": " + LastError.of(image));
    Long descriptor = ImageDescriptor.cvbCreateImageDescriptor();
    ImageDescriptor.cvbImageDescriptorSetModality(descriptor, modality);
    ImageDescriptor.cvbImageDescriptorSetInstance(descriptor, instance);
    if (modality == FINGERPRINT) {
      ImageDescriptor.cvbImageDescriptorSetImpressionType(descriptor, impression);
      ImageDescriptor.cvbImageDescriptorSetDPI(descriptor, 500);
    }
    long collection = ImageCollection.cvbCreateImageCollection();
    check(ImageCollection.cvbImageCollectionAddImage(collection, 1, image, descriptor), "add " + file);
    boolean made = TemplateGenerator.cvbTemplateCreatorCreateTemplates(creator, collection, GALLERY_AND_PROBE, record,
        1, 1);
    ImageCollection.cvbDestroyImageCollection(collection);
    return made;
  }

  private static void expectRefused(String name, boolean returned, long handle, int code, String fragment) {
    LastError error = LastError.read(handle);
    check(!returned, name + ": returned true");
    check(error.code == code, name + ": code " + error.code + ", not " + code + ": " + error.detail);
    check(error.detail.contains(fragment), name + ": no \"" + fragment + "\" in: " + error.detail);
  }

  public static void main(String[] args) throws IOException {
    String client = args[0], data = args[1];
    String card = data + "/fingerprint/nist_an2k_samples/tpcard_extracted/";
    String photo = data + "/face/meds_ii/S001-01-t10_01.jpg";
    check(Common.cvbSetGlobalConfigurationPath(client), "the client folder " + client);
    check(Common.cvbSetQueryLanguageSize(8), "query language size");
    long face = creator("face"), finger = creator("fingerprint"), iris = creator("iris");

    Case[] cases = {
      new Case("iris image as a fingerprint", "fingerprint", data + "/iris/worldcoin_open_iris/anonymized.png",
          FINGERPRINT, RIGHT_INDEX, LIVE_PLAIN, 100, "No fingerprint was found in the image"),
      new Case("four-finger slap as one rolled index", "fingerprint", card + "fgp13_R_four_finger_slap.wsq",
          FINGERPRINT, RIGHT_INDEX, NONLIVE_ROLLED, 100, "The image holds 4 fingerprints side by side"),
      new Case("face photo through the iris creator", "iris", photo, IRIS, IRIS_LEFT, 0, 100,
          "The image shows a face, not an eye"),
      new Case("face descriptor to the finger creator", "fingerprint", photo, FACE, FACE_FRONTAL, 0, 1,
          "The image descriptor's modality face is not the template creator's"),
    };
    for (Case c : cases) {
      long creator = c.creator().equals("iris") ? iris : finger;
      long record = IdRecord.cvbCreateIdRecord();
      expectRefused(c.name(), create(creator, c.image(), c.modality(), c.instance(), c.impression(), record), creator,
          c.code(), c.fragment());
      Integer samples = new Integer(-1);
      check(IdRecord.cvbIdRecordGetNumberOfSamples(record, 0xFFFF, 0xFFFF, samples) && samples == 0,
          c.name() + ": the record holds " + samples + " samples");
      IdRecord.cvbDestroyIdRecord(record);
    }

    Path gallery = Files.createTempDirectory("wrong-inputs");
    try {
      long record = IdRecord.cvbCreateIdRecord();
      check(create(face, photo, FACE, FACE_FRONTAL, 0, record), "face record: " + LastError.of(face));
      long matcher = TemplateMatcher.cvbCreateTemplateMatcher(0);
      check(TemplateMatcher.cvbTemplateMatcherInit(matcher, "fingerprint", gallery.toString(), false),
          "fingerprint storage: " + LastError.of(matcher));
      expectRefused("face record to the fingerprint storage", TemplateMatcher.cvbTemplateMatcherAdd(matcher, record,
          null), matcher, 1, "The record holds no templates the storage keeps");
      Integer count = new Integer(-1);
      check(TemplateMatcher.cvbTemplateMatcherGetNumberOfIdRecords(matcher, count) && count == 0,
          "the storage holds " + count + " records");
      TemplateMatcher.cvbDestroyTemplateMatcher(matcher);
      IdRecord.cvbDestroyIdRecord(record);
    } finally {
      try (Stream<Path> paths = Files.walk(gallery)) {
        paths.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
      }
    }
    for (long creator : new long[] {face, finger, iris}) TemplateGenerator.cvbDestroyTemplateCreator(creator);
    if (failures > 0) System.exit(1);
    System.out.println("wrong inputs refused: " + (cases.length + 1) + " cases");
  }
}
