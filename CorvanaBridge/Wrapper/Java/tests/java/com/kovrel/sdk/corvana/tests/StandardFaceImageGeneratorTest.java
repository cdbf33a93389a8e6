package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.ImageDescriptor;
import com.kovrel.sdk.corvana.LandmarkList;
import com.kovrel.sdk.corvana.Roi;
import com.kovrel.sdk.corvana.StandardFaceImageGenerator;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Standard image creators through the real flat C interface, without a portrait script configured. */
@SuppressWarnings("removal")
class StandardFaceImageGeneratorTest {
  private static final String NO_LANDMARKS = "Landmarks not present, please detect landmarks first.\n";

  private final long creator = StandardFaceImageGenerator.cvbCreateStandardImageCreator();
  private final long image = Image.cvbCreateImage();
  private final long descriptor = ImageDescriptor.cvbCreateImageDescriptor();
  private final long outputImage = Image.cvbCreateImage();
  private final long outputDescriptor = ImageDescriptor.cvbCreateImageDescriptor();
  private final long roi = Roi.cvbCreateRoi();

  @BeforeEach
  void fill() {
    assertTrue(Image.cvbImageLoadRaw(image, new byte[64 * 64], 64, 64, 0, 0));
    assertTrue(ImageDescriptor.cvbImageDescriptorSetModality(descriptor, 1));
  }

  @AfterEach
  void release() {
    assertTrue(StandardFaceImageGenerator.cvbDestroyStandardImageCreator(creator));
    assertTrue(Image.cvbDestroyImage(image));
    assertTrue(Image.cvbDestroyImage(outputImage));
    assertTrue(ImageDescriptor.cvbDestroyImageDescriptor(descriptor));
    assertTrue(ImageDescriptor.cvbDestroyImageDescriptor(outputDescriptor));
    assertTrue(Roi.cvbDestroyRoi(roi));
  }

  @Test
  void anUnknownParameterIsRefusedWithCodeOneAndTheFloatStaysUntouched() {
    assertNotEquals(0, creator);
    Float value = new Float(7.5f);
    for (int parameter : new int[] {0, 4, -1}) {
      assertFalse(StandardFaceImageGenerator.cvbStandardImageCreatorSetParameter(creator, parameter, 1.0f));
      assertEquals(1, LastError.read(creator).code);
      assertEquals("Unknown CvbStandardImageCreationParameter.\n", LastError.read(creator).detail);
      assertFalse(StandardFaceImageGenerator.cvbStandardImageCreatorGetParameter(creator, parameter, value));
      assertEquals(1, LastError.read(creator).code);
      assertEquals(7.5f, value.floatValue());
    }
    // Known parameters reach the generator, which is never initialised here.
    for (int parameter = 1; parameter <= 3; ++parameter) {
      assertFalse(StandardFaceImageGenerator.cvbStandardImageCreatorGetParameter(creator, parameter, value));
      assertEquals(11001, LastError.read(creator).code, LastError.of(creator));
      assertTrue(LastError.read(creator).detail.contains("Object is not Initialized"), LastError.of(creator));
      assertEquals(7.5f, value.floatValue());
    }
    CustomException thrown = assertThrows(CustomException.class,
        () -> StandardFaceImageGenerator.cvbStandardImageCreatorGetParameter(creator, 1, null));
    assertTrue(thrown.getMessage().startsWith("cvbStandardImageCreatorGetParameter: out"), thrown.getMessage());
  }

  @Test
  void missingLandmarksReachTheCallerAsFalseWithCode150() {
    assertFalse(StandardFaceImageGenerator.cvbStandardImageCreatorCreateStandardImage(
        creator, image, descriptor, outputImage, outputDescriptor, 1));
    assertEquals(150, LastError.read(creator).code);
    assertEquals(NO_LANDMARKS, LastError.read(creator).detail);
    assertFalse(StandardFaceImageGenerator.cvbStandardImageCreatorPerformImageChecks(creator, image, descriptor));
    assertEquals(150, LastError.read(creator).code);
    assertFalse(StandardFaceImageGenerator.cvbStandardImageCreatorCalculateCropCoordinates(
        creator, image, descriptor, roi, 1));
    assertEquals(NO_LANDMARKS, LastError.read(creator).detail);
    // The token type is refused before the landmarks are looked at.
    assertFalse(StandardFaceImageGenerator.cvbStandardImageCreatorCalculateCropCoordinates(
        creator, image, descriptor, roi, 2));
    assertEquals(1, LastError.read(creator).code);
    assertEquals("Standard image type 'cvbStandardImageTypeFaceTokenC' not supported.\n",
        LastError.read(creator).detail);
  }

  @Test
  void withLandmarksTheCallReachesTheUninitialisedGenerator() {
    long list = LandmarkList.cvbCreateLandmarkListHandle();
    assertTrue(LandmarkList.cvbLandmarkListAddFaceLandmark(list, 40, 30, new Integer(193)));
    assertTrue(LandmarkList.cvbLandmarkListAddFaceLandmark(list, 20, 30, new Integer(194)));
    assertTrue(ImageDescriptor.cvbImageDescriptorSetManualLandmarkList(descriptor, list));
    assertTrue(LandmarkList.cvbDestroyLandmarkListHandle(list));
    assertFalse(StandardFaceImageGenerator.cvbStandardImageCreatorPerformImageChecks(creator, image, descriptor));
    assertEquals(11001, LastError.read(creator).code, LastError.of(creator));
  }

  @Test
  void initIsForFaceOnlyAndFaceNeedsItsPortraitScript() {
    for (int modality : new int[] {2, 3}) {
      assertFalse(StandardFaceImageGenerator.cvbStandardImageCreatorInit(creator, modality, 0));
      assertEquals(1, LastError.read(creator).code);
      assertEquals("Standard image creation only implemented for face currently.", LastError.read(creator).detail);
    }
    assertFalse(StandardFaceImageGenerator.cvbStandardImageCreatorInit(creator, 1, 5));
    assertTrue(LastError.read(creator).detail.contains("kqxcp caught: "), LastError.of(creator));
    // The test configuration names no portrait script.
    assertTrue(LastError.read(creator).detail.contains("Key not found"), LastError.of(creator));
  }
}
