package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.IdRecord;
import com.kovrel.sdk.corvana.TemplateMatcher;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;

/**
 * Iris records and a gallery of them for matcher tests, made through the
 * natives. Person p's code has its lowest p bits of every byte set, so a
 * probe of the all-zero code is nearest to person 0, then 1, 2, ...; codes
 * whose bytes are all alike are left as they are by every byte order the
 * matcher uses.
 */
final class IrisGallery {
  static final int IRIS = 3, LEFT_IRIS = 200, IRIS_ALGORITHM = 200;
  static final int PERSONS = 9;
  static final long FIRST_TRANSACTION = 1000;

  private IrisGallery() {}

  static byte codeOf(int person) {
    return (byte) ((1 << person) - 1);
  }

  static byte[] sidOf(long person) {
    return ("sid-" + person).getBytes(StandardCharsets.UTF_8);
  }

  /** The query-language attributes of person p. */
  static int[] attributesOf(int person) {
    return new int[] {person % 3, person, 7, 9};
  }

  /** A record with one left-iris sample of the code; a probe holds the two-half probe form. */
  static long record(long person, long transaction, byte code, boolean probe) {
    byte[] half = new byte[512];
    for (int i = 0; i < 256; ++i) {
      half[i] = code;
      half[256 + i] = (byte) 0xFF;  // every bit valid
    }
    byte[] data = half;
    if (probe) {
      data = new byte[1024];
      System.arraycopy(half, 0, data, 0, 512);
      System.arraycopy(half, 0, data, 512, 512);
    }
    long record = IdRecord.cvbCreateIdRecord();
    long blob = Blob.cvbCreateBlob();
    assertTrue(IdRecord.cvbIdRecordSetPersonId(record, person));
    assertTrue(IdRecord.cvbIdRecordSetTransactionId(record, transaction));
    assertTrue(IdRecord.cvbIdRecordSetSID(record, sidOf(person)));
    assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, data));
    assertTrue(IdRecord.cvbIdRecordAddRawTemplateBlock(record, IRIS, LEFT_IRIS, transaction, IRIS_ALGORITHM,
        probe ? 2 : 1, blob));
    assertTrue(Blob.cvbDestroyBlob(blob));
    return record;
  }

  static long probe(int nearestPerson) {
    return record(900 + nearestPerson, 9000 + nearestPerson, codeOf(nearestPerson), true);
  }

  /** A new matcher of gallery "irisGallery" in its own folder, with pipeline "iris". */
  static long emptyMatcher(Path folder) {
    long matcher = TemplateMatcher.cvbCreateTemplateMatcher(0);
    assertTrue(TemplateMatcher.cvbTemplateMatcherInit(matcher, "irisGallery", folder.toString(), false),
        LastError.of(matcher));
    assertTrue(TemplateMatcher.cvbTemplateMatcherAddMatchingPipeline(matcher, "iris"), LastError.of(matcher));
    return matcher;
  }

  /** As emptyMatcher, with persons 0 to 8 (transactions 1000 to 1008). */
  static long matcher(Path folder) {
    long matcher = emptyMatcher(folder);
    for (int person = 0; person < PERSONS; ++person) {
      long record = record(person, FIRST_TRANSACTION + person, codeOf(person), false);
      assertTrue(TemplateMatcher.cvbTemplateMatcherAdd(matcher, record, attributesOf(person)), LastError.of(matcher));
      assertTrue(IdRecord.cvbDestroyIdRecord(record));
    }
    return matcher;
  }

  /** Handles as an array of 64-bit values in a blob, the way a caller hands a bundle over. */
  static final class HandleArray implements AutoCloseable {
    private final long blob = Blob.cvbCreateBlob();
    final long address;

    @SuppressWarnings("removal")
    HandleArray(long... handles) {
      ByteBuffer bytes = ByteBuffer.allocate(8 * handles.length).order(ByteOrder.nativeOrder());
      for (long handle : handles) bytes.putLong(handle);
      assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, bytes.array()));
      Long data = new Long(0);
      assertTrue(Blob.cvbBlobGetDataPointer(blob, data, new Integer(0)));
      address = data;
    }

    @Override
    public void close() {
      assertTrue(Blob.cvbDestroyBlob(blob));
    }
  }
}
