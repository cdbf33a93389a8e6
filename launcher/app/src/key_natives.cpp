#include <cstdint>
#include <cstdio>
#include <vector>

#include "key_natives_jni.h"
#include "launcher/key_natives.h"

namespace launcher {

namespace {

constexpr jlong kIvLength = 16;

KeyFunctions gKeyFunctions;

void traceLine(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}

void throwIllegalArgument(JNIEnv* env, const char* message) {
  jclass type = env->FindClass("java/lang/IllegalArgumentException");
  if (type != nullptr) env->ThrowNew(type, message);
}

// The memory of a direct buffer and its capacity; null when `buffer` is null or not direct.
struct DirectBuffer {
  const std::uint8_t* address = nullptr;
  jlong capacity = -1;
};

DirectBuffer directBuffer(JNIEnv* env, jobject buffer) {
  if (buffer == nullptr) return {};
  DirectBuffer direct{static_cast<const std::uint8_t*>(env->GetDirectBufferAddress(buffer)),
                      env->GetDirectBufferCapacity(buffer)};
  if (direct.address == nullptr || direct.capacity < 0) return {};
  return direct;
}

// The buffers must be direct (the cipher reads their memory) and the initialisation
// vector must hold 16 bytes; anything else raises IllegalArgumentException rather than
// reading memory that is not there.
bool checkedBuffers(JNIEnv* env, jobject ivBuffer, jobject dataBuffer, DirectBuffer& iv, DirectBuffer& data) {
  iv = directBuffer(env, ivBuffer);
  if (iv.address == nullptr || iv.capacity < kIvLength) {
    throwIllegalArgument(env, "the initialisation vector must be a direct buffer of at least 16 bytes");
    return false;
  }
  data = directBuffer(env, dataBuffer);
  if (data.address == nullptr) {
    throwIllegalArgument(env, "the data must be a direct buffer");
    return false;
  }
  return true;
}

jbyteArray toJavaArray(JNIEnv* env, const std::vector<std::uint8_t>& bytes) {
  jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
  if (array != nullptr) {
    env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
  }
  return array;
}

jbyteArray runCipher(JNIEnv* env, CipherFn cipher, const DirectBuffer& iv, const DirectBuffer& data) {
  std::vector<std::uint8_t> output(static_cast<std::size_t>(data.capacity));
  cipher(iv.address, data.address, static_cast<std::uint32_t>(data.capacity), output.data());
  return toJavaArray(env, output);
}

jbyteArray JNICALL encrypt(JNIEnv* env, jobject, jobject ivBuffer, jobject dataBuffer) {
  traceLine("  encrypt in cpp\n");
  DirectBuffer iv, data;
  if (!checkedBuffers(env, ivBuffer, dataBuffer, iv, data)) return nullptr;
  if (data.capacity % 16 != 0) {
    std::printf("    Error - plaintext length (%lld) is not a multiple of 16\n", static_cast<long long>(data.capacity));
    std::fflush(stdout);
    return nullptr;
  }
  return runCipher(env, gKeyFunctions.encrypt, iv, data);
}

jbyteArray JNICALL decrypt(JNIEnv* env, jobject, jobject ivBuffer, jobject dataBuffer) {
  DirectBuffer iv, data;
  if (!checkedBuffers(env, ivBuffer, dataBuffer, iv, data)) return nullptr;
  return runCipher(env, gKeyFunctions.decrypt, iv, data);
}

jbyteArray JNICALL getEncryptedDistributionKey(JNIEnv* env, jobject) {
  traceLine("getting encrypted distribution key in cpp\n");
  std::vector<std::uint8_t> key(48);
  gKeyFunctions.distributionKey(key.data());
  return toJavaArray(env, key);
}

const JNINativeMethod kNatives[kKeyNativeCount] = {
    {const_cast<char*>("externEncrypt"), const_cast<char*>("(Ljava/nio/ByteBuffer;Ljava/nio/ByteBuffer;)[B"),
     reinterpret_cast<void*>(&encrypt)},
    {const_cast<char*>("externDecrypt"), const_cast<char*>("(Ljava/nio/ByteBuffer;Ljava/nio/ByteBuffer;)[B"),
     reinterpret_cast<void*>(&decrypt)},
    {const_cast<char*>("externGetEncryptedDistributionKey"), const_cast<char*>("()[B"),
     reinterpret_cast<void*>(&getEncryptedDistributionKey)},
};

}  // namespace

void setKeyFunctions(const KeyFunctions& functions) { gKeyFunctions = functions; }
const KeyFunctions& keyFunctions() { return gKeyFunctions; }
const JNINativeMethod* keyNatives() { return kNatives; }

}  // namespace launcher
