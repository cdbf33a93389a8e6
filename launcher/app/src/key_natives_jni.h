// The three key natives for the Java key-provider class, in registration order:
// externEncrypt, externDecrypt, externGetEncryptedDistributionKey.
#pragma once

#include <jni.h>

namespace launcher {

inline constexpr jint kKeyNativeCount = 3;
const JNINativeMethod* keyNatives();

}  // namespace launcher
