package org.orvane.zorvik.server;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * Stand-in biometric service: reports its start, leaves a marker file with its
 * environment in the current directory, then ends as asked (see Ending) or runs
 * until the process ends.
 */
public class ServiceMain {
    public static void main(String[] args) throws Exception {
        org.orvane.standin.Report.started("ServiceMain", args);
        if (Files.exists(Paths.get("standin-key-threads"))) {
            startKeyThreads(8);
        }
        String marker = "cwd=" + System.getProperty("user.dir") + "\n"
                + "RP_HOME=" + System.getenv("RP_HOME") + "\n"
                + "PATH=" + System.getenv("PATH") + "\n"
                + "LD_LIBRARY_PATH=" + System.getenv("LD_LIBRARY_PATH") + "\n";
        Files.write(Paths.get("zorviks-standin.tmp"), marker.getBytes(StandardCharsets.UTF_8));
        Files.move(Paths.get("zorviks-standin.tmp"), Paths.get("zorviks-standin.txt"),
                java.nio.file.StandardCopyOption.ATOMIC_MOVE);
        org.orvane.standin.Ending.endAsAsked();
        if (System.getenv("STANDIN_SERVICE_RETURNS") != null || "return".equals(org.orvane.standin.Ending.asked())) {
            return;
        }
        while (true) {
            Thread.sleep(1000);
        }
    }

    /**
     * Threads that stay inside the key natives (decrypting 64 KiB at a time)
     * until the process ends; returns once each has been through them.
     */
    private static void startKeyThreads(int count) throws InterruptedException {
        java.util.concurrent.CountDownLatch entered = new java.util.concurrent.CountDownLatch(count);
        for (int i = 0; i < count; ++i) {
            Thread thread = new Thread(() -> {
                java.nio.ByteBuffer iv = java.nio.ByteBuffer.allocateDirect(16);
                java.nio.ByteBuffer data = java.nio.ByteBuffer.allocateDirect(65536);
                while (true) {
                    org.orvane.tq.security.impl.DistributionKeyProviderImpl.externDecrypt(iv, data);
                    entered.countDown();
                }
            });
            thread.setDaemon(true);
            thread.start();
        }
        entered.await();
    }
}
