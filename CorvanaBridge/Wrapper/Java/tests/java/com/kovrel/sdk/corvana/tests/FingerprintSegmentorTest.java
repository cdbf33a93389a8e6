package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.FingerprintPosition;
import com.kovrel.sdk.corvana.FingerprintSegmentor;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.ImageDescriptor;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Slap segmentation through the natives and the real flat C interface, over a test finger module. */
@SuppressWarnings("removal")
class FingerprintSegmentorTest {
  private long segmentor;
  private long descriptor;
  private long slap;
  private final long[] positions = new long[4];
  private final long[] images = new long[4];

  @BeforeEach
  void create() {
    segmentor = FingerprintSegmentor.cvbCreateFingerprintSegmentor();
    assertNotEquals(0, segmentor);
    descriptor = ImageDescriptor.cvbCreateImageDescriptor();
    assertTrue(ImageDescriptor.cvbImageDescriptorSetModality(descriptor, 2));
    assertTrue(ImageDescriptor.cvbImageDescriptorSetDPI(descriptor, 500));
    slap = Image.cvbCreateImage();
    assertTrue(Image.cvbImageLoadRaw(slap, new byte[60 * 40], 60, 40, 0, 0));
    for (int i = 0; i < 4; ++i) {
      positions[i] = FingerprintPosition.cvbCreateFingerprintPosition();
      images[i] = Image.cvbCreateImage();
      assertTrue(Image.cvbImageLoadRaw(images[i], new byte[] {7}, 1, 1, 0, 0));
    }
  }

  @AfterEach
  void destroy() {
    FingerProbe.unregister();
    for (int i = 0; i < 4; ++i) {
      assertTrue(FingerprintPosition.cvbDestroyFingerprintPosition(positions[i]));
      assertTrue(Image.cvbDestroyImage(images[i]));
    }
    assertTrue(Image.cvbDestroyImage(slap));
    assertTrue(ImageDescriptor.cvbDestroyImageDescriptor(descriptor));
    assertTrue(FingerprintSegmentor.cvbDestroyFingerprintSegmentor(segmentor));
  }

  private static int width(long image) {
    Integer width = new Integer(-1);
    assertTrue(Image.cvbImageGetWidth(image, width));
    return width;
  }

  private static int[] position(long handle) {
    Integer[] v = new Integer[9];
    for (int i = 0; i < 9; ++i) v[i] = new Integer(-1000 - i);
    assertTrue(FingerprintPosition.cvbFingerprintPositionGetPosition(handle, v[0], v[1], v[2], v[3], v[4], v[5],
        v[6], v[7], v[8]));
    return Arrays.stream(v).mapToInt(Integer::intValue).toArray();
  }

  @Test
  void automaticSegmentationFillsEveryFingersPlacesThroughFull64BitHandles() {
    FingerProbe.register(4);
    Integer count = new Integer(0);
    Integer first = new Integer(-1);
    Integer second = new Integer(-1);
    int[] perFinger = new int[4];
    assertTrue(FingerprintSegmentor.cvbFingerprintSegmentorSegment(segmentor, slap, descriptor, count, positions,
        images, 500, first, second, perFinger, 1, new int[] {101}), LastError.of(segmentor));
    assertEquals(4, count.intValue());
    assertEquals(11, first.intValue());
    assertEquals(22, second.intValue());
    assertArrayEquals(new int[] {70, 71, 72, 73}, perFinger);
    for (int i = 0; i < 4; ++i) assertEquals(8 + i, width(images[i]));
    assertArrayEquals(new int[] {30, 1, 35, 9, 35, 1, 30, 9, 5}, position(positions[3]));
    Integer angle = new Integer(0);
    Integer confidence = new Integer(0);
    assertTrue(ImageDescriptor.cvbImageDescriptorGetFingerPalmRotationAngle(descriptor, angle, confidence));
    assertEquals(-7, angle.intValue());
    assertEquals(2, confidence.intValue());
    // The handles lie above 4 GiB on this 64-bit JVM: their high halves reached the flat C function.
    assertTrue(Arrays.stream(images).anyMatch(handle -> (handle >>> 32) != 0));
  }

  @Test
  void manualSegmentationCutsThePositionsGivenAndLeavesTheResults() {
    FingerProbe.register(0);
    assertTrue(ImageDescriptor.cvbImageDescriptorSetSlapAlgorithm(descriptor, 0));
    assertTrue(FingerprintPosition.cvbFingerprintPositionSetPosition(positions[1], 0, 0, 0, 0, 4, 0, 0, 0, 103));
    Integer count = new Integer(2);
    Integer first = new Integer(-1);
    Integer second = new Integer(-2);
    int[] perFinger = {5, 6, 7, 8};
    assertTrue(FingerprintSegmentor.cvbFingerprintSegmentorSegment(segmentor, slap, descriptor, count, positions,
        images, 500, first, second, perFinger, 0, null), LastError.of(segmentor));
    assertEquals(8, width(images[0]));
    assertEquals(12, width(images[1]));  // its box's second corner is the position's third
    assertEquals(1, width(images[2]));
    assertEquals(2, count.intValue());
    assertEquals(-1, first.intValue());
    assertArrayEquals(new int[] {5, 6, 7, 8}, perFinger);

    count = new Integer(5);
    assertFalse(FingerprintSegmentor.cvbFingerprintSegmentorSegment(segmentor, slap, descriptor, count, positions,
        images, 500, first, second, perFinger, 0, null));
    assertEquals(1, LastError.read(segmentor).code);
    assertEquals("Invalid number of fingers", LastError.read(segmentor).detail);
    assertEquals(5, count.intValue());
  }

