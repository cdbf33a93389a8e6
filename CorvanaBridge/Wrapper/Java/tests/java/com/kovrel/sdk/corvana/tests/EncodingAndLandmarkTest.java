package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.LandmarkList;
import com.kovrel.sdk.corvana.Roi;
import org.junit.jupiter.api.Test;

@SuppressWarnings("removal")
class EncodingAndLandmarkTest {
  private static final byte[] GREY_4X2 = {0, 30, 60, 90, 120, 110, 100, 70};

  @Test
  void anEncodedImageIsReadBackOnlyWithItsWhole64BitChecksum() {
    long image = Image.cvbCreateImage();
    assertTrue(Image.cvbImageLoadRaw(image, GREY_4X2, 4, 2, 0, 0));
    Long png = new Long(0);
    assertTrue(Image.cvbImageWriteBlob(image, 4, 0, png), LastError.of(image));
    Long checksum = new Long(0);
    assertTrue(Blob.cvbBlobCalculateChecksum(png, checksum));
    byte[] encoded = Blob.cvbBlobGetData(png);

    long decoded = Image.cvbCreateImage();
    assertFalse(Image.cvbImageReadMem(decoded, encoded, checksum ^ (1L << 40)), "a wrong high half");
    assertFalse(Image.cvbImageReadMem(decoded, encoded, checksum ^ 1L), "a wrong low half");
    assertFalse(Image.cvbImageReadBlob(decoded, png, checksum ^ (1L << 40)));
    assertTrue(Image.cvbImageReadMem(decoded, encoded, checksum), LastError.of(decoded));
    assertTrue(Image.cvbImageReadBlob(decoded, png, checksum), LastError.of(decoded));
    assertTrue(Image.cvbImageReadMem(decoded, encoded, 0), "checksum 0 skips the test");
    Long grey = new Long(0);
    assertTrue(Image.cvbImageGetGrayscaleBlob(decoded, grey));
    assertArrayEquals(GREY_4X2, Blob.cvbBlobGetData(grey));
    assertFalse(Image.cvbImageReadMem(decoded, null, 0));

    for (long handle : new long[] {png, grey}) assertTrue(Blob.cvbDestroyBlob(handle));
    for (long handle : new long[] {image, decoded}) assertTrue(Image.cvbDestroyImage(handle));
  }

  @Test
  void landmarksCrossAsIntegersAndAFailedReadWritesNone() {
    long list = LandmarkList.cvbCreateLandmarkListHandle();
    assertTrue(LandmarkList.cvbLandmarkListAddFaceLandmark(list, 10, 20, new Integer(194)));
    assertTrue(LandmarkList.cvbLandmarkListAddFaceLandmark(list, 50, 20, Integer.valueOf(193)), "inputs may be shared");
    assertThrows(CustomException.class, () -> LandmarkList.cvbLandmarkListAddFaceLandmark(list, 1, 2, null));
    Integer count = new Integer(0);
    assertTrue(LandmarkList.cvbLandmarkListGetNumberOfLandmarks(list, count));
    assertEquals(2, count.intValue());
    Integer x = new Integer(0);
    Integer y = new Integer(0);
    Integer type = new Integer(0);
    assertTrue(LandmarkList.cvbLandmarkListGetPosition(list, 1, x, y, type));
    assertEquals(50, x.intValue());
    assertEquals(20, y.intValue());
    assertEquals(193, type.intValue());
    Integer radius = new Integer(-7);
    assertFalse(LandmarkList.cvbLandmarkListGetRadius(list, 0, radius, type), "not an iris landmark");
    assertEquals(-7, radius.intValue());
    assertEquals(193, type.intValue());
    Float distance = new Float(0);
    assertTrue(LandmarkList.cvbLandmarkListGetEyeDistance(list, distance), LastError.of(list));
    assertEquals(40f, distance.floatValue(), 1e-3f);
    assertTrue(LandmarkList.cvbDestroyLandmarkListHandle(list));
  }

  @Test
  void aRegionKeepsItsSides() {
    long roi = Roi.cvbCreateRoi();
    assertTrue(Roi.cvbRoiSetLeft(roi, 3) && Roi.cvbRoiSetTop(roi, 4) && Roi.cvbRoiSetWidth(roi, 5)
        && Roi.cvbRoiSetHeight(roi, 6));
    Integer[] sides = {new Integer(0), new Integer(0), new Integer(0), new Integer(0)};
    assertTrue(Roi.cvbRoiGetLeft(roi, sides[0]) && Roi.cvbRoiGetTop(roi, sides[1])
        && Roi.cvbRoiGetWidth(roi, sides[2]) && Roi.cvbRoiGetHeight(roi, sides[3]));
    assertArrayEquals(new Integer[] {3, 4, 5, 6}, sides);
    assertTrue(Roi.cvbDestroyRoi(roi));
    assertFalse(Roi.cvbRoiGetLeft(roi, sides[0]), "a destroyed handle");
    assertEquals(3, sides[0].intValue());
  }
}
