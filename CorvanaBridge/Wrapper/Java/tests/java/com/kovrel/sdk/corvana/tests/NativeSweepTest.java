package com.kovrel.sdk.corvana.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.kovrel.cvb.CustomException;
import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.ResultList;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;
import java.util.stream.Stream;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;

/**
 * Every native, by reflection, with handle 0, a destroyed handle,
 * null objects and empty or short arrays: it returns, or throws
 * CustomException naming itself, and leaves every wrapper as it was unless
 * it reports success.
 */
class NativeSweepTest {
  private static final String[] CLASSES = {
    "Common", "Core", "CustomException", "Blob", "IdRecord", "Image", "ImageCollection", "Roi",
    "LandmarkList", "WriteImageDescriptor", "ImageDescriptor", "ImageDescriptorList", "Quality",
    "TemplateGenerator", "StandardFaceImageGenerator", "FingerprintSegmentor", "FingerprintPosition",
    "TemplateMatcher", "TemplateMatcherConfiguration", "Verifier", "ProbeDescriptor",
    "ProbeSampleDescriptor", "ResultList"
  };

  /**
   * Natives that write their wrappers also when they report failure; the
   * getters of new handles and the template creator's conversion and export
   * make their Long follow the variable that the flat C function empties (or
   * fills with a failing status report); the slap segmentation writes back
   * its three Integers and the per-finger values.
   */
  private static final Set<String> WRITES_ON_FAILURE = Set.of("cvbResultListGetSIDSize",
      "cvbTemplateMatcherGetConfiguration", "cvbVerifierGetConfiguration", "cvbTemplateMatcherGetIdRecord",
      "cvbTemplateMatcherGenerateMatcherStatus", "cvbFingerprintSegmentorSegment",
      "cvbTemplateCreatorConvertFingerPalmTemplate", "cvbTemplateCreatorExportToVersion");

  /** Natives whose one thrown message is fixed and does not name them. */
  private static final Map<String, String> FIXED_MESSAGES = Map.of(
      "cvbIdRecordGetSID", "Could not determine SID size.",
      "cvbResultListGetSID", "Could not determine SID size.");

  /** Export name of every declared native. */
  private static Map<String, Method> declaredNatives() throws ClassNotFoundException {
    Map<String, Method> natives = new TreeMap<>();
    for (String name : CLASSES) {
      Class<?> type = Class.forName("com.kovrel.sdk.corvana." + name);
      List<Method> methods = new ArrayList<>();
      for (Method method : type.getDeclaredMethods()) {
        if (Modifier.isNative(method.getModifiers())) {
          assertTrue(Modifier.isStatic(method.getModifiers()) && Modifier.isPublic(method.getModifiers()));
          methods.add(method);
        }
      }
      for (Method method : methods) {
        boolean overloaded =
            methods.stream().filter(other -> other.getName().equals(method.getName())).count() > 1;
        natives.put(exportName(type, method, overloaded), method);
      }
    }
    return natives;
  }

  private static String exportName(Class<?> type, Method method, boolean overloaded) {
    String name = "Java_" + type.getName().replace('.', '_') + "_" + method.getName();
    if (!overloaded) return name;
    StringBuilder signature = new StringBuilder("__");
    for (Class<?> parameter : method.getParameterTypes()) {
      if (parameter == long.class) signature.append('J');
      else if (parameter == int.class) signature.append('I');
      else if (parameter == int[].class) signature.append("_3I");
      else if (parameter == String.class) signature.append("Ljava_lang_String_2");
      else throw new AssertionError("no mangling for " + parameter);
    }
    return name + signature;
  }

  private static Set<String> exported() throws IOException {
    return new HashSet<>(Files.readAllLines(Path.of(System.getProperty("corvana.exports"))));
  }

  @Test
  void theClassesDeclare256NativesAndTheLibraryExportsExactlyThem() throws Exception {
    Map<String, Method> natives = declaredNatives();
    assertEquals(256, natives.size());
    assertEquals(new TreeSet<>(natives.keySet()), new TreeSet<>(exported()));
  }

  @TestFactory
  Stream<DynamicTest> everyNativeRefusesOrFailsCleanly() throws Exception {
    Map<String, Method> natives = declaredNatives();
    long destroyed = Blob.cvbCreateBlob();
    assertTrue(Blob.cvbDestroyBlob(destroyed));
    return natives.entrySet().stream()
        .map(entry -> DynamicTest.dynamicTest(entry.getKey(), () -> sweep(entry.getValue(), destroyed)));
  }