  @Test
  void aFailedSegmentationStillWritesTheIntegersBack() {
    // Without a finger module the slap library refuses a slap this small.
    assertTrue(ImageDescriptor.cvbImageDescriptorSetInstance(descriptor, 113));
    Integer count = new Integer(3);
    Integer first = new Integer(-5);
    Integer second = new Integer(-6);
    int[] perFinger = {1, 2, 3, 4};
    assertFalse(FingerprintSegmentor.cvbFingerprintSegmentorSegment(segmentor, slap, descriptor, count, positions,
        images, 500, first, second, perFinger, 0, new int[0]));
    LastError error = LastError.read(segmentor);
    assertEquals(0, error.code);
    assertTrue(error.detail.startsWith(
        "Automatic segmentation failed..\nError Msg: std::exc caught: SegmentSlapCVA failed with code -1"),
        error.detail);
    assertEquals(3, count.intValue());
    assertEquals(-5, first.intValue());
    assertEquals(-6, second.intValue());
    assertArrayEquals(new int[] {1, 2, 3, 4}, perFinger);
    assertEquals(1, width(images[0]));
  }

  @Test
  void argumentsTheFlatFunctionCannotBoundAreRefusedBeforeItRuns() {
    FingerProbe.register(4);
    int calls = FingerProbe.calls();
    long[] three = Arrays.copyOf(images, 3);
    Object[][] cases = {
        {"positions", new Integer(0), three, images, new int[4], 0, null},
        {"fingerImages", new Integer(0), positions, three, new int[4], 0, null},
        {"positions", new Integer(0), null, images, new int[4], 0, null},
        {"perFinger", new Integer(0), positions, images, new int[3], 0, null},
        {"perFinger", new Integer(0), positions, images, null, 0, null},
        {"valueCount", new Integer(0), positions, images, new int[4], 5, new int[5]},
        {"valueCount", new Integer(0), positions, images, new int[4], 2, new int[1]},
        {"valueCount", new Integer(0), positions, images, new int[4], -1, new int[1]},
        {"valueCount", new Integer(0), positions, images, new int[4], 1, null},
        {"fingerCount", null, positions, images, new int[4], 0, null},
        {"fingerCount", Integer.valueOf(1), positions, images, new int[4], 0, null},
    };
    for (Object[] c : cases) {
      Integer first = new Integer(-1);
      int[] perFinger = (int[]) c[4];
      int[] before = perFinger == null ? null : perFinger.clone();
      CustomException thrown = assertThrows(CustomException.class,
          () -> FingerprintSegmentor.cvbFingerprintSegmentorSegment(segmentor, slap, descriptor, (Integer) c[1],
              (long[]) c[2], (long[]) c[3], 500, first, new Integer(-1), perFinger, (Integer) c[5], (int[]) c[6]));
      assertTrue(thrown.getMessage().startsWith("cvbFingerprintSegmentorSegment: " + c[0] + " "),
          thrown.getMessage());
      assertEquals(-1, first.intValue());
      assertArrayEquals(before, perFinger);
    }
    assertEquals(1, Integer.valueOf(1).intValue());
    assertEquals(calls, FingerProbe.calls(), "no refused call reached the module");
    assertEquals(1, width(images[0]));
  }

  @Test
  void initAndQualityChecksReachTheFlatFunctions() {
    assertTrue(FingerprintSegmentor.cvbFingerprintSegmentorInit(segmentor), LastError.of(segmentor));
    // No finger module: the slap library rates the image (this narrow one as a single finger).
    assertTrue(FingerprintSegmentor.cvbFingerprintSegmentorCheckQuality(segmentor, slap, descriptor),
        LastError.of(segmentor));
    assertFalse(FingerprintSegmentor.cvbFingerprintSegmentorCheckQuality(segmentor, 0, descriptor));
    assertEquals(2, LastError.read(segmentor).code);
    assertFalse(FingerprintSegmentor.cvbFingerprintSegmentorInit(0));
    assertFalse(FingerprintSegmentor.cvbDestroyFingerprintSegmentor(descriptor));
    assertTrue(FingerprintSegmentor.cvbDestroyFingerprintSegmentor(0));
  }

  @Test
  void withNoModuleRegisteredTheSlapLibrarySegmentsACardSlapIntoFour() {
    Path card = Path.of(System.getProperty("corvana.data", ""),
        "fingerprint/nist_an2k_samples/tpcard_extracted/fgp13_R_four_finger_slap.wsq");
    Assumptions.assumeTrue(Files.exists(card), "sample data not found at " + card + " (../shared/data)");
    FingerProbe.unregister();
    long read = Image.cvbCreateImage();
    try {
      assertTrue(Image.cvbImageRead(read, card.toString()));
      assertTrue(ImageDescriptor.cvbImageDescriptorSetInstance(descriptor, 113));
      Integer count = new Integer(0);
      Integer first = new Integer(-1);
      Integer second = new Integer(-1);
      int[] perFinger = new int[4];
      assertTrue(FingerprintSegmentor.cvbFingerprintSegmentorSegment(segmentor, read, descriptor, count, positions,
          images, 500, first, second, perFinger, 0, new int[0]), LastError.of(segmentor));
      assertEquals(4, count.intValue());
      for (int i = 0; i < 4; ++i) {
        assertEquals(102 + i, position(positions[i])[8]);
        assertTrue(width(images[i]) > 100);
      }
    } finally {
      assertTrue(Image.cvbDestroyImage(read));
    }
  }
}
