package com.kovrel.sdk.corvana.tests;

import com.kovrel.sdk.corvana.Blob;
import com.kovrel.sdk.corvana.Core;
import com.kovrel.sdk.corvana.Image;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * One million calls mixing String, array, wrapper and create/destroy
 * natives, run in a JVM with a fixed, pre-touched heap: the resident size
 * may not grow by more than 16 MiB after a warm-up, every value must be
 * right and no object may be left behind.
 */
public final class MillionCalls {
  private static final long LIMIT_KIB = 16 * 1024;
  /** A folder that does not exist, inside a temporary folder of our own. */
  private static String missingFolder;

  private MillionCalls() {}

  private static long residentKib() throws IOException {
    for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
      if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
    }
    throw new IOException("no VmRSS in /proc/self/status");
  }

  private static void check(boolean condition, String what) {
    if (!condition) throw new AssertionError(what);
  }

  /** Ten natives a round. */
  @SuppressWarnings("removal")
  private static void round(int i) {
    long blob = Blob.cvbCreateBlob();
    byte[] data = ("call " + i + " \u20ac").getBytes(StandardCharsets.UTF_8);
    check(Blob.cvbBlobLoadFromMemoryArray(blob, data), "load");
    check(Arrays.equals(data, Blob.cvbBlobGetData(blob)), "bytes");
    check(new String(data, StandardCharsets.UTF_8).equals(Blob.cvbBlobGetCStr(blob)), "text");
    Long checksum = new Long(0);
    check(Blob.cvbBlobCalculateChecksum(blob, checksum), "checksum");
    long image = Image.cvbCreateImage();
    int side = 1 + i % 5;
    check(Image.cvbImageLoadRaw(image, new byte[side * side], side, side, 0, 0), "raw");
    Integer width = new Integer(0);
    check(Image.cvbImageGetWidth(image, width) && width == side, "width");
    check(!Blob.cvbBlobWriteToFile(0, missingFolder + i), "path");
    check(Image.cvbDestroyImage(image), "destroy image");
    check(Blob.cvbDestroyBlob(blob), "destroy blob");
  }

  public static void main(String[] args) throws IOException {
    Path folder = Files.createTempDirectory("million-calls");
    missingFolder = folder.resolve("missing").toString() + "/";
    String objects = Core.cvbGetObjectInformation(0);
    for (int i = 0; i < 100_000; ++i) round(i);
    System.gc();
    long warm = residentKib();
    for (int i = 0; i < 100_000; ++i) round(i);
    System.gc();
    long grown = residentKib() - warm;
    System.out.println("resident growth over 1,000,000 calls after warm-up: " + grown + " KiB");
    check(grown <= LIMIT_KIB, "resident size grew by " + grown + " KiB");
    check(objects.equals(Core.cvbGetObjectInformation(0)), "objects were left behind");
    Files.delete(folder);
  }
}
