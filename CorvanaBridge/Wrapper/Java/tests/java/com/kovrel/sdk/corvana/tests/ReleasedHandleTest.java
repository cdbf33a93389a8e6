package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.IdRecord;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.ImageDescriptor;
import com.kovrel.sdk.corvana.LandmarkList;
import java.util.function.Predicate;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

/**
 * Natives whose flat C function releases the handle in the caller's variable
 * and then fails: the Long follows the variable, so it never keeps the
 * address of a released handle (which a later destroy would refuse, or use
 * for another handle made at the same address).
 */
@SuppressWarnings("removal")
class ReleasedHandleTest {
  private final long descriptor = ImageDescriptor.cvbCreateImageDescriptor();
  private final long record = IdRecord.cvbCreateIdRecord();
  private final long image = Image.cvbCreateImage();

  @AfterEach
  void destroy() {
    assertTrue(ImageDescriptor.cvbDestroyImageDescriptor(descriptor));
    assertTrue(IdRecord.cvbDestroyIdRecord(record));
    assertTrue(Image.cvbDestroyImage(image));
  }

  private record Case(String name, long owner, int code, Predicate<Long> call) {}

  @Test
  void aCallThatReleasesTheHandleAndFailsLeavesZeroInTheLong() {
    assertTrue(Image.cvbImageLoadRaw(image, new byte[16 * 16], 16, 16, 0, 0), LastError.of(image));
    Case[] cases = {
      new Case("quality of a descriptor without one", descriptor, 2,
          held -> ImageDescriptor.cvbImageDescriptorGetQuality(descriptor, held)),
      new Case("manual landmarks never set", descriptor, 17,
          held -> ImageDescriptor.cvbImageDescriptorGetManualLandmarkList(descriptor, held)),
      new Case("a sample the record lacks", record, 401,
          held -> IdRecord.cvbIdRecordGetSerializedSample(record, 1, 11, 9, held)),
      new Case("a block of a sample the record lacks", record, 401,
          held -> IdRecord.cvbIdRecordGetSerializedTemplateBlock(record, 1, 11, 9, 1, held)),
      new Case("an unknown image format", image, 400,
          held -> Image.cvbImageWriteBlob(image, 999, 0, held)),
    };
    for (Case c : cases) {
      long blob = Blob.cvbCreateBlob();
      Long held = new Long(blob);
      assertFalse(c.call.test(held), c.name);
      assertEquals(c.code, LastError.read(c.owner).code, c.name + ": " + LastError.of(c.owner));
      assertEquals(0L, held.longValue(), c.name + ": the Long keeps the handle the call released");
      assertFalse(Blob.cvbDestroyBlob(blob), c.name + ": the blob is gone already");
    }
  }

  @Test
  void aNewHandleTheCallLeavesOnFailureReachesTheLong() {
    assertTrue(Image.cvbImageLoadRaw(image, new byte[16 * 16], 16, 16, 0, 0), LastError.of(image));
    // The Long holds a reference copy of the descriptor's landmarks, which outlive the call, so the new
    // image cannot take their address (the token creator releases a reference copy in its variable).
    long list = LandmarkList.cvbCreateLandmarkListHandle();
    assertTrue(LandmarkList.cvbLandmarkListAddFaceLandmark(list, 40, 30, new Integer(193)));
    assertTrue(ImageDescriptor.cvbImageDescriptorSetManualLandmarkList(descriptor, list));
    assertTrue(LandmarkList.cvbDestroyLandmarkListHandle(list));
    Long held = new Long(0);
    assertTrue(ImageDescriptor.cvbImageDescriptorGetManualLandmarkList(descriptor, held), LastError.of(descriptor));
    long landmarks = held;

    // The token needs both eyes; the list has one.
    assertFalse(Image.cvbImageGenerateToken(image, landmarks, 240, held));
    assertEquals("Lefteye and/or Righteye landmark invalid.", LastError.read(image).detail);
    assertNotEquals(landmarks, held.longValue(), "the Long holds the new image, not the released landmarks");
    Integer width = new Integer(-1);
    assertFalse(Image.cvbImageGetWidth(held, width));
    assertTrue(LastError.read(held).detail.startsWith("Internal image pointer is null."), "an image without pixels");
    assertTrue(Image.cvbDestroyImage(held), "the caller's to destroy");
    Integer count = new Integer(-1);
    assertTrue(LandmarkList.cvbLandmarkListGetNumberOfLandmarks(landmarks, count), "the descriptor's list lives on");
    assertEquals(1, count.intValue());
  }
}
