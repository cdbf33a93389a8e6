package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.Blob;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

@SuppressWarnings("removal")
class BlobAndTextTest {
  private long blob;
  private long other;

  @BeforeEach
  void create() {
    blob = Blob.cvbCreateBlob();
    other = Blob.cvbCreateBlob();
  }

  @AfterEach
  void destroy() {
    assertTrue(Blob.cvbDestroyBlob(blob));
    assertTrue(Blob.cvbDestroyBlob(other));
  }

  private static byte[] everyByte() {
    byte[] data = new byte[256];
    for (int i = 0; i < data.length; ++i) data[i] = (byte) i;
    return data;
  }

  @Test
  void bytesGoInAndComeBackWhole() {
    assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, everyByte()));
    assertArrayEquals(everyByte(), Blob.cvbBlobGetData(blob));
  }

  @Test
  void aNullArrayFailsAndLeavesTheBlob() {
    assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, new byte[] {1, 2, 3}));
    assertFalse(Blob.cvbBlobLoadFromMemoryArray(blob, null));
    assertArrayEquals(new byte[] {1, 2, 3}, Blob.cvbBlobGetData(blob));
    assertFalse(Blob.cvbBlobLoadFromMemoryArray(blob, new byte[0]));
  }

  @Test
  void handlesAndAddressesKeepAll64Bits() {
    assertNotEquals(0, blob >>> 32, "handles of this process lie above 4 GiB");
    assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, everyByte()));
    Long address = new Long(0);
    Integer length = new Integer(0);
    assertTrue(Blob.cvbBlobGetDataPointer(blob, address, length));
    assertEquals(256, length.intValue());
    assertNotEquals(0, address >>> 32);
    assertTrue(Blob.cvbBlobLoadFromMemory(other, address, length));
    assertArrayEquals(everyByte(), Blob.cvbBlobGetData(other));
  }

  @Test
  void aBlobGoesToAFileWithAUnicodeNameAndBack(@TempDir Path folder) throws Exception {
    Path file = folder.resolve("blob-\u00fc\u20ac\ud834\udd1e.bin");
    assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, everyByte()));
    assertTrue(Blob.cvbBlobWriteToFile(blob, file.toString()));
    assertArrayEquals(everyByte(), Files.readAllBytes(file));
    assertTrue(Blob.cvbBlobLoadFromFile(other, file.toString()));
    assertArrayEquals(everyByte(), Blob.cvbBlobGetData(other));
    assertFalse(Blob.cvbBlobLoadFromFile(other, folder.resolve("missing").toString()));
  }

  @Test
  void aChecksumFillsTheLongOnlyOnSuccess() {
    assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, everyByte()));
    Long checksum = new Long(5);
    assertTrue(Blob.cvbBlobCalculateChecksum(blob, checksum));
    Long again = new Long(5);
    assertTrue(Blob.cvbBlobLoadFromMemoryArray(other, everyByte()));
    assertTrue(Blob.cvbBlobCalculateChecksum(other, again));
    assertEquals(checksum, again);
    Long untouched = new Long(5);
    assertFalse(Blob.cvbBlobCalculateChecksum(0, untouched));
    assertEquals(5, untouched.longValue());
  }

  @Test
  void textsCrossAsUtf8() {
    String text = "Gr\u00fc\u00dfe \u20ac \ud834\udd1e";
    byte[] utf8 = text.getBytes(StandardCharsets.UTF_8);
    assertArrayEquals(utf8, FrameProbe.utf8Of(text));
    assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, utf8));
    assertEquals(text, Blob.cvbBlobGetCStr(blob));
  }

  @Test
  void brokenTextsBecomeReplacementCharacters() {
    assertArrayEquals(new byte[] {'a', (byte) 0xEF, (byte) 0xBF, (byte) 0xBD, 'b'}, FrameProbe.utf8Of("a\ud800b"));
    String[][] cases = {
      {"61 ff 62", "a\ufffdb"},
      {"c0 80", "\ufffd\ufffd"},
      {"ed a0 80", "\ufffd\ufffd\ufffd"},
      {"e2 82", "\ufffd\ufffd"},
      {"f0 9d 84 9e", "\ud834\udd1e"},
    };
    for (String[] entry : cases) {
      String[] hex = entry[0].split(" ");
      byte[] bytes = new byte[hex.length];
      for (int i = 0; i < hex.length; ++i) bytes[i] = (byte) Integer.parseInt(hex[i], 16);
      assertEquals(entry[1], FrameProbe.stringOf(bytes), entry[0]);
    }
  }

  @Test
  void aTextWithNulIsRefused() {
    CustomException refused = assertThrows(CustomException.class, () -> FrameProbe.utf8Of("a\0b"));
    assertEquals("utf8Of: text holds a NUL character", refused.getMessage());
    assertThrows(CustomException.class, () -> Blob.cvbBlobWriteToFile(blob, "/tmp/x\0y"));
  }
}
