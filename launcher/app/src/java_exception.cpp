#include "java_exception.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

namespace launcher {

namespace {

// Characters read from any one Java text.
constexpr jsize kMaxTextChars = 500;

// Control characters shown as escapes: the log's records end in line breaks.
std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// True, after clearing it, when the last call raised.
bool raised(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// At most kMaxTextChars of `text`, on one line; releases the reference.
std::optional<std::string> textOf(JNIEnv* env, jstring text) {
  if (text == nullptr) return std::nullopt;
  const jsize length = env->GetStringLength(text);
  const jsize taken = std::min(length, kMaxTextChars);
  // Modified UTF-8 takes at most three bytes per UTF-16 unit.
  std::string bytes(static_cast<std::size_t>(taken) * 3 + 1, '\0');
  env->GetStringUTFRegion(text, 0, taken, bytes.data());
  env->DeleteLocalRef(text);
  if (raised(env)) return std::nullopt;
  bytes.resize(std::char_traits<char>::length(bytes.data()));
  std::string result = oneLine(bytes);
  if (taken < length) result += "... (" + std::to_string(length - taken) + " more characters)";
  return result;
}

// A method of a system class, or null (cleared) when it cannot be found.
jmethodID methodOf(JNIEnv* env, const char* className, const char* name, const char* signature) {
  jclass type = env->FindClass(className);
  if (type == nullptr) {
    raised(env);
    return nullptr;
  }
  jmethodID method = env->GetMethodID(type, name, signature);
  env->DeleteLocalRef(type);
  if (method == nullptr) raised(env);
  return method;
}

jobject callObject(JNIEnv* env, jobject target, jmethodID method) {
  if (target == nullptr || method == nullptr) return nullptr;
  jobject result = env->CallObjectMethod(target, method);
  if (raised(env)) return nullptr;
  return result;
}

std::optional<std::string> callText(JNIEnv* env, jobject target, jmethodID method) {
  jobject text = callObject(env, target, method);
  if (text == nullptr) return std::nullopt;
  return textOf(env, static_cast<jstring>(text));
}

class Reader {
 public:
  explicit Reader(JNIEnv* env)
      : env_(env),
        toString_(methodOf(env, "java/lang/Object", "toString", "()Ljava/lang/String;")),
        className_(methodOf(env, "java/lang/Class", "getName", "()Ljava/lang/String;")),
        stackTrace_(methodOf(env, "java/lang/Throwable", "getStackTrace", "()[Ljava/lang/StackTraceElement;")),
        cause_(methodOf(env, "java/lang/Throwable", "getCause", "()Ljava/lang/Throwable;")) {}

  std::string summary(jobject thrown) {
    if (auto text = callText(env_, thrown, toString_)) return *text;
    jclass type = env_->GetObjectClass(thrown);
    std::optional<std::string> name = callText(env_, type, className_);
    env_->DeleteLocalRef(type);
    return name ? *name : "a Java exception whose description could not be read";
  }

  std::vector<std::string> frames(jobject thrown) {
    std::vector<std::string> frames;
    auto elements = static_cast<jobjectArray>(callObject(env_, thrown, stackTrace_));
    if (elements == nullptr) return frames;
    const jsize count = std::min<jsize>(env_->GetArrayLength(elements), kJavaExceptionFrames);
    for (jsize i = 0; i < count; ++i) {
      jobject element = env_->GetObjectArrayElement(elements, i);
      if (raised(env_)) break;
      if (auto text = callText(env_, element, toString_)) frames.push_back(*text);
      env_->DeleteLocalRef(element);
    }
    env_->DeleteLocalRef(elements);
    return frames;
  }

  // Bounded: a chain that loops back ends after kJavaExceptionCauses.
  std::vector<std::string> causes(jobject thrown) {
    std::vector<std::string> causes;
    jobject current = callObject(env_, thrown, cause_);
    while (current != nullptr && causes.size() < kJavaExceptionCauses) {
      causes.push_back(summary(current));
      jobject next = callObject(env_, current, cause_);
      env_->DeleteLocalRef(current);
      current = next;
    }
    if (current != nullptr) env_->DeleteLocalRef(current);
    return causes;
  }

 private:
  JNIEnv* env_;
  jmethodID toString_;
  jmethodID className_;
  jmethodID stackTrace_;
  jmethodID cause_;
};

}  // namespace

std::string JavaExceptionText::logText() const {
  std::string text = summary;
  for (const std::string& frame : frames) text += "\n\tat " + frame;
  for (const std::string& cause : causes) text += "\nCaused by: " + cause;
  return text;
}

JavaExceptionText describeJavaException(JNIEnv* env, jthrowable thrown) {
  Reader reader(env);
  JavaExceptionText text;
  text.summary = reader.summary(thrown);
  text.frames = reader.frames(thrown);
  text.causes = reader.causes(thrown);
  return text;
}

}  // namespace launcher
