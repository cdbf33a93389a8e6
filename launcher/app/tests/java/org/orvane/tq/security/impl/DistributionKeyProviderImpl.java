package org.orvane.tq.security.impl;

import java.nio.ByteBuffer;

/** Stand-in key-provider class: the launcher registers these natives on it. */
public class DistributionKeyProviderImpl {
    public static native byte[] externEncrypt(ByteBuffer iv, ByteBuffer data);

    public static native byte[] externDecrypt(ByteBuffer iv, ByteBuffer data);

    public static native byte[] externGetEncryptedDistributionKey();
}
