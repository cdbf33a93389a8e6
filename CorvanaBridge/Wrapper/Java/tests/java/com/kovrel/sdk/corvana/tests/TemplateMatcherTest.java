package com.kovrel.sdk.corvana.tests;

import static com.kovrel.sdk.corvana.tests.IrisGallery.FIRST_TRANSACTION;
import static com.kovrel.sdk.corvana.tests.IrisGallery.PERSONS;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.Core;
import com.kovrel.sdk.corvana.IdRecord;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.LandmarkList;
import com.kovrel.sdk.corvana.ProbeDescriptor;
import com.kovrel.sdk.corvana.ResultList;
import com.kovrel.sdk.corvana.TemplateMatcher;
import com.kovrel.sdk.corvana.TemplateMatcherConfiguration;
import com.kovrel.sdk.corvana.Verifier;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** A gallery of nine iris records through the real flat C interface: enrolment, identification, lookups. */
@SuppressWarnings("removal")
class TemplateMatcherTest {
  @TempDir Path folder;
  private long matcher;
  private final List<Long> lists = new ArrayList<>();

  @BeforeEach
  void enrol() {
    matcher = IrisGallery.matcher(folder);
  }

  @AfterEach
  void destroy() {
    for (long list : lists) assertTrue(ResultList.cvbDestroyResultList(list));
    assertTrue(TemplateMatcher.cvbDestroyTemplateMatcher(matcher));
  }

  private long newList() {
    long list = ResultList.cvbCreateResultList();
    lists.add(list);
    return list;
  }

  /** Person id, transaction id and fused score of every candidate. */
  static List<double[]> candidates(long list) {
    Integer count = new Integer(-1);
    assertTrue(ResultList.cvbResultListNumberResults(list, count));
    List<double[]> found = new ArrayList<>();
    for (int i = 0; i < count; ++i) {
      Long person = new Long(-1);
      Long transaction = new Long(-1);
      Float score = new Float(-1);
      assertTrue(ResultList.cvbResultListGetIds(list, i, person, transaction));
      assertTrue(ResultList.cvbResultListGetScore(list, i, 0, score));
      found.add(new double[] {person, transaction, score});
    }
    return found;
  }

  private List<double[]> identify(int nearest, long descriptor) {
    long probe = IrisGallery.probe(nearest);
    long list = newList();
    try {
      assertTrue(TemplateMatcher.cvbTemplateMatcherIdentify(matcher, probe, descriptor, list, 0),
          LastError.of(matcher));
    } finally {
      assertTrue(IdRecord.cvbDestroyIdRecord(probe));
    }
    return candidates(list);
  }

