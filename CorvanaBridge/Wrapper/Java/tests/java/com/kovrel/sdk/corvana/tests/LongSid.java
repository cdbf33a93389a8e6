package com.kovrel.sdk.corvana.tests;

import com.kovrel.sdk.corvana.IdRecord;
import com.kovrel.sdk.corvana.TemplateMatcher;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Comparator;
import java.util.stream.Stream;

/**
 * Run with a configuration of 1500-byte SIDs: a record's SID comes back
 * whole from the matcher, and finds the record again.
 */
@SuppressWarnings("removal")
public final class LongSid {
  private LongSid() {}

  private static void check(boolean condition, String what) {
    if (!condition) throw new AssertionError(what);
  }

  public static void main(String[] args) throws IOException {
    Path folder = Files.createTempDirectory("long-sid");
    try {
      long matcher = IrisGallery.emptyMatcher(folder);
      byte[] sid = new byte[1500];
      for (int i = 0; i < sid.length; ++i) sid[i] = (byte) (i * 31 + 7);
      long record = IrisGallery.record(1, 77, IrisGallery.codeOf(0), false);
      check(IdRecord.cvbIdRecordSetSID(record, sid), "set the SID");
      check(TemplateMatcher.cvbTemplateMatcherAdd(matcher, record, null), "enrol: " + LastError.of(matcher));
      check(IdRecord.cvbDestroyIdRecord(record), "destroy the record");

      Integer size = new Integer(0);
      check(TemplateMatcher.cvbTemplateMatcherGetSIDSize(matcher, size) && size == 1500, "SID size " + size);
      byte[] back = TemplateMatcher.cvbTemplateMatcherGetSIDFromTransactionID(matcher, 77, 0);
      check(back != null, "no SID: " + LastError.of(matcher));
      check(Arrays.equals(sid, back), "the SID came back changed (" + back.length + " bytes)");
      Long transaction = new Long(0);
      check(TemplateMatcher.cvbTemplateMatcherGetTransactionIDFromSID(matcher, back, 0, transaction)
          && transaction == 77, "found by its SID: " + transaction);
      check(TemplateMatcher.cvbDestroyTemplateMatcher(matcher), "destroy the matcher");
    } finally {
      try (Stream<Path> paths = Files.walk(folder)) {
        paths.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
      }
    }
    System.out.println("a 1500-byte SID came back whole");
  }
}