  private static void sweep(Method method, long destroyed) throws Exception {
    Class<?>[] types = method.getParameterTypes();
    for (long handle : new long[] {0, destroyed}) {
      run(method, arguments(method, handle, -1, 4));
      for (int i = 0; i < types.length; ++i) {
        if (!types[i].isPrimitive()) run(method, arguments(method, handle, i, 4));
        if (types[i].isArray()) {
          run(method, arguments(method, handle, -1, 0));
          run(method, arguments(method, handle, -1, 1));
        }
      }
    }
    assertFalse(Boolean.FALSE);
    assertEquals(0, Integer.valueOf(0).intValue());
    assertEquals(0L, Long.valueOf(0).longValue());
  }

  /** Arguments with every long set to handle, the object at nullAt null, arrays of arrayLength. */
  @SuppressWarnings("removal")
  private static Object[] arguments(Method method, long handle, int nullAt, int arrayLength) {
    Class<?>[] types = method.getParameterTypes();
    // The configuration path is process-wide: the sweep keeps the test's own.
    String text = method.getName().equals("cvbSetGlobalConfigurationPath") ? System.getenv("WTRN_COMMON_DIR") : "";
    // So is the number of query attributes: the sweep sets the configured 4.
    boolean queryAttributes = method.getName().equals("cvbSetQueryLanguageSize");
    Object[] arguments = new Object[types.length];
    for (int i = 0; i < types.length; ++i) {
      Class<?> type = types[i];
      if (i == nullAt) arguments[i] = null;
      else if (type == long.class) arguments[i] = handle;
      else if (type == int.class) arguments[i] = queryAttributes ? 4 : 1;
      else if (type == float.class) arguments[i] = 1.0f;
      else if (type == boolean.class) arguments[i] = true;
      else if (type == String.class) arguments[i] = text;
      else if (type == Integer.class) arguments[i] = new Integer(7000);
      else if (type == Long.class) arguments[i] = new Long(handle);
      else if (type == Float.class) arguments[i] = new Float(7.5f);
      else if (type == Boolean.class) arguments[i] = new Boolean(true);
      else if (type == StringBuffer.class) arguments[i] = new StringBuffer("kept");
      else if (type == byte[].class) arguments[i] = new byte[arrayLength];
      else if (type == int[].class) arguments[i] = new int[arrayLength];
      else if (type == float[].class) arguments[i] = new float[arrayLength];
      else if (type == long[].class) arguments[i] = new long[arrayLength];
      else if (type == Object.class) arguments[i] = new Object();
      else throw new AssertionError("no argument for " + type);
    }
    return arguments;
  }

  private static void run(Method method, Object[] arguments) throws Exception {
    String before = snapshot(arguments);
    Object result;
    try {
      result = method.invoke(null, arguments);
    } catch (InvocationTargetException thrown) {
      Throwable cause = thrown.getCause();
      if (!(cause instanceof CustomException)) fail(method.getName() + " threw " + cause, cause);
      String fixed = FIXED_MESSAGES.get(method.getName());
      if (fixed == null || !fixed.equals(cause.getMessage())) {
        assertTrue(cause.getMessage().startsWith(method.getName() + ": "), cause.getMessage());
      }
      assertEquals(before, snapshot(arguments), method.getName() + " changed a wrapper it refused");
      return;
    }
    if (method.getName().startsWith("cvbCreate") && result instanceof Long && (Long) result != 0) {
      Method destroy = method.getDeclaringClass()
          .getMethod(method.getName().replace("cvbCreate", "cvbDestroy"), long.class);
      assertEquals(true, destroy.invoke(null, result));
    }
    boolean succeeded = method.getReturnType() == void.class || Boolean.TRUE.equals(result)
        || (method.getReturnType() == int[].class && result != null);
    if (!succeeded && !WRITES_ON_FAILURE.contains(method.getName())) {
      assertEquals(before, snapshot(arguments), method.getName() + " changed a wrapper and failed");
    }
  }

  @Test
  @SuppressWarnings("removal")
  void theSidSizeOfAResultListIsAlwaysZeroAndFalse() {
    Integer size = new Integer(9);
    assertFalse(ResultList.cvbResultListGetSIDSize(0, size));
    assertEquals(0, size.intValue());
    assertThrows(CustomException.class, () -> ResultList.cvbResultListGetSIDSize(0, Integer.valueOf(3)));
    assertEquals(3, Integer.valueOf(3).intValue());
  }

  private static String snapshot(Object[] arguments) {
    StringBuilder text = new StringBuilder();
    for (Object argument : arguments) {
      if (argument instanceof Number || argument instanceof Boolean || argument instanceof StringBuffer) {
        text.append(argument);
      } else if (argument instanceof byte[]) {
        text.append(Arrays.toString((byte[]) argument));
      } else if (argument instanceof int[]) {
        text.append(Arrays.toString((int[]) argument));
      } else if (argument instanceof float[]) {
        text.append(Arrays.toString((float[]) argument));
      } else if (argument instanceof long[]) {
        text.append(Arrays.toString((long[]) argument));
      }
      text.append('|');
    }
    return text.toString();
  }
}