  @Test
  void identificationRanksTheNearestRecordsWithTheirIdsAndScores() {
    Integer count = new Integer(-1);
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetNumberOfIdRecords(matcher, count));
    assertEquals(PERSONS, count.intValue());
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetNumberOfPersons(matcher, count));
    assertEquals(PERSONS, count.intValue());

    List<double[]> found = identify(0, 0);
    assertTrue(found.size() >= 2, "candidates: " + found.size());
    for (int rank = 0; rank < found.size(); ++rank) {
      assertEquals(rank, found.get(rank)[0], "person at rank " + rank);
      assertEquals(FIRST_TRANSACTION + rank, found.get(rank)[1]);
    }
    assertEquals(1.0, found.get(0)[2], 1e-6, "the identical code");
    for (int rank = 1; rank < found.size(); ++rank) assertTrue(found.get(rank)[2] < found.get(rank - 1)[2]);

    assertEquals(4.0, identify(4, 0).get(0)[0], "the probe nearest to person 4");
  }

  @Test
  void identifyPassesItsProbeDescriptor() {
    long descriptor = ProbeDescriptor.cvbCreateProbeDescriptor();
    try {
      assertTrue(ProbeDescriptor.cvbProbeDescriptorSetPersonList(descriptor, 1, new long[] {0, 1}, 0));
      assertEquals(2.0, identify(0, descriptor).get(0)[0], "persons 0 and 1 excluded");
    } finally {
      assertTrue(ProbeDescriptor.cvbDestroyProbeDescriptor(descriptor));
    }
    long emptyProbe = IdRecord.cvbCreateIdRecord();
    assertFalse(TemplateMatcher.cvbTemplateMatcherIdentify(matcher, emptyProbe, 0, newList(), 0));
    assertEquals("IdRecord contains no templates", LastError.read(matcher).detail);
    assertTrue(IdRecord.cvbDestroyIdRecord(emptyProbe));
  }

  @Test
  void aBundleOfThreeProbesFillsThreeResultLists() {
    int[] nearest = {0, 8, 4};
    long[] probes = new long[3];
    long[] results = new long[3];
    for (int i = 0; i < 3; ++i) {
      probes[i] = IrisGallery.probe(nearest[i]);
      results[i] = newList();
    }
    try (IrisGallery.HandleArray records = new IrisGallery.HandleArray(probes);
        IrisGallery.HandleArray resultLists = new IrisGallery.HandleArray(results);
        IrisGallery.HandleArray withAHole = new IrisGallery.HandleArray(results[0], 0, results[2])) {
      Long out = new Long(77);
      assertTrue(TemplateMatcher.cvbTemplateMatcherIdentifyProbeBundle(matcher, 3, records.address,
          resultLists.address, out), LastError.of(matcher));
      assertEquals(0L, out.longValue());
      for (int i = 0; i < 3; ++i) {
        List<double[]> found = candidates(results[i]);
        assertEquals(nearest[i], found.get(0)[0], "list " + i);
        assertEquals(1.0, found.get(0)[2], 1e-6);
      }

      Long kept = new Long(77);
      assertFalse(TemplateMatcher.cvbTemplateMatcherIdentifyProbeBundle(matcher, 3, records.address,
          withAHole.address, kept));
      assertEquals(77L, kept.longValue());
      assertEquals(1, LastError.read(matcher).code);
      assertEquals("Input pointer is NULL, resultList bundle : 1", LastError.read(matcher).detail);

      Object[][] refused = {
        {-1, records.address, resultLists.address, "count"},
        {3, 0L, resultLists.address, "idRecords"},
        {3, records.address, 0L, "resultLists"},
      };
      for (Object[] entry : refused) {
        CustomException thrown = assertThrows(CustomException.class,
            () -> TemplateMatcher.cvbTemplateMatcherIdentifyProbeBundle(matcher, (Integer) entry[0],
                (Long) entry[1], (Long) entry[2], kept));
        assertTrue(thrown.getMessage().startsWith("cvbTemplateMatcherIdentifyProbeBundle: " + entry[3] + " "),
            thrown.getMessage());
      }
      assertTrue(TemplateMatcher.cvbTemplateMatcherIdentifyProbeBundle(matcher, 0, records.address,
          resultLists.address, kept));
    } finally {
      for (long probe : probes) assertTrue(IdRecord.cvbDestroyIdRecord(probe));
    }
  }

  @Test
  void recordsAreFoundByQuerySidAndTransactionId() {
    Long transaction = new Long(-1);
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetMaxTransactionID(matcher, transaction));
    assertEquals(FIRST_TRANSACTION + PERSONS - 1, transaction.longValue());
    // Attribute 2 (the person) equal to 5.
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetTransactionID(matcher, new int[] {3, 2, 1, 5, 0}, 0, transaction));
    assertEquals(1005L, transaction.longValue());
    assertFalse(TemplateMatcher.cvbTemplateMatcherGetTransactionID(matcher, new int[] {3, 2, 1, 50, 0}, 0, transaction));
    assertEquals(0, LastError.read(matcher).code);
    assertEquals(1005L, transaction.longValue());
    for (int[] query : new int[][] {{}, {3, 2, 1, 5}, {4, 2, 1, 5, 0}}) {
      assertThrows(CustomException.class,
          () -> TemplateMatcher.cvbTemplateMatcherGetTransactionID(matcher, query, 0, transaction));
    }

    assertTrue(TemplateMatcher.cvbTemplateMatcherGetTransactionIDFromSID(matcher, IrisGallery.sidOf(4), 0, transaction));
    assertEquals(1004L, transaction.longValue());
    assertFalse(TemplateMatcher.cvbTemplateMatcherGetTransactionIDFromSID(matcher, IrisGallery.sidOf(40), 0,
        transaction));
    assertEquals(1004L, transaction.longValue());

    Integer sidSize = new Integer(-1);
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetSIDSize(matcher, sidSize));
    assertEquals(16, sidSize.intValue());
    byte[] sid = TemplateMatcher.cvbTemplateMatcherGetSIDFromTransactionID(matcher, 1004, 0);
    byte[] expected = Arrays.copyOf(IrisGallery.sidOf(4), 16);
    assertArrayEquals(expected, sid);
    assertNull(TemplateMatcher.cvbTemplateMatcherGetSIDFromTransactionID(matcher, 4, 0));
    assertNull(TemplateMatcher.cvbTemplateMatcherGetSIDFromTransactionID(0, 1004, 0));
  }

  @Test
  void everyIndexOfTheGalleryGivesOneTransactionId() {
    Set<Long> found = new TreeSet<>();
    for (int index = 0; index < PERSONS; ++index) {
      Long transaction = new Long(-1);
      assertTrue(TemplateMatcher.cvbTemplateMatcherGetTransactionIDByIndex(matcher, index, transaction),
          LastError.of(matcher));
      found.add(transaction);
    }
    Set<Long> expected = new TreeSet<>();
    for (long person = 0; person < PERSONS; ++person) expected.add(FIRST_TRANSACTION + person);
    assertEquals(expected, found);
    for (int index : new int[] {PERSONS, -1}) {
      Long transaction = new Long(-1);
      assertFalse(TemplateMatcher.cvbTemplateMatcherGetTransactionIDByIndex(matcher, index, transaction));
      assertEquals(0, LastError.read(matcher).code, "an index out of range is no error");
      assertEquals(-1L, transaction.longValue());
    }
  }

  @Test
  void attributesCrossWholeAndShortArraysAreRefused() {
    Integer size = new Integer(-1);
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetQueryLanguageSize(matcher, size));
    assertEquals(4, size.intValue());
    // Word 0 of the stored attributes is the transaction id's low half.
    Integer count = new Integer(-1);
    assertArrayEquals(new int[] {1005, 2, 5, 7},
        TemplateMatcher.cvbTemplateMatcherGetQueryLanguageAttributes(matcher, 1005, count));
    assertEquals(4, count.intValue());
    assertArrayEquals(new int[0], TemplateMatcher.cvbTemplateMatcherGetQueryLanguageAttributes(matcher, 5, count));
    assertEquals(0, count.intValue(), "the count is written also when the record is missing");

    long record = IrisGallery.record(20, 2020, IrisGallery.codeOf(3), false);
    long merged = IrisGallery.record(21, 2021, IrisGallery.codeOf(3), false);
    try {
      CustomException thrown = assertThrows(CustomException.class,
          () -> TemplateMatcher.cvbTemplateMatcherAdd(matcher, record, new int[] {1, 2, 3}));
      assertEquals("cvbTemplateMatcherAdd: queryLanguage has 3 elements, fewer than the 4 attributes the matcher "
          + "keeps per record", thrown.getMessage());
      assertThrows(CustomException.class,
          () -> TemplateMatcher.cvbTemplateMatcherAddMerge(matcher, record, new int[] {1}));
      assertTrue(TemplateMatcher.cvbTemplateMatcherGetNumberOfIdRecords(matcher, count));
      assertEquals(PERSONS, count.intValue(), "nothing was enrolled");

      assertTrue(TemplateMatcher.cvbTemplateMatcherAdd(matcher, record, new int[0]), LastError.of(matcher));
      assertTrue(TemplateMatcher.cvbTemplateMatcherAddMerge(matcher, merged, new int[] {1, 21, 3, 4, 5}),
          LastError.of(matcher));
      Long transaction = new Long(0);
      assertTrue(TemplateMatcher.cvbTemplateMatcherGetTransactionID(matcher, new int[] {3, 2, 1, 21, 0}, 0,
          transaction));
      assertEquals(2021L, transaction.longValue());
      // Enrolled without attributes: all words 0.
      assertArrayEquals(new int[4],
          TemplateMatcher.cvbTemplateMatcherGetQueryLanguageAttributes(matcher, 2020, count));
    } finally {
      assertTrue(IdRecord.cvbDestroyIdRecord(record));
      assertTrue(IdRecord.cvbDestroyIdRecord(merged));
    }
    assertFalse(TemplateMatcher.cvbTemplateMatcherAdd(0, 0, new int[] {1}));
  }

  @Test
  void recordsAreDeletedOneByOneOrAll() {
    Integer count = new Integer(-1);
    assertTrue(TemplateMatcher.cvbTemplateMatcherDeleteIdRecord(matcher, 1003));
    assertFalse(TemplateMatcher.cvbTemplateMatcherDeleteIdRecord(matcher, 1003));
    assertEquals(401, LastError.read(matcher).code);
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetNumberOfIdRecords(matcher, count));
    assertEquals(PERSONS - 1, count.intValue());
    assertTrue(TemplateMatcher.cvbTemplateMatcherValidateIdRecord(matcher, 0));
    assertTrue(TemplateMatcher.cvbTemplateMatcherDeleteAllIdRecords(matcher));
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetNumberOfIdRecords(matcher, count));
    assertEquals(0, count.intValue());
    assertFalse(TemplateMatcher.cvbTemplateMatcherValidateIdRecord(0, 0));
  }

  @Test
  void aStoredRecordComesBackAsANewHandle() {
    String objects = Core.cvbGetObjectInformation(0);
    Long record = new Long(0);
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetIdRecord(matcher, record, 1004), LastError.of(matcher));
    assertNotEquals(0L, record.longValue());
    Long id = new Long(-1);
    assertTrue(IdRecord.cvbIdRecordGetPersonId(record, id));
    assertEquals(4L, id.longValue());
    assertTrue(IdRecord.cvbIdRecordGetTransactionId(record, id));
    assertEquals(1004L, id.longValue());
    assertArrayEquals(Arrays.copyOf(IrisGallery.sidOf(4), 16), IdRecord.cvbIdRecordGetSID(record), "the gallery's SID");

    // The record held is released and replaced; a missing one leaves the Long empty.
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetIdRecord(matcher, record, 1005));
    assertTrue(IdRecord.cvbIdRecordGetPersonId(record, id));
    assertEquals(5L, id.longValue());
    assertFalse(TemplateMatcher.cvbTemplateMatcherGetIdRecord(matcher, record, 5));
    assertEquals(401, LastError.read(matcher).code);
    assertEquals(0L, record.longValue());
    assertEquals(objects, Core.cvbGetObjectInformation(0), "no record is left behind");
  }

  @Test
  void theMasterChecksumIs32BitsAndFollowsTheGallery() {
    Long checksum = new Long(-1);
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetMasterChecksum(matcher, checksum), LastError.of(matcher));
    assertEquals(0L, checksum >>> 32, "the high half");
    long before = checksum;
    assertTrue(TemplateMatcher.cvbTemplateMatcherDeleteIdRecord(matcher, 1008));
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetMasterChecksum(matcher, checksum));
    assertNotEquals(before, checksum.longValue());
    Long untouched = new Long(-1);
    assertFalse(TemplateMatcher.cvbTemplateMatcherGetMasterChecksum(0, untouched));
    assertEquals(-1L, untouched.longValue());
  }

  @Test
  void theStatusReportComesInABlobAlsoWhenItFails() {
    Long report = new Long(0);
    assertTrue(TemplateMatcher.cvbTemplateMatcherGenerateMatcherStatus(matcher, 1, report), LastError.of(matcher));
    assertNotEquals(0L, report.longValue());
    String text = Blob.cvbBlobGetCStr(report);
    assertTrue(text.startsWith("<"), text);

    assertFalse(TemplateMatcher.cvbTemplateMatcherGenerateMatcherStatus(matcher, 6, report));
    assertNotEquals(0L, report.longValue());
    LastError error = LastError.read(matcher);
    assertEquals(401, error.code);
    assertEquals(error.detail, Blob.cvbBlobGetCStr(report));
    assertTrue(Blob.cvbDestroyBlob(report));
  }

  @Test
  void theConfigurationComesOutAsAHandleAndItsLongFollowsTheVariable() {
    String objects = Core.cvbGetObjectInformation(0);
    Long configuration = new Long(0);
    assertTrue(TemplateMatcher.cvbTemplateMatcherGetConfiguration(matcher, configuration));
    assertNotEquals(0L, configuration.longValue());
    Integer passes = new Integer(-1);
    assertTrue(TemplateMatcherConfiguration.cvbTemplateMatcherConfigurationGetNumberOfPasses(configuration, passes));
    assertEquals(1, passes.intValue());
    Integer modality = new Integer(-1);
    Integer instance = new Integer(-1);
    Integer algorithm = new Integer(-1);
    assertTrue(TemplateMatcherConfiguration.cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm(
        configuration, 0, modality, instance, algorithm));
    assertArrayEquals(new int[] {IrisGallery.IRIS, IrisGallery.LEFT_IRIS, IrisGallery.IRIS_ALGORITHM},
        new int[] {modality, instance, algorithm});

    // The flat C function releases the handle the variable holds before it
    // fails on the matcher: the Long does not keep the released handle.
    assertFalse(TemplateMatcher.cvbTemplateMatcherGetConfiguration(0, configuration));
    assertEquals(0L, configuration.longValue());
    assertEquals(objects, Core.cvbGetObjectInformation(0), "the configuration was released");
  }

  /** The pictures' refusals come from the flat C function; the arrays' own from the binding. */
  @Test
  void scoreVisualizationReachesTheVerifier() {
    long verifier = Verifier.cvbCreateVerifier();
    long probe = IrisGallery.probe(0);
    long reference = IrisGallery.record(3, 1003, IrisGallery.codeOf(3), false);
    long landmarks = LandmarkList.cvbCreateLandmarkListHandle();
    long empty = LandmarkList.cvbCreateLandmarkListHandle();
    long picture = Image.cvbCreateImage();
    try {
      assertTrue(LandmarkList.cvbLandmarkListAddFaceLandmark(landmarks, 40, 30, new Integer(193)));
      long[] images = {picture};
      Object[][] failures = {
        {new int[] {1}, images, empty, 2, "Invalid Handle: landmark list is empty."},
        {new int[0], images, landmarks, 1, "Algorithm parameters invalid."},
        {null, images, landmarks, 1, "Algorithm parameters invalid."},
        {new int[] {1}, null, landmarks, 1, "param VisualizationImageArray invalid."},
        {new int[] {1}, new long[] {0}, landmarks, 1, "param VisualizationImageArray invalid."},
        {new int[] {1}, images, landmarks, 1, "Incoming probe record invalid: "},
      };
      for (Object[] c : failures) {
        assertFalse(Verifier.cvbVerifierScoreVisualization(verifier, probe, reference, c[0], c[1], (Long) c[2], 30));
        LastError error = LastError.read(verifier);
        assertEquals((int) c[3], error.code, error.detail);
        assertTrue(error.detail.startsWith((String) c[4]), error.detail);
      }
      Object[][] refused = {
        {new long[] {1}, images, "cvbVerifierScoreVisualization: c is not an int[]"},
        {new int[] {1}, new int[] {1}, "cvbVerifierScoreVisualization: d is not a long[]"},
        {new int[] {1, 5}, images, "cvbVerifierScoreVisualization: d has 1 elements, fewer than the 2 algorithms"},
      };
      for (Object[] c : refused) {
        CustomException thrown = assertThrows(CustomException.class,
            () -> Verifier.cvbVerifierScoreVisualization(verifier, probe, reference, c[0], c[1], landmarks, 30));
        assertEquals(c[2], thrown.getMessage());
      }
    } finally {
      assertTrue(Image.cvbDestroyImage(picture));
      assertTrue(LandmarkList.cvbDestroyLandmarkListHandle(empty));
      assertTrue(LandmarkList.cvbDestroyLandmarkListHandle(landmarks));
      assertTrue(IdRecord.cvbDestroyIdRecord(probe));
      assertTrue(IdRecord.cvbDestroyIdRecord(reference));
      assertTrue(Verifier.cvbDestroyVerifier(verifier));
    }
  }

  /** A face record with one hgm block of 169 six-byte jets, as gallery (1) or probe (2) data. */
  private static long faceRecord(int creationType) {
    long record = IdRecord.cvbCreateIdRecord();
    long blob = Blob.cvbCreateBlob();
    byte[] jets = new byte[169 * 6];
    Arrays.fill(jets, (byte) 0x5A);
    assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, jets));
    assertTrue(IdRecord.cvbIdRecordAddRawTemplateBlock(record, 1, 11, 9, 1, creationType, blob), LastError.of(record));
    assertTrue(Blob.cvbDestroyBlob(blob));
    return record;
  }

  /** The hgm picture lands in the first image handle; the second keeps its image. */
  @Test
  void scorePicturesTakeTheImageHandlesInOrder() {
    long verifier = Verifier.cvbCreateVerifier();
    long probe = faceRecord(2);
    long gallery = faceRecord(1);
    long landmarks = LandmarkList.cvbCreateLandmarkListHandle();
    long[] images = {Image.cvbCreateImage(), Image.cvbCreateImage()};
    try {
      for (int i = 0; i < 169; ++i)
        assertTrue(LandmarkList.cvbLandmarkListAddFaceLandmark(landmarks, 100 + 12 * (i % 13), 80 + 12 * (i / 13),
            new Integer(0)));
      assertTrue(Image.cvbImageLoadRaw(images[1], new byte[4 * 3], 4, 3, 0, 0));
      assertTrue(Verifier.cvbVerifierInit(verifier, "iris"), LastError.of(verifier));
      assertTrue(Verifier.cvbVerifierScoreVisualization(verifier, probe, gallery, new int[] {1}, images, landmarks, 30),
          LastError.of(verifier));
      Integer width = new Integer(-1);
      Integer height = new Integer(-1);
      assertTrue(Image.cvbImageGetWidth(images[0], width), LastError.of(images[0]));
      assertTrue(Image.cvbImageGetHeight(images[0], height));
      assertEquals(List.of(120, 160), List.of(width, height));
      assertTrue(Image.cvbImageGetWidth(images[1], width));
      assertEquals(4, width.intValue());
    } finally {
      for (long image : images) assertTrue(Image.cvbDestroyImage(image));
      assertTrue(LandmarkList.cvbDestroyLandmarkListHandle(landmarks));
      assertTrue(IdRecord.cvbDestroyIdRecord(probe));
      assertTrue(IdRecord.cvbDestroyIdRecord(gallery));
      assertTrue(Verifier.cvbDestroyVerifier(verifier));
    }
  }

  @Test
  void aVerifierComparesAProbeWithOneReference() {
    long verifier = Verifier.cvbCreateVerifier();
    long probe = IrisGallery.probe(0);
    long reference = IrisGallery.record(3, 1003, IrisGallery.codeOf(3), false);
    long list = newList();
    try {
      assertFalse(Verifier.cvbVerifierVerify(verifier, probe, reference, list, 0), "not initialised");
      assertTrue(Verifier.cvbVerifierInit(verifier, "iris"), LastError.of(verifier));
      assertTrue(Verifier.cvbVerifierVerify(verifier, probe, reference, list, -1L), LastError.of(verifier));
      List<double[]> found = candidates(list);
      assertEquals(1, found.size());
      assertEquals(3.0, found.get(0)[0]);
      assertEquals(1003.0, found.get(0)[1]);
      assertEquals(identify(0, 0).get(3)[2], found.get(0)[2], 1e-6, "the score identification gives person 3");

      Long configuration = new Long(0);
      assertTrue(Verifier.cvbVerifierGetConfiguration(verifier, configuration));
      assertTrue(TemplateMatcherConfiguration.cvbDestroyCvbTemplateMatcherConfigurationHandle(configuration));
      assertFalse(Verifier.cvbVerifierInit(verifier, null));
    } finally {
      assertTrue(IdRecord.cvbDestroyIdRecord(probe));
      assertTrue(IdRecord.cvbDestroyIdRecord(reference));
      assertTrue(Verifier.cvbDestroyVerifier(verifier));
    }
  }
}
