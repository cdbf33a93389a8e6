package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.Core;
import com.kovrel.sdk.corvana.Image;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;

@SuppressWarnings("removal")
class FrameTest {
  @Test
  void anEscapingBadAllocBecomesTheCustomException() {
    CustomException thrown = assertThrows(CustomException.class, FrameProbe::throwBadAlloc);
    assertEquals("Unknown exception caught in JNI method.", thrown.getMessage());
  }

  /** A native that switches flush-to-zero on gives the Java thread its own control register back. */
  @Test
  void aNativeRestoresTheCallersFloatingPointControl() {
    int before = FrameProbe.controlRegister();
    assertEquals(0, before & 0x8040, "the JVM runs without flush-to-zero");
    assertTrue(FrameProbe.flushToZeroInFrame());
    assertEquals(before, FrameProbe.controlRegister());
  }

  /** Each thread works on objects of its own: texts, arrays, wrappers, create and destroy; nine calls a round. */
  private static Void work(int thread, int rounds) {
    for (int round = 0; round < rounds; ++round) {
      long blob = Blob.cvbCreateBlob();
      byte[] data = ("thread " + thread + " round " + round + " \u20ac").getBytes(StandardCharsets.UTF_8);
      assertTrue(Blob.cvbBlobLoadFromMemoryArray(blob, data));
      assertArrayEquals(data, Blob.cvbBlobGetData(blob));
      assertEquals(new String(data, StandardCharsets.UTF_8), Blob.cvbBlobGetCStr(blob));
      long image = Image.cvbCreateImage();
      int side = 1 + (thread + round) % 7;
      assertTrue(Image.cvbImageLoadRaw(image, new byte[side * side], side, side, 0, 0));
      Integer width = new Integer(0);
      assertTrue(Image.cvbImageGetWidth(image, width));
      assertEquals(side, width.intValue());
      assertTrue(Image.cvbDestroyImage(image));
      assertTrue(Blob.cvbDestroyBlob(blob));
    }
    return null;
  }

  @Test
  void sixteenThreadsOnTheirOwnObjects() throws Exception {
    String before = Core.cvbGetObjectInformation(0);
    ExecutorService pool = Executors.newFixedThreadPool(16);
    try {
      List<Future<Void>> results = new ArrayList<>();
      for (int thread = 0; thread < 16; ++thread) {
        final int id = thread;
        results.add(pool.submit(() -> work(id, 1200)));  // over 10,000 calls a thread
      }
      for (Future<Void> result : results) result.get();
    } finally {
      pool.shutdown();
    }
    assertEquals(before, Core.cvbGetObjectInformation(0), "every object was destroyed");
  }
}
