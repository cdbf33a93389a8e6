package com.kovrel.sdk.corvana.tests;

import static com.kovrel.sdk.corvana.tests.IrisGallery.FIRST_TRANSACTION;
import static com.kovrel.sdk.corvana.tests.IrisGallery.PERSONS;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kovrel.sdk.corvana.Core;
import com.kovrel.sdk.corvana.IdRecord;
import com.kovrel.sdk.corvana.ResultList;
import com.kovrel.sdk.corvana.TemplateMatcher;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.IntFunction;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Sixteen threads of 10,000 matcher calls each, first on matchers of their
 * own (every call succeeds with the right value), then on one matcher, which
 * refuses a caller while another call runs: every call then gives the right
 * value or false with its wrappers untouched.
 */
@SuppressWarnings("removal")
class MatcherThreadsTest {
  private static final int THREADS = 16;
  private static final int CALLS = 10_000;
  private static final long UNTOUCHED = -7;

  @TempDir Path folder;

  /** The calls of one thread on a matcher; counts those refused while the matcher was busy. */
  private static final class Caller {
    private final long matcher;
    private final boolean shared;
    private final long list = ResultList.cvbCreateResultList();
    private final int nearest;
    private final long probe;
    int calls;
    int busy;

    Caller(long matcher, boolean shared, int thread) {
      this.matcher = matcher;
      this.shared = shared;
      this.nearest = thread % PERSONS;
      this.probe = IrisGallery.probe(nearest);
    }

    /** A refusal is accepted on a shared matcher only, and only with untouched wrappers. */
    private boolean accept(boolean succeeded, Object... wrappers) {
      ++calls;
      if (succeeded) return true;
      assertTrue(shared, "a call on a matcher of the thread's own failed: " + LastError.of(matcher));
      for (Object wrapper : wrappers) assertEquals(UNTOUCHED, ((Number) wrapper).longValue(), "a refusal wrote");
      ++busy;
      return false;
    }

    void round(int round) {
      if (accept(TemplateMatcher.cvbTemplateMatcherIdentify(matcher, probe, 0, list, 0))) {
        Long person = new Long(UNTOUCHED);
        assertTrue(ResultList.cvbResultListGetIds(list, 0, person, new Long(0)),
            "round " + round + ": " + TemplateMatcherTest.candidates(list).size() + " candidates");
        assertEquals(nearest, person.longValue());
      }
      int person = round % PERSONS;
      long transaction = FIRST_TRANSACTION + person;
      Integer count = new Integer((int) UNTOUCHED);
      if (accept(TemplateMatcher.cvbTemplateMatcherGetNumberOfIdRecords(matcher, count), count)) {
        assertEquals(PERSONS, count.intValue());
      }
      Long found = new Long(UNTOUCHED);
      if (accept(TemplateMatcher.cvbTemplateMatcherGetTransactionIDFromSID(matcher, IrisGallery.sidOf(person), 0,
          found), found)) {
        assertEquals(transaction, found.longValue());
      }
      byte[] sid = TemplateMatcher.cvbTemplateMatcherGetSIDFromTransactionID(matcher, transaction, 0);
      if (accept(sid != null)) assertArrayEquals(Arrays.copyOf(IrisGallery.sidOf(person), 16), sid);
      Integer attributeCount = new Integer((int) UNTOUCHED);
      int[] attributes = TemplateMatcher.cvbTemplateMatcherGetQueryLanguageAttributes(matcher, transaction,
          attributeCount);
      if (accept(attributes.length > 0)) {
        assertArrayEquals(new int[] {(int) transaction, person % 3, person, 7}, attributes);
      }
      Long query = new Long(UNTOUCHED);
      if (accept(TemplateMatcher.cvbTemplateMatcherGetTransactionID(matcher, new int[] {3, 2, 1, person, 0}, 0,
          query), query)) {
        assertEquals(transaction, query.longValue());
      }
      Long highest = new Long(UNTOUCHED);
      if (accept(TemplateMatcher.cvbTemplateMatcherGetMaxTransactionID(matcher, highest), highest)) {
        assertEquals(FIRST_TRANSACTION + PERSONS - 1, highest.longValue());
      }
    }

    Caller run() {
      for (int round = 0; calls < CALLS; ++round) round(round);
      assertTrue(IdRecord.cvbDestroyIdRecord(probe));
      assertTrue(ResultList.cvbDestroyResultList(list));
      return this;
    }
  }

  private static List<Caller> runThreads(IntFunction<Caller> callerOf) throws Exception {
    ExecutorService pool = Executors.newFixedThreadPool(THREADS);
    try {
      List<Future<Caller>> futures = new ArrayList<>();
      for (int thread = 0; thread < THREADS; ++thread) {
        Caller caller = callerOf.apply(thread);
        futures.add(pool.submit(caller::run));
      }
      List<Caller> callers = new ArrayList<>();
      for (Future<Caller> future : futures) callers.add(future.get());
      return callers;
    } finally {
      pool.shutdown();
    }
  }

  @Test
  void sixteenThreadsOnMatchersOfTheirOwnThenOnOne() throws Exception {
    String objects = Core.cvbGetObjectInformation(0);
    long[] own = new long[THREADS];
    for (int thread = 0; thread < THREADS; ++thread) own[thread] = IrisGallery.matcher(folder.resolve("own" + thread));
    for (Caller caller : runThreads(thread -> new Caller(own[thread], false, thread))) {
      assertEquals(0, caller.busy);
    }
    for (long matcher : own) assertTrue(TemplateMatcher.cvbDestroyTemplateMatcher(matcher));

    long shared = IrisGallery.matcher(folder.resolve("shared"));
    int answered = 0;
    int refused = 0;
    for (Caller caller : runThreads(thread -> new Caller(shared, true, thread))) {
      answered += caller.calls - caller.busy;
      refused += caller.busy;
    }
    System.out.println("one matcher, " + THREADS + " threads: " + answered + " calls answered, " + refused
        + " refused while it was busy");
    assertTrue(answered > 0, "some calls got through");
    assertTrue(TemplateMatcher.cvbDestroyTemplateMatcher(shared));
    assertEquals(objects, Core.cvbGetObjectInformation(0), "every object was destroyed");
  }
}
