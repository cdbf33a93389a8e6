package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.Image;
import com.kovrel.sdk.corvana.ImageCollection;
import com.kovrel.sdk.corvana.ImageDescriptor;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

@SuppressWarnings("removal")
class ImageAndCollectionTest {
  private static final byte[] RGB_3X2 = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18
  };
  private long image;

  @BeforeEach
  void loadImage() {
    image = Image.cvbCreateImage();
    assertTrue(Image.cvbImageLoadRaw(image, RGB_3X2, 3, 2, 1, 0));
  }

  @AfterEach
  void destroyImage() {
    assertTrue(Image.cvbDestroyImage(image));
  }

  private int width(long handle) {
    Integer width = new Integer(-1);
    assertTrue(Image.cvbImageGetWidth(handle, width));
    return width;
  }

  @Test
  void rawPixelsComeBackAsTheRgbBlob() {
    Integer height = new Integer(-1);
    assertTrue(Image.cvbImageGetHeight(image, height));
    assertEquals(3, width(image));
    assertEquals(2, height.intValue());
    Long blob = new Long(0);
    assertTrue(Image.cvbImageGetRgbBlob(image, blob));
    assertNotEquals(0, blob.longValue());
    assertArrayEquals(RGB_3X2, Blob.cvbBlobGetData(blob));
    assertTrue(Blob.cvbDestroyBlob(blob));
  }

  @Test
  void rawPixelsFewerThanTheSidesAskForAreRefused() {
    Object[][] cases = {
      {0, 2, 1, 18, "width"},
      {3, -2, 1, 18, "height"},
      {3, 2, 1, 17, "pixels"},
      {3, 2, 0, 5, "pixels"},
      {65536, 65536, 0, 16, "pixels"},
      {0x7fffffff, 0x7fffffff, 1, 64, "pixels"},
    };
    for (Object[] entry : cases) {
      byte[] pixels = new byte[(Integer) entry[3]];
      CustomException refused = assertThrows(CustomException.class,
          () -> Image.cvbImageLoadRaw(image, pixels, (Integer) entry[0], (Integer) entry[1], (Integer) entry[2], 0));
      assertTrue(refused.getMessage().startsWith("cvbImageLoadRaw: " + entry[4] + " "), refused.getMessage());
      assertEquals(3, width(image), "the image stays as it was");
    }
    assertFalse(Image.cvbImageLoadRaw(image, null, 3, 2, 1, 0));
    assertTrue(Image.cvbImageLoadRaw(image, new byte[6], 3, 2, 0, 0), "grey needs a byte a pixel");
  }

  @Test
  void aCropZeroesItsIntegersOnlyWhenItSucceeds() {
    Integer cutWidth = new Integer(2);
    Integer cutHeight = new Integer(2);
    Long cut = new Long(0);
    assertFalse(Image.cvbImageCrop(0, cutWidth, cutHeight, 0, 0, 1, 0, 1, 1, 0, 1, cut));
    assertEquals(2, cutWidth.intValue());
    assertEquals(2, cutHeight.intValue());
    assertEquals(0, cut.longValue());
    assertTrue(Image.cvbImageCrop(image, cutWidth, cutHeight, 0, 0, 1, 0, 1, 1, 0, 1, cut), LastError.of(image));
    assertEquals(0, cutWidth.intValue());
    assertEquals(0, cutHeight.intValue());
    assertNotEquals(0, cut.longValue());
    assertEquals(2, width(cut), "the Integers gave the size of the cut");
    assertTrue(Image.cvbDestroyImage(cut));
  }

  @Test
  void sharedWrappersAreRefusedAndStayAsTheyWere() {
    Integer shared = Integer.valueOf(0);
    CustomException refused = assertThrows(CustomException.class,
        () -> Image.cvbImageCrop(image, shared, new Integer(0), 0, 0, 2, 0, 2, 1, 0, 1, new Long(0)));
    assertTrue(refused.getMessage().startsWith("cvbImageCrop: width "), refused.getMessage());
    assertEquals(0, Integer.valueOf(0).intValue());
    assertThrows(CustomException.class, () -> Image.cvbImageGetWidth(image, Integer.valueOf(100)));
    assertEquals(100, Integer.valueOf(100).intValue());
    assertThrows(CustomException.class, () -> Image.cvbImageClone(image, Long.valueOf(0)));
    assertEquals(0, Long.valueOf(0).longValue());

    long descriptor = ImageDescriptor.cvbCreateImageDescriptor();
    assertTrue(ImageDescriptor.cvbImageDescriptorSetModality(descriptor, 2));
    assertTrue(ImageDescriptor.cvbImageDescriptorSetYouthFlag(descriptor, true));
    assertThrows(CustomException.class, () -> ImageDescriptor.cvbImageDescriptorGetYouthFlag(descriptor, Boolean.FALSE));
    assertFalse(Boolean.FALSE);
    assertFalse(Boolean.valueOf(false));
    Boolean own = new Boolean(false);
    assertTrue(ImageDescriptor.cvbImageDescriptorGetYouthFlag(descriptor, own));
    assertTrue(own);
    assertTrue(ImageDescriptor.cvbDestroyImageDescriptor(descriptor));

    assertThrows(CustomException.class, () -> Image.cvbImageGetWidth(image, null));
  }

  @Test
  void aCollectionTakesItsObjectsOverAndTheLongsReadZero() {
    long collection = ImageCollection.cvbCreateImageCollection();
    long sampleId = 0xFFFFFFFFFFFFFFFFL;
    Long clone = new Long(0);
    assertTrue(Image.cvbImageClone(image, clone));
    long descriptor = ImageDescriptor.cvbCreateImageDescriptor();
    assertTrue(ImageDescriptor.cvbImageDescriptorSetModality(descriptor, 1));
    Long imageLong = new Long(clone);
    Long descriptorLong = new Long(descriptor);
    assertTrue(ImageCollection.cvbImageCollectionAddImage(collection, sampleId, imageLong, descriptorLong));
    assertEquals(0, imageLong.longValue());
    assertEquals(0, descriptorLong.longValue());

    Long secondImage = new Long(0);
    assertTrue(Image.cvbImageClone(image, secondImage));
    long secondDescriptor = ImageDescriptor.cvbCreateImageDescriptor();
    assertTrue(ImageDescriptor.cvbImageDescriptorSetModality(secondDescriptor, 1));
    Long secondImageLong = new Long(secondImage);
    Long secondDescriptorLong = new Long(secondDescriptor);
    assertFalse(ImageCollection.cvbImageCollectionAddImage(collection, sampleId, secondImageLong, secondDescriptorLong));
    assertEquals(secondImage, secondImageLong, "a refused hand-over keeps the handles");
    assertEquals(secondDescriptor, secondDescriptorLong.longValue());
    assertTrue(Image.cvbDestroyImage(secondImage));
    assertTrue(ImageDescriptor.cvbDestroyImageDescriptor(secondDescriptor));

    Long modality = new Long(-5);
    Long instance = new Long(-5);
    Long storedId = new Long(0);
    assertTrue(ImageCollection.cvbImageCollectionGetSampleId(collection, 0, modality, instance, storedId));
    assertEquals(1, modality.longValue());
    assertEquals(sampleId, storedId.longValue(), "the sample id crosses whole");
    Long stored = new Long(0);
    assertTrue(ImageCollection.cvbImageCollectionGetImage(collection, 1, instance.intValue(), sampleId, stored));
    assertEquals(3, width(stored));
    assertTrue(Image.cvbDestroyImage(stored));
    assertTrue(ImageCollection.cvbDestroyImageCollection(collection));
  }
}
