package com.kovrel.sdk.corvana.tests;

import com.kovrel.sdk.corvana.IdRecord;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.ImageCollection;
import com.kovrel.sdk.corvana.ImageDescriptor;
import com.kovrel.sdk.corvana.ResultList;
import com.kovrel.sdk.corvana.TemplateGenerator;
import com.kovrel.sdk.corvana.Verifier;

/**
 * Verifies face photos 1:1 through the Java binding: one record per photo
 * from the template creator (face, accurate creation, sta and lfa), then
 * every ordered pair under the verifier's pipelines "sta" and "lfa". Prints
 * "records n", then "i j pipeline 0x(float bits)" per pair ("-" for a
 * failure). The configuration comes from the environment. Arguments: photo
 * files. With --hgm first, the records carry hgm only, made in the fast
 * creation mode as the framework's face verifier makes them, and the
 * pipeline is "hgm".
 */
@SuppressWarnings("removal")
public final class FaceVerify {
  private FaceVerify() {}

  private static long recordOf(long creator, String file, long person) {
    long collection = ImageCollection.cvbCreateImageCollection();
    Long image = new Long(Image.cvbCreateImage());
    Long descriptor = new Long(ImageDescriptor.cvbCreateImageDescriptor());
    long record = IdRecord.cvbCreateIdRecord();
    boolean ok = Image.cvbImageRead(image, file);
    ImageDescriptor.cvbImageDescriptorSetModality(descriptor, 1);
    ImageDescriptor.cvbImageDescriptorSetInstance(descriptor, 11);
    ok = ok && ImageCollection.cvbImageCollectionAddImage(collection, person, image, descriptor);
    ok = ok && TemplateGenerator.cvbTemplateCreatorCreateTemplates(creator, collection, 3, record, person, 1);
    if (!ok) {
      Image.cvbDestroyImage(image);
      ImageDescriptor.cvbDestroyImageDescriptor(descriptor);
    }
    ImageCollection.cvbDestroyImageCollection(collection);
    if (!ok) {
      IdRecord.cvbDestroyIdRecord(record);
      return 0;
    }
    return record;
  }

  public static void main(String[] arguments) {
    boolean hgm = arguments.length > 0 && arguments[0].equals("--hgm");
    String[] args = hgm ? java.util.Arrays.copyOfRange(arguments, 1, arguments.length) : arguments;
    int[] algorithms = hgm ? new int[] {1} : new int[] {5, 7};
    int creationMode = hgm ? 2 : 1;
    long creator = TemplateGenerator.cvbCreateTemplateCreator();
    if (!TemplateGenerator.cvbTemplateCreatorInit(creator, 1, creationMode, algorithms, algorithms.length, 1)) {
      System.err.println("template creator not initialised: " + LastError.of(creator));
      System.exit(1);
    }
    long[] records = new long[args.length];
    for (int i = 0; i < args.length; ++i) records[i] = recordOf(creator, args[i], i + 1);
    long results = ResultList.cvbCreateResultList();
    StringBuilder out = new StringBuilder("records " + args.length + "\n");
    for (String pipeline : hgm ? new String[] {"hgm"} : new String[] {"sta", "lfa"}) {
      long verifier = Verifier.cvbCreateVerifier();
      if (!Verifier.cvbVerifierInit(verifier, pipeline)) {
        System.err.println("verifier " + pipeline + " not initialised: " + LastError.of(verifier));
        System.exit(1);
      }
      for (int i = 0; i < records.length; ++i) {
        for (int j = 0; j < records.length; ++j) {
          Integer n = new Integer(0);
          Float score = new Float(0);
          boolean ok = records[i] != 0 && records[j] != 0
              && Verifier.cvbVerifierVerify(verifier, records[i], records[j], results, 0)
              && ResultList.cvbResultListNumberResults(results, n) && n == 1
              && ResultList.cvbResultListGetScore(results, 0, 0, score);
          out.append(i).append(' ').append(j).append(' ').append(pipeline).append(' ')
              .append(ok ? "0x" + Integer.toHexString(Float.floatToRawIntBits(score)) : "-").append('\n');
        }
      }
      Verifier.cvbDestroyVerifier(verifier);
    }
    System.out.print(out);
    for (long record : records) if (record != 0) IdRecord.cvbDestroyIdRecord(record);
    ResultList.cvbDestroyResultList(results);
    TemplateGenerator.cvbDestroyTemplateCreator(creator);
  }
}
