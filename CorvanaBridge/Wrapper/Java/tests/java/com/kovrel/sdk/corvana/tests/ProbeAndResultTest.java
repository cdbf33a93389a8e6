package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.ProbeDescriptor;
import com.kovrel.sdk.corvana.ProbeSampleDescriptor;
import com.kovrel.sdk.corvana.ResultList;
import com.kovrel.sdk.corvana.TemplateMatcherConfiguration;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Probe descriptors, result lists and configurations through the real flat C interface. */
@SuppressWarnings("removal")
class ProbeAndResultTest {
  private long probe;
  private long list;
  private long blob;

  @BeforeEach
  void create() {
    probe = ProbeDescriptor.cvbCreateProbeDescriptor();
    list = ResultList.cvbCreateResultList();
    blob = Blob.cvbCreateBlob();
  }

  @AfterEach
  void destroy() {
    assertTrue(ProbeDescriptor.cvbDestroyProbeDescriptor(probe));
    assertTrue(ResultList.cvbDestroyResultList(list));
    assertTrue(Blob.cvbDestroyBlob(blob));
  }

  @Test
  void probeQueriesWithinTheirArrayPassAndOthersAreRefused() {
    assertTrue(ProbeDescriptor.cvbProbeDescriptorSetQueryLanguage(probe, new int[] {0}));
    assertTrue(ProbeDescriptor.cvbProbeDescriptorSetQueryLanguage(probe, new int[] {3, 1, 0, 5, 0, 99}));
    assertFalse(ProbeDescriptor.cvbProbeDescriptorSetQueryLanguage(probe, null));
    int[][] pastTheEnd = {{}, {3, 1, 0, 5}, {3, 1, 0}, {-1, 0}, {3, 1, 0, 5, 3, 1, 0, 5}};
    for (int[] query : pastTheEnd) {
      CustomException thrown = assertThrows(CustomException.class,
          () -> ProbeDescriptor.cvbProbeDescriptorSetQueryLanguage(probe, query));
      assertTrue(thrown.getMessage().startsWith("cvbProbeDescriptorSetQueryLanguage: queryLanguage "),
          thrown.getMessage());
    }
  }

  @Test
  void idListsTakeWhole64BitIds() {
    long[] ids = {0xFFFFFFFFFFFFFFFFL, 0x8000000000000001L};
    assertTrue(ProbeDescriptor.cvbProbeDescriptorSetPersonList(probe, 1, ids, 0));
    assertTrue(ProbeDescriptor.cvbProbeDescriptorSetTransactionList(probe, 0, ids, 99));
    assertTrue(ProbeDescriptor.cvbProbeDescriptorSetPersonList(probe, 0, null, 0));
    assertTrue(ProbeDescriptor.cvbProbeDescriptorSetIdForMissanalysis(probe, 0xFFFFFFFFFFFFFFFFL));
    assertTrue(ProbeDescriptor.cvbProbeDescriptorEnableMissanalysis(probe, true));
  }

  @Test
  void handOversZeroTheirLongOnlyOnSuccess() {
    long sample = ProbeSampleDescriptor.cvbCreateProbeSampleDescriptor();
    assertTrue(ProbeSampleDescriptor.cvbProbeSampleDescriptorSetSampleId(sample, 1, 11, 0xFFFFFFFFFFFFFFFFL));
    assertTrue(ProbeSampleDescriptor.cvbProbeSampleDescriptorSetFingerPalmMaxRotation(sample, 30));
    assertTrue(ProbeDescriptor.cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement(sample, 12));
    Long held = new Long(sample);
    assertTrue(ProbeDescriptor.cvbProbeDescriptorAddSampleDesctiptor(probe, held));
    assertEquals(0L, held.longValue());

    long duplicate = ProbeSampleDescriptor.cvbCreateProbeSampleDescriptor();
    assertTrue(ProbeSampleDescriptor.cvbProbeSampleDescriptorSetSampleId(duplicate, 1, 11, 0xFFFFFFFFFFFFFFFFL));
    Long kept = new Long(duplicate);
    assertFalse(ProbeDescriptor.cvbProbeDescriptorAddSampleDesctiptor(probe, kept));
    assertEquals(duplicate, kept.longValue());
    assertTrue(ProbeSampleDescriptor.cvbDestroyProbeSampleDescriptor(duplicate));

    Long configuration = new Long(0);
    assertFalse(ProbeDescriptor.cvbProbeDescriptorSetConfiguration(probe, configuration));
    assertThrows(CustomException.class,
        () -> ProbeDescriptor.cvbProbeDescriptorSetConfiguration(probe, Long.valueOf(0)));
    assertThrows(CustomException.class, () -> ProbeDescriptor.cvbProbeDescriptorAddSampleDesctiptor(probe, null));
  }

  @Test
  void anEmptyResultListGivesItsTextsAndWritesNothingPastItsEnd() {
    Integer count = new Integer(-1);
    assertTrue(ResultList.cvbResultListNumberResults(list, count));
    assertEquals(0, count.intValue());

    assertTrue(ResultList.cvbResultListToString(list, blob));
    assertEquals("<results></results>", Blob.cvbBlobGetCStr(blob));
    assertTrue(ResultList.cvbResultListToCsvString(list, blob));
    assertTrue(Blob.cvbBlobGetCStr(blob).startsWith("pid, transId, fused, "), Blob.cvbBlobGetCStr(blob));
    assertTrue(Blob.cvbBlobGetCStr(blob).endsWith(", \n"));
    assertTrue(ResultList.cvbProbeAnalysisGetXmlFormatedResultString(list, blob));
    assertEquals("", Blob.cvbBlobGetCStr(blob));
    assertFalse(ResultList.cvbResultListToString(list, 0));

    Long person = new Long(7);
    Long transaction = new Long(8);
    assertFalse(ResultList.cvbResultListGetIds(list, 0, person, transaction));
    assertEquals(7L, person.longValue());
    assertEquals(8L, transaction.longValue());
    Float score = new Float(2.5f);
    assertFalse(ResultList.cvbResultListGetScore(list, -1, 0, score));
    assertEquals(2.5f, score.floatValue());

    CustomException thrown = assertThrows(CustomException.class, () -> ResultList.cvbResultListGetSID(list, 0));
    assertEquals("Could not determine SID size.", thrown.getMessage());
  }

  @Test
  void configurationNativesFailCleanlyWithoutAConfiguration() {
    Integer passes = new Integer(-1);
    assertFalse(TemplateMatcherConfiguration.cvbTemplateMatcherConfigurationGetNumberOfPasses(0, passes));
    assertEquals(-1, passes.intValue());
    assertTrue(TemplateMatcherConfiguration.cvbDestroyCvbTemplateMatcherConfigurationHandle(0));
    assertNotEquals(0, probe);
  }
}
