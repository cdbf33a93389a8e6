package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.ImageDescriptor;
import com.kovrel.sdk.corvana.Quality;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

@SuppressWarnings("removal")
class DescriptorAndQualityTest {
  private long descriptor;

  @BeforeEach
  void create() {
    descriptor = ImageDescriptor.cvbCreateImageDescriptor();
    assertTrue(ImageDescriptor.cvbImageDescriptorSetModality(descriptor, 1));
  }

  @AfterEach
  void destroy() {
    assertTrue(ImageDescriptor.cvbDestroyImageDescriptor(descriptor));
  }

  private int[] algorithms(int expectedCount) {
    Integer count = new Integer(-1);
    int[] list = ImageDescriptor.cvbImageDescriptorGetAlgorithms(descriptor, count);
    assertEquals(expectedCount, count.intValue());
    return list;
  }

  @Test
  void theAlgorithmCountIsBoundedByTheArray() {
    int[] codes = {1, 2, 3};
    assertTrue(ImageDescriptor.cvbImageDescriptorSetAlgorithms(descriptor, codes, 2), LastError.of(descriptor));
    assertArrayEquals(new int[] {1, 2}, algorithms(2));
    Object[][] refused = {{codes, -1}, {codes, 4}, {null, 1}, {new int[0], 1}};
    for (Object[] entry : refused) {
      CustomException thrown = assertThrows(CustomException.class,
          () -> ImageDescriptor.cvbImageDescriptorSetAlgorithms(descriptor, (int[]) entry[0], (Integer) entry[1]));
      assertTrue(thrown.getMessage().startsWith("cvbImageDescriptorSetAlgorithms: count "), thrown.getMessage());
      assertArrayEquals(new int[] {1, 2}, algorithms(2), "a refused call changes nothing");
    }
    assertTrue(ImageDescriptor.cvbImageDescriptorSetAlgorithms(descriptor, null, 0));
    assertArrayEquals(new int[0], algorithms(0));
  }

  @Test
  void aFailedGetterLeavesItsWrappers() {
    Integer count = new Integer(-1);
    assertNull(ImageDescriptor.cvbImageDescriptorGetAlgorithms(0, count));
    assertEquals(-1, count.intValue());
    Integer angle = new Integer(11);
    Integer info = new Integer(12);
    assertFalse(ImageDescriptor.cvbImageDescriptorGetFingerPalmRotationAngle(descriptor, angle, info),
        "face descriptors have no finger rotation");
    assertEquals(11, angle.intValue());
    assertEquals(12, info.intValue());
    Long quality = new Long(0);
    assertFalse(ImageDescriptor.cvbImageDescriptorGetQuality(descriptor, quality));
    assertEquals(0, quality.longValue());
  }

  @Test
  void overallQualityConsidersTheGivenCount() {
    float[] values = {0.2f, 0.5f, 0.9f};
    Object[][] cases = {{1, 0.2f}, {2, 0.5f}, {3, 0.9f}};
    for (Object[] entry : cases) {
      Float overall = new Float(-1);
      assertTrue(Quality.cvbQualityGetOverall(new Integer(2), values, (Integer) entry[0], overall));
      assertEquals((Float) entry[1], overall.floatValue(), 0.0f, "count " + entry[0]);
    }
    Float untouched = new Float(-1);
    assertFalse(Quality.cvbQualityGetOverall(new Integer(1), values, 3, untouched), "only mode 2 is known");
    assertFalse(Quality.cvbQualityGetOverall(new Integer(2), null, 0, untouched));
    assertFalse(Quality.cvbQualityGetOverall(new Integer(2), new float[0], 0, untouched));
    assertEquals(-1f, untouched.floatValue());
    assertThrows(CustomException.class, () -> Quality.cvbQualityGetOverall(new Integer(2), values, 4, untouched));
    assertThrows(CustomException.class, () -> Quality.cvbQualityGetOverall(new Integer(2), values, -1, untouched));
    assertThrows(CustomException.class, () -> Quality.cvbQualityGetOverall(null, values, 1, untouched));
    assertEquals(-1f, untouched.floatValue());
  }
}
