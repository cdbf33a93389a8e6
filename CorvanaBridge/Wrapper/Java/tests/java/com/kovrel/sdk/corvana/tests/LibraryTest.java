package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.Common;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

@SuppressWarnings("removal")
class LibraryTest {
  /** code, message, detail and severity of a handle's error. */
  private static Object[] lastError(long handle) {
    Integer code = new Integer(-1);
    Integer severity = new Integer(-1);
    StringBuffer message = new StringBuffer("<");
    StringBuffer detail = new StringBuffer("<");
    assertTrue(com.kovrel.sdk.corvana.CustomException.cvbGetLastErrorVerbose(handle, code, message, detail, severity));
    return new Object[] {code, message.toString(), detail.toString(), severity};
  }

  /** A library-wide call has no handle: handle 0 reads its reason until a library-wide call succeeds. */
  @Test
  void handleZeroReadsTheReasonOfARefusedConfigurationFolder(@TempDir Path folder) {
    String client = folder.resolve("client").toString();
    assertFalse(Common.cvbSetGlobalConfigurationPath(client));
    Object[] reason = lastError(0);
    assertEquals(1, reason[0]);
    assertEquals("<Invalid Input Parameter", reason[1]);
    assertEquals("<cvbSetGlobalConfigurationPath: " + client + " holds no framework configuration: "
        + client + "/config/6_0/Corvana.dat does not exist.", reason[2]);
    assertTrue(Common.cvbSetGlobalConfigurationPath(System.getenv("WTRN_COMMON_DIR")));
    assertEquals(0, lastError(0)[0], "a success reads as no error");
  }

  @Test
  void lastErrorVerboseAppendsTheTableTexts(@TempDir Path folder) {
    // A library-wide call that succeeded leaves handle 0 reading "no error".
    assertTrue(Common.cvbSetGlobalConfigurationPath(System.getenv("WTRN_COMMON_DIR")));
    long fresh = Blob.cvbCreateBlob();
    long failed = Blob.cvbCreateBlob();
    assertFalse(Blob.cvbBlobLoadFromFile(failed, folder.resolve("blob.bin").toString()));
    long destroyed = Blob.cvbCreateBlob();
    assertTrue(Blob.cvbDestroyBlob(destroyed));
    Object[][] cases = {
      {fresh, 0, "<No Error", "<", 0},
      {0L, 0, "<No Error", "<", 0},
      {destroyed, 402, "<Unknown Error.", "<Could not retrieve error details: the handle is not a live handle "
          + "(destroyed, or never made by this library).", 3},
    };
    for (Object[] entry : cases) {
      Object[] error = lastError((Long) entry[0]);
      for (int i = 0; i < 4; ++i) assertEquals(entry[i + 1], error[i], "handle " + entry[0] + " field " + i);
    }
    Object[] error = lastError(failed);
    assertEquals(400, error[0]);
    assertEquals("<Input/Output Error", error[1]);
    assertTrue(((String) error[2]).length() > 1, "the handle's own text");
    assertEquals(3, error[3]);
    assertTrue(Blob.cvbDestroyBlob(fresh));
    assertTrue(Blob.cvbDestroyBlob(failed));
    assertThrows(CustomException.class,
        () -> com.kovrel.sdk.corvana.CustomException.cvbGetLastErrorVerbose(0, new Integer(0), null,
            new StringBuffer(), new Integer(0)));
  }

  @Test
  void theVersionIsAppendedOnEveryCall() {
    String version = Common.cvbGetCorvanaVersionStr();
    assertFalse(version.isEmpty());
    Integer major = new Integer(-1);
    Integer minor = new Integer(-1);
    Integer patch = new Integer(-1);
    Integer build = new Integer(-1);
    StringBuffer text = new StringBuffer();
    Common.cvbGetCorvanaVersion(major, minor, patch, build, text);
    Common.cvbGetCorvanaVersion(major, minor, patch, build, text);
    assertEquals(version + version, text.toString());
    assertTrue(major >= 0 && minor >= 0 && patch >= 0 && build >= 0);
    StringBuffer untouched = new StringBuffer();
    assertThrows(CustomException.class,
        () -> Common.cvbGetCorvanaVersion(major, Integer.valueOf(1), patch, build, untouched));
    assertEquals("", untouched.toString());
  }
}
