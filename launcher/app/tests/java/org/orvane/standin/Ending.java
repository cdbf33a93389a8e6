package org.orvane.standin;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * Ends a stand-in's main the way a test asks: by an exception, an Error, a full
 * heap, an overflowed stack, a native library that cannot be loaded, an exception
 * with a huge message or one that describes nothing about itself.
 */
public final class Ending {
    private Ending() {}

    /** Holds the heap full after main has ended. */
    private static final List<long[]> HOARD = new ArrayList<>();

    /** The ending asked by STANDIN_END, else by the file standin-end in the current directory. */
    public static String asked() throws java.io.IOException {
        String asked = System.getenv("STANDIN_END");
        if (asked != null) {
            return asked;
        }
        Path file = Path.of("standin-end");
        return Files.exists(file) ? Files.readString(file, StandardCharsets.UTF_8).trim() : null;
    }

    /** Ends main as asked; returns for no or an unknown ending. */
    public static void endAsAsked() throws Exception {
        String asked = asked();
        if (asked == null) {
            return;
        }
        switch (asked) {
            case "exception":
                throw new IllegalStateException("stand-in failure\nsecond line",
                        new java.io.IOException("stand-in cause"));
            case "error":
                throw new Error("stand-in error");
            case "heap":
                while (true) {
                    HOARD.add(new long[1 << 17]);
                }
            case "huge":
                throw new IllegalStateException("forged\r\n\n" + "x".repeat(1 << 20));
            case "hostile":
                HostileException first = new HostileException();
                HostileException second = new HostileException();
                first.initCause(second);
                second.initCause(first);
                throw first;
            case "stack":
                recurse(0);
                break;
            case "library":
                System.loadLibrary("standin-missing");
                break;
            default:
                break;
        }
    }

    /** Says nothing about itself: its description and its stack trace throw; its causes loop. */
    static final class HostileException extends RuntimeException {
        @Override
        public String toString() {
            throw new IllegalStateException("no description");
        }

        @Override
        public StackTraceElement[] getStackTrace() {
            throw new IllegalStateException("no stack trace");
        }
    }

    private static int recurse(int depth) {
        return recurse(depth + 1) + 1;
    }
}
