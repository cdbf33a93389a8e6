package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.IdRecord;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** ID records through the real flat C interface. */
@SuppressWarnings("removal")
class IdRecordTest {
  private static final int FACE = 1, FRONTAL = 11, IRIS = 3, LEFT_IRIS = 200, IRIS_ALGORITHM = 200, HGM = 1;
  private static final long ALL_BITS = 0xFFFFFFFFFFFFFFFFL;

  private long record;
  private long blob;

  @BeforeEach
  void create() {
    record = IdRecord.cvbCreateIdRecord();
    blob = Blob.cvbCreateBlob();
    assertNotEquals(0, record);
  }

  @AfterEach
  void destroy() {
    assertTrue(IdRecord.cvbDestroyIdRecord(record));
    assertTrue(Blob.cvbDestroyBlob(blob));
  }

  private static byte[] pattern(int size, int seed) {
    byte[] data = new byte[size];
    for (int i = 0; i < size; ++i) data[i] = (byte) (i * 7 + seed);
    return data;
  }

  /** Ids, a SID, an iris sample and a face sample under 64-bit sample ids. */
  private void fill(long target) {
    assertTrue(IdRecord.cvbIdRecordSetPersonId(target, 0x1122334455667788L));
    assertTrue(IdRecord.cvbIdRecordSetTransactionId(target, ALL_BITS));
    assertTrue(IdRecord.cvbIdRecordSetSID(target, "station-7".getBytes(StandardCharsets.UTF_8)));
    assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, pattern(512, 1)));
    assertTrue(IdRecord.cvbIdRecordAddRawTemplateBlock(target, IRIS, LEFT_IRIS, ALL_BITS, IRIS_ALGORITHM, 1, blob));
    assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, pattern(100, 2)));
    assertTrue(IdRecord.cvbIdRecordAddRawTemplateBlock(target, FACE, FRONTAL, 0x8000000000000009L, HGM, 1, blob));
  }

  private static byte[] serialized(long target) {
    Long out = new Long(0);
    assertTrue(IdRecord.cvbIdRecordSerializeOut(target, out));
    byte[] bytes = Blob.cvbBlobGetData(out);
    assertTrue(Blob.cvbDestroyBlob(out));
    return bytes;
  }

  @Test
  void aSerializedRecordReadsBackAndSerializesByteIdentical() {
    fill(record);
    byte[] first = serialized(record);
    assertTrue(first.length > 612);

    long copy = IdRecord.cvbCreateIdRecord();
    try {
      assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, first));
      assertTrue(IdRecord.cvbIdRecordSerializeIn(copy, blob));
      assertArrayEquals(first, serialized(copy));
      Long id = new Long(0);
      assertTrue(IdRecord.cvbIdRecordGetSampleIdByIndex(copy, IRIS, LEFT_IRIS, 0, id));
      assertEquals(ALL_BITS, id.longValue());
      assertArrayEquals("station-7".getBytes(StandardCharsets.UTF_8), IdRecord.cvbIdRecordGetSID(copy));
    } finally {
      assertTrue(IdRecord.cvbDestroyIdRecord(copy));
    }
  }

  @Test
  void aRecordWrittenToAFileReadsBackTheSame(@TempDir Path folder) {
    fill(record);
    String path = folder.resolve("récord.bin").toString();
    assertTrue(IdRecord.cvbIdRecordWriteToFile(record, path));
    long read = IdRecord.cvbCreateIdRecord();
    long copied = IdRecord.cvbCopyIdRecord(record);
    try {
      assertTrue(IdRecord.cvbIdRecordReadFromFile(read, path));
      assertArrayEquals(serialized(record), serialized(read));
      assertArrayEquals(serialized(record), serialized(copied));
    } finally {
      assertTrue(IdRecord.cvbDestroyIdRecord(read));
      assertTrue(IdRecord.cvbDestroyIdRecord(copied));
    }
  }

  @Test
  void idsKeepAll64Bits() {
    for (long id : new long[] {ALL_BITS, 0x8000000000000000L, 0xDEADBEEF00C0FFEEL, 1}) {
      Long person = new Long(0);
      Long transaction = new Long(0);
      assertTrue(IdRecord.cvbIdRecordSetPersonId(record, id));
      assertTrue(IdRecord.cvbIdRecordSetTransactionId(record, id));
      assertTrue(IdRecord.cvbIdRecordGetPersonId(record, person));
      assertTrue(IdRecord.cvbIdRecordGetTransactionId(record, transaction));
      assertEquals(id, person.longValue());
      assertEquals(id, transaction.longValue());
    }
  }

  @Test
  void thex32SettersPassTheLowHalvesOfValueAndShift() {
    Long id = new Long(0);
    // Shift 0x1_0000_0020 has bit 32 (of its low half) set: the value goes high.
    assertTrue(IdRecord.cvbIdRecordSetPersonIdx32(record, 0x7_89ABCDEFL, 0x1_00000020L));
    assertTrue(IdRecord.cvbIdRecordGetPersonId(record, id));
    assertEquals(0x89ABCDEF00000000L, id.longValue());
    assertTrue(IdRecord.cvbIdRecordSetTransactionIdx32(record, 0xFFFFFFFFL, 0x1_00000000L));
    assertTrue(IdRecord.cvbIdRecordGetTransactionId(record, id));
    assertEquals(0xFFFFFFFFL, id.longValue());
  }

  @Test
  void samplesAnswerByTheirWholeIds() {
    fill(record);
    Integer count = new Integer(-1);
    Boolean exists = new Boolean(false);
    Float quality = new Float(-1);
    assertTrue(IdRecord.cvbIdRecordGetNumberOfSamples(record, FACE, FRONTAL, count));
    assertEquals(1, count.intValue());
    assertTrue(IdRecord.cvbIdRecordExistAlgorithmOfSampleId(record, FACE, FRONTAL, 0x8000000000000009L, HGM, exists));
    assertTrue(exists);
    assertTrue(IdRecord.cvbIdRecordIsTemplateCreationType(record, IRIS, LEFT_IRIS, ALL_BITS, 1, exists));
    assertTrue(exists);
    assertTrue(IdRecord.cvbIdRecordGetSampleQuality(record, IRIS, LEFT_IRIS, ALL_BITS, quality));

    assertTrue(IdRecord.cvbIdRecordGetRawTemplateBlock(record, FACE, FRONTAL, 0x8000000000000009L, HGM, 1, blob));
    assertArrayEquals(pattern(100, 2), Blob.cvbBlobGetData(blob));

    Long sample = new Long(0);
    assertTrue(IdRecord.cvbIdRecordGetSerializedSample(record, FACE, FRONTAL, 0x8000000000000009L, sample));
    assertTrue(IdRecord.cvbIdRecordDeleteSample(record, FACE, FRONTAL, 0x8000000000000009L));
    assertTrue(IdRecord.cvbIdRecordGetNumberOfSamples(record, FACE, FRONTAL, count));
    assertEquals(0, count.intValue());
    assertTrue(IdRecord.cvbIdRecordAddSerializedSample(record, FACE, FRONTAL, 0x7000000000000001L, sample));
    assertTrue(Blob.cvbDestroyBlob(sample));
    Long id = new Long(0);
    assertTrue(IdRecord.cvbIdRecordGetSampleIdByIndex(record, FACE, FRONTAL, 0, id));
    assertEquals(0x7000000000000001L, id.longValue());
  }

  @Test
  void serializeOutReplacesTheBlobInItsLong() {
    Long out = new Long(0);
    assertTrue(IdRecord.cvbIdRecordSerializeOut(record, out));
    assertNotEquals(0L, out.longValue());
    assertTrue(Blob.cvbBlobGetData(out).length > 0);
    assertTrue(IdRecord.cvbIdRecordToXml(record, out));
    assertNotEquals(0L, out.longValue());
    assertTrue(Blob.cvbBlobGetCStr(out).contains("<"), Blob.cvbBlobGetCStr(out));
    assertTrue(Blob.cvbDestroyBlob(out));
  }

  @Test
  void sidsOfEveryLengthComeBackWhole() {
    assertArrayEquals(new byte[0], IdRecord.cvbIdRecordGetSID(record));
    byte[] sid = pattern(300, 5);
    assertTrue(IdRecord.cvbIdRecordSetSID(record, sid));
    assertArrayEquals(sid, IdRecord.cvbIdRecordGetSID(record));
    assertTrue(IdRecord.cvbIdRecordSetSID(record, null));
    assertArrayEquals(new byte[0], IdRecord.cvbIdRecordGetSID(record));

    CustomException thrown = assertThrows(CustomException.class, () -> IdRecord.cvbIdRecordGetSID(0));
    assertEquals("Could not determine SID size.", thrown.getMessage());
  }

  @Test
  void serializeInWithoutBytesFailsAndLeavesTheRecord() {
    fill(record);
    byte[] before = serialized(record);
    assertFalse(IdRecord.cvbIdRecordSerializeIn(record, 0));
    long empty = Blob.cvbCreateBlob();
    assertFalse(IdRecord.cvbIdRecordSerializeIn(record, empty));
    assertTrue(Blob.cvbDestroyBlob(empty));
    assertArrayEquals(before, serialized(record));
  }

  @Test
  void sharedWrappersAreRefusedUnchanged() {
    assertThrows(CustomException.class, () -> IdRecord.cvbIdRecordGetPersonId(record, Long.valueOf(0)));
    assertThrows(CustomException.class, () -> IdRecord.cvbIdRecordValidate(record, Boolean.FALSE));
    assertFalse(Boolean.FALSE);
    assertEquals(0L, Long.valueOf(0).longValue());
  }
}
