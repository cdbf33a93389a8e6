package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.IdRecord;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.ImageCollection;
import com.kovrel.sdk.corvana.ImageDescriptor;
import com.kovrel.sdk.corvana.TemplateGenerator;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

/** Template creators through the real flat C interface. */
@SuppressWarnings("removal")
class TemplateGeneratorTest {
  private final long creator = TemplateGenerator.cvbCreateTemplateCreator();
  private final long record = IdRecord.cvbCreateIdRecord();

  @AfterEach
  void release() {
    assertTrue(TemplateGenerator.cvbDestroyTemplateCreator(creator));
    assertTrue(IdRecord.cvbDestroyIdRecord(record));
  }

  private boolean hasGenerator() {
    return TemplateGenerator.cvbTemplateCreatorValidateIdRecord(creator, record);
  }

  // A creator initialised for fingerprint algorithm 151 over the scripted finger module.
  private void initWithFingerProbe() {
    FingerProbe.registerCreation(true);
    try {
      assertTrue(TemplateGenerator.cvbTemplateCreatorInit(creator, 2, 1, new int[] {151}, 1, 1),
          LastError.of(creator));
    } finally {
      FingerProbe.registerCreation(false);
    }
  }

  @Test
  void countsOutsideTheArrayAreRefusedBeforeTheCall() {
    assertNotEquals(0, creator);
    for (int count : new int[] {-1, 3, Integer.MAX_VALUE}) {
      CustomException thrown = assertThrows(CustomException.class,
          () -> TemplateGenerator.cvbTemplateCreatorInit(creator, 2, 1, new int[] {152, 151}, count, 1));
      assertTrue(thrown.getMessage().startsWith("cvbTemplateCreatorInit: count"), thrown.getMessage());
    }
    assertThrows(CustomException.class, () -> TemplateGenerator.cvbTemplateCreatorInit(creator, 2, 1, null, 1, 1));
    assertFalse(hasGenerator(), "nothing reached the creator");
    assertEquals(2, LastError.read(creator).code);
  }

  @Test
  void aCountOfZeroPassesNoListAndTheFlatInterfaceRefusesNegativeThreads() {
    assertFalse(TemplateGenerator.cvbTemplateCreatorInit(creator, 2, 1, new int[] {152}, 1, -1));
    assertEquals(1, LastError.read(creator).code);
    assertFalse(hasGenerator());
    // Face: no eye-locator configuration here; a failed Init leaves no generator.
    assertFalse(TemplateGenerator.cvbTemplateCreatorInit(creator, 1, 1, null, 0, 1));
    assertTrue(LastError.read(creator).detail.contains("Failed to initialize Template Generation."),
        LastError.of(creator));
    assertFalse(hasGenerator());
  }

  @Test
  void theStringOverloadReadsASectionOfTheTemplateGenerationFile() {
    assertFalse(TemplateGenerator.cvbTemplateCreatorInit(creator, "noSuchSection"));
    assertTrue(LastError.read(creator).detail.startsWith("Unknown template creation section 'noSuchSection': "),
        LastError.of(creator));
    assertFalse(TemplateGenerator.cvbTemplateCreatorInit(creator, (String) null));
    assertTrue(LastError.read(creator).detail.startsWith("Empty id given"), LastError.of(creator));
    assertFalse(hasGenerator());
  }

  @Test
  void theBlobWrapperMustBeOwnAndNotNull() {
    TemplateGenerator.cvbTemplateCreatorInit(creator, 1, 1, null, 0, 1);
    for (Long blob : new Long[] {null, Long.valueOf(0)}) {
      CustomException thrown = assertThrows(CustomException.class,
          () -> TemplateGenerator.cvbTemplateCreatorConvertFingerPalmTemplate(creator, record, 102, 0, 7, 0, blob));
      assertTrue(thrown.getMessage().startsWith("cvbTemplateCreatorConvertFingerPalmTemplate: blob"),
          thrown.getMessage());
      thrown = assertThrows(CustomException.class,
          () -> TemplateGenerator.cvbTemplateCreatorExportToVersion(creator, 0, 1, blob));
      assertTrue(thrown.getMessage().startsWith("cvbTemplateCreatorExportToVersion: blob"), thrown.getMessage());
    }
    assertEquals(0L, Long.valueOf(0).longValue());
  }

  @Test
  void theBlobTheLongHeldIsReleasedAndTheLongFollowsEvenWhenTheCallFails() {
    initWithFingerProbe();
    Long blob = new Long(Blob.cvbCreateBlob());
    long held = blob;
    // The record holds no sample 7: the conversion fails after the variable was released.
    assertFalse(TemplateGenerator.cvbTemplateCreatorConvertFingerPalmTemplate(creator, record, 102, 0, 7, 0, blob));
    assertEquals(0L, blob.longValue());
    assertFalse(Blob.cvbDestroyBlob(held), "the old blob is gone");
  }

  @Test
  void theSampleIdCrossesHighHalfFirstFromJavaAndLowHalfFirstIntoTheFlatInterface() {
    initWithFingerProbe();
    long bytes = Blob.cvbCreateBlob();
    try {
      assertTrue(Blob.cvbBlobLoadFromMemoryArray(bytes, new byte[] {1, 2, 3}));
      assertTrue(IdRecord.cvbIdRecordAddRawTemplateBlock(record, 2, 102, 7, 150, 1, bytes), LastError.of(record));
    } finally {
      assertTrue(Blob.cvbDestroyBlob(bytes));
    }
    Long blob = new Long(0);
    assertFalse(TemplateGenerator.cvbTemplateCreatorConvertFingerPalmTemplate(creator, record, 102, 0, 7, 0, blob));
    assertTrue(LastError.read(creator).detail.startsWith(
        "RqM template block not found for this sample and instance in the idRecord"), LastError.of(creator));
    assertFalse(TemplateGenerator.cvbTemplateCreatorConvertFingerPalmTemplate(creator, record, 102, 7, 0, 0, blob));
    assertTrue(LastError.read(creator).detail.startsWith(
        "RqM template block not found as this sample is missing for this instance in the idRecord"),
        LastError.of(creator));
  }

  @Test
  void aCollectionOfFaceImagesReportsEveryImageByBestShot() {
    initWithFingerProbe();
    long collection = ImageCollection.cvbCreateImageCollection();
    try {
      // An image too small for any print: it fails, and the ids are still written.
      long descriptorHandle = ImageDescriptor.cvbCreateImageDescriptor();
      assertTrue(ImageDescriptor.cvbImageDescriptorSetModality(descriptorHandle, 2));
      long imageHandle = Image.cvbCreateImage();
      assertTrue(Image.cvbImageLoadRaw(imageHandle, new byte[40 * 40], 40, 40, 0, 0));
      assertTrue(ImageCollection.cvbImageCollectionAddImage(collection, 7, new Long(imageHandle),
          new Long(descriptorHandle)));
      long personId = 0x8000000000000001L;
      assertFalse(TemplateGenerator.cvbTemplateCreatorCreateTemplates(creator, collection, 3, record, personId, -2));
      LastError error = LastError.read(creator);
      assertEquals(100, error.code);
      assertTrue(error.detail.contains("Template creation error at image with sampleId (7,0) ."), error.detail);
      Long person = new Long(0);
      assertTrue(IdRecord.cvbIdRecordGetPersonId(record, person));
      assertEquals(personId, person.longValue(), "the ids pass whole");
    } finally {
      assertTrue(ImageCollection.cvbDestroyImageCollection(collection));
    }
  }
}
