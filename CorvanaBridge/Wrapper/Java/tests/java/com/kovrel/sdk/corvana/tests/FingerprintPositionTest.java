package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.FingerprintPosition;
import org.junit.jupiter.api.Test;

/** Fingerprint positions through the real flat C interface: four corners and the finger's instance. */
@SuppressWarnings("removal")
class FingerprintPositionTest {
  private static Integer[] wrappers() {
    Integer[] values = new Integer[9];
    for (int i = 0; i < 9; ++i) values[i] = new Integer(-1000 - i);
    return values;
  }

  private static boolean get(long position, Integer[] v) {
    return FingerprintPosition.cvbFingerprintPositionGetPosition(position, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
        v[7], v[8]);
  }

  private static int[] ints(Integer[] values) {
    int[] result = new int[values.length];
    for (int i = 0; i < values.length; ++i) result[i] = values[i];
    return result;
  }

  @Test
  void aPositionKeepsItsCornersAndInstance() {
    long position = FingerprintPosition.cvbCreateFingerprintPosition();
    assertNotEquals(0, position);
    try {
      Integer[] read = wrappers();
      assertTrue(get(position, read));
      assertArrayEquals(new int[] {0, 0, 0, 0, 0, 0, 0, 0, 100}, ints(read), "a new position: finger unknown");

      assertTrue(FingerprintPosition.cvbFingerprintPositionSetPosition(position, -1, 2, Integer.MAX_VALUE,
          Integer.MIN_VALUE, 5, 6, 7, 8, 13));
      assertTrue(get(position, read));
      assertArrayEquals(new int[] {-1, 2, Integer.MAX_VALUE, Integer.MIN_VALUE, 5, 6, 7, 8, 13}, ints(read));

      Integer[] withShared = wrappers();
      withShared[4] = Integer.valueOf(0);
      assertThrows(CustomException.class, () -> get(position, withShared));
      for (int i = 0; i < 9; ++i) {
        if (i != 4) assertEquals(-1000 - i, withShared[i].intValue(), "nothing written");
      }
    } finally {
      assertTrue(FingerprintPosition.cvbDestroyFingerprintPosition(position));
    }
    Integer[] untouched = wrappers();
    assertFalse(get(position, untouched));
    assertArrayEquals(ints(wrappers()), ints(untouched));
  }
}
