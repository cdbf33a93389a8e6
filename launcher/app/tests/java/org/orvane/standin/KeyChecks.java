package org.orvane.standin;

import java.nio.ByteBuffer;
import java.util.Arrays;
import org.orvane.tq.security.impl.DistributionKeyProviderImpl;

/** Calls the key natives when STANDIN_KEYS is set and prints what they gave. */
public final class KeyChecks {
    private KeyChecks() {}

    public static void runIfAsked() {
        if (System.getenv("STANDIN_KEYS") == null) {
            return;
        }
        ByteBuffer iv = direct(sequence(16, 100));
        byte[] plain = sequence(32, 0);
        byte[] cipher = DistributionKeyProviderImpl.externEncrypt(iv, direct(plain));
        byte[] back = DistributionKeyProviderImpl.externDecrypt(iv, direct(cipher));
        print("encrypt32.length=" + cipher.length);
        print("encrypt32=" + hex(cipher));
        print("encrypt32.differs=" + !Arrays.equals(cipher, plain));
        print("roundtrip32=" + Arrays.equals(back, plain));
        print("encrypt20=" + describe(DistributionKeyProviderImpl.externEncrypt(iv, direct(sequence(20, 0)))));
        byte[] five = DistributionKeyProviderImpl.externDecrypt(iv, direct(sequence(5, 0)));
        print("decrypt5.length=" + five.length);
        print("decrypt5=" + hex(five));
        print("encrypt0.length=" + DistributionKeyProviderImpl.externEncrypt(iv, direct(new byte[0])).length);

        byte[] key = DistributionKeyProviderImpl.externGetEncryptedDistributionKey();
        byte[] again = DistributionKeyProviderImpl.externGetEncryptedDistributionKey();
        print("key=" + hex(key));
        print("key.stable=" + Arrays.equals(key, again));
        byte[] opened = DistributionKeyProviderImpl.externDecrypt(
                direct(Arrays.copyOfRange(key, 0, 16)), direct(Arrays.copyOfRange(key, 16, 48)));
        print("distributionKey=" + hex(opened));

        print("heapData=" + outcome(() -> DistributionKeyProviderImpl.externEncrypt(iv, ByteBuffer.wrap(plain))));
        print("heapIv=" + outcome(() -> DistributionKeyProviderImpl.externDecrypt(ByteBuffer.wrap(new byte[16]), direct(plain))));
        print("shortIv=" + outcome(() -> DistributionKeyProviderImpl.externEncrypt(direct(new byte[8]), direct(plain))));
        print("alive=" + Arrays.equals(DistributionKeyProviderImpl.externDecrypt(iv, direct(cipher)), plain));
    }

    private interface Call {
        byte[] run();
    }

    private static String outcome(Call call) {
        try {
            return "returned " + describe(call.run());
        } catch (RuntimeException e) {
            return e.getClass().getName();
        }
    }

    private static String describe(byte[] bytes) {
        return bytes == null ? "null" : "length " + bytes.length;
    }

    private static byte[] sequence(int length, int first) {
        byte[] bytes = new byte[length];
        for (int i = 0; i < length; i++) {
            bytes[i] = (byte) (first + i);
        }
        return bytes;
    }

    private static ByteBuffer direct(byte[] bytes) {
        ByteBuffer buffer = ByteBuffer.allocateDirect(bytes.length);
        buffer.put(bytes);
        buffer.flip();
        return buffer;
    }

    private static String hex(byte[] bytes) {
        StringBuilder text = new StringBuilder();
        for (byte b : bytes) {
            text.append(String.format("%02x", b & 0xff));
        }
        return text.toString();
    }

    private static void print(String line) {
        System.out.println("STANDIN " + line);
        System.out.flush();
    }
}
