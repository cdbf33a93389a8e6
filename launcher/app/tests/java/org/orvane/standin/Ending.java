package org.orvane.standin;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * Ends a stand-in's main the way a test asks: by an exception, an Error, a full
 * heap, an overflowed stack or a native library that cannot be loaded.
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

    private static int recurse(int depth) {
        return recurse(depth + 1) + 1;
    }
}
