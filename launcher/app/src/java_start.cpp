#include "launcher/java_start.h"

#include <jni.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "java_exception.h"
#include "key_natives_jni.h"
#include "launcher/class_paths.h"
#include "launcher/descriptions.h"
#include "launcher/install_dir.h"
#include "launcher/linux_form.h"
#include "launcher/log.h"
#include "launcher/text.h"
#include "platform/dl.h"
#include "utf8.h"

namespace launcher {

namespace {

constexpr const char* kTraceFile = "launcher-cpp.log";
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The trace below the installation's log folder; none, with a warning in the log,
// when it cannot be opened.
std::FILE* openTrace() {
  const std::filesystem::path installDir = get_varnel_directory();
  int fd = log::openLogFile(installDir, kTraceFile);
  if (fd < 0) {
    const std::string reason = log::openFailureText(errno);
    log::warn(log::kTargetInit, "the Java start's trace " + (installDir / log::kLogFolder / kTraceFile).string() +
                                    " cannot be written (" + reason + "); the start runs without it");
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) ::close(fd);
  return file;
}

// The loaded Java runtime. It is never unloaded: a runtime cannot be unloaded once it
// has run, and its threads may outlive the start.
platform::dl::Library* gJavaRuntime = nullptr;

using CreateJavaVmFn = jint(JNICALL*)(JavaVM**, void**, void*);

// printf-style trace write; skipped when the trace file could not be opened.
template <typename... Args>
void trace(std::FILE* file, const char* format, Args... args) {
  if (file == nullptr) return;
  if constexpr (sizeof...(Args) == 0) {
    std::fputs(format, file);
  } else {
    std::fprintf(file, format, args...);
  }
  std::fflush(file);
}

std::string nulErrorDebug(std::string_view text, std::size_t position) {
  std::string bytes;
  for (unsigned char c : text) bytes += (bytes.empty() ? "" : ", ") + std::to_string(c);
  return "NulError(" + std::to_string(position) + ", [" + bytes + "])";
}

// The class-path entries of `key`, or the inner error text.
std::variant<std::vector<std::string>, std::string> classPathEntries(std::string_view key) {
  if (std::size_t nul = key.find('\0'); nul != std::string_view::npos) {
    return "error reading app_name while getting classpath: " + debugForm(nulErrorDebug(key, nul));
  }
  std::string keyText(key);
  int count = getClassPathCount(keyText.c_str());
  if (count == -1) return "error reading classpath count for app " + keyText;
  const char* const* table = getClassPaths(keyText.c_str());
  std::vector<std::string> entries;
  for (int i = 0; i < count; ++i) {
    std::string_view entry(table[i]);
    if (auto bad = utf8Error(entry)) return "error reading classpath from ptr: " + *bad;
    entries.emplace_back(entry);
  }
  return entries;
}

std::string joined(const std::vector<std::string>& entries, char separator) {
  std::string text;
  for (const std::string& entry : entries) {
    if (!text.empty()) text += separator;
    text += entry;
  }
  return text;
}

// A null result leaves the reason in `failure`.
JNIEnv* initialize_vm(const char* jvmPath, JavaVM** vm, const char* const* options, int optionCount,
                      std::FILE* traceFile, std::string& failure) {
  std::vector<JavaVMOption> records(static_cast<std::size_t>(optionCount));
  for (int i = 0; i < optionCount; ++i) records[i] = JavaVMOption{const_cast<char*>(options[i]), nullptr};
  trace(traceFile, "initialized all java options");
  trace(traceFile, "before initializing handle with dlopen");

  platform::SysResult<platform::dl::Library> loaded = platform::dl::Library::Load(jvmPath);
  if (!loaded.ok()) {
    failure = "Unable to load JVM at " + std::string(jvmPath) + " (" + loaded.error().Text() + ")";
    trace(traceFile, "%s, exiting\n", failure.c_str());
    return nullptr;
  }
  trace(traceFile, "Loaded JVM from %s\n", jvmPath);
  trace(traceFile, "after dlopen\n");
  auto create = loaded->Function<CreateJavaVmFn>("JNI_CreateJavaVM");
  trace(traceFile, "after dlsym\n");
  if (!create.ok() || *create == nullptr) {
    failure = "Unable to find JNI_CreateJavaVM in " + std::string(jvmPath);
    trace(traceFile, "%s\n", failure.c_str());
    return nullptr;
  }
  gJavaRuntime = new platform::dl::Library(std::move(*loaded));

  JavaVMInitArgs arguments{};
  arguments.version = JNI_VERSION_1_8;
  arguments.nOptions = optionCount;
  arguments.options = records.data();
  arguments.ignoreUnrecognized = JNI_FALSE;
  JNIEnv* env = nullptr;
  jint result = (*create)(vm, reinterpret_cast<void**>(&env), &arguments);
  trace(traceFile, "after createjavavm\n");
  if (result < 0 || env == nullptr) {
    failure = "Unable to Launch JVM " + std::to_string(result);
    trace(traceFile, "%s\n", failure.c_str());
    return nullptr;
  }
  trace(traceFile, "Launched JVM\n");
  return env;
}

int failAndDestroy(JNIEnv* env, JavaVM* vm, std::FILE* traceFile, std::string& failure, std::string reason) {
  failure = std::move(reason);
  trace(traceFile, "Sorry - %s\n", failure.c_str());
  env->ExceptionDescribe();
  vm->DestroyJavaVM();
  return kJavaNotStarted;
}

int initialize_java_methods(const char* mainClass, const char* encryptClass, JavaVM* vm, JNIEnv* env,
                            std::FILE* traceFile, std::string& failure) {
  trace(traceFile, "before findclass\n");
  jclass keyProvider = env->FindClass(encryptClass);
  if (keyProvider == nullptr) {
    return failAndDestroy(env, vm, traceFile, failure, "could not find class " + std::string(encryptClass));
  }
  trace(traceFile, "after findclass\n");
  if (env->RegisterNatives(keyProvider, keyNatives(), kKeyNativeCount) != JNI_OK) {
    // A class without the native declarations leaves an exception pending; no further
    // call may run with it, so it is reported and cleared here.
    env->ExceptionDescribe();
  }
  trace(traceFile, "  RegisterNatives\n");

  jclass main = env->FindClass(mainClass);
  if (main == nullptr) {
    return failAndDestroy(env, vm, traceFile, failure, "could not find class " + std::string(mainClass));
  }
  jmethodID mainMethod = env->GetStaticMethodID(main, "main", "([Ljava/lang/String;)V");
  if (mainMethod == nullptr) {
    return failAndDestroy(env, vm, traceFile, failure, "could not find main method in class " + std::string(mainClass));
  }
  trace(traceFile, "  Initialized Main Method\n");
  env->CallStaticVoidMethod(main, mainMethod, nullptr);
  int result = kJavaMainReturned;
  if (jthrowable escaped = env->ExceptionOccurred()) {
    env->ExceptionDescribe();  // the stack trace on standard error too
    env->ExceptionClear();     // also what a throwing printStackTrace may have left
    JavaExceptionText text = describeJavaException(env, escaped);
    env->DeleteLocalRef(escaped);
    // Logged now: destroying the machine waits for the application's other threads.
    log::error(log::kTargetInit, "the main method of " + std::string(mainClass) + " ended by an exception: " +
                                     text.logText());
    trace(traceFile, "main ended by an exception\n");
    failure = text.summary;
    result = kJavaMainThrew;
  }
  vm->DestroyJavaVM();
  return result;
}

}  // namespace

std::variant<std::vector<std::string>, std::string> javaOptions(std::string_view key,
                                                                const std::vector<std::string>& descriptionOptions,
                                                                char separator) {
  auto entries = classPathEntries(key);
  if (auto* inner = std::get_if<std::string>(&entries)) {
    std::string loading = "Loading of " + std::string(key) + " class_paths failed: " + debugForm(*inner);
    return "error reading class path: " + debugForm(loading);
  }
  std::string classPath = "-Djava.class.path=" + joined(std::get<std::vector<std::string>>(entries), separator);
  if (std::size_t nul = classPath.find('\0'); nul != std::string::npos) {
    std::string converting = "error converting class path from string to cstring: " +
                             debugForm(nulErrorDebug(classPath, nul));
    return "error reading class path: " + debugForm(converting);
  }
  std::vector<std::string> options = descriptionOptions;
  options.push_back(std::move(classPath));
  return options;
}

JavaAppRun run_java_app(std::string_view key, std::string_view description) {
  const auto notStarted = [](std::string text) { return JavaAppRun{JavaAppEnd::notStarted, Status::error(std::move(text))}; };
  auto parsed = parseJavaApp(description);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    return notStarted("error while loading app config for " + std::string(key) + ": " + error->debug());
  }
  const std::filesystem::path installDir = get_varnel_directory();
  LinuxForm form = toLinuxForm(std::get<JavaApp>(parsed), installDir);
  for (const std::string& dropped : form.droppedOptions) {
    log::warn(log::kTargetInit, "option " + dropped + " is refused by this Java runtime and is left out");
  }
  auto options = javaOptions(key, form.app.options, kClassPathSeparator);
  if (auto* error = std::get_if<std::string>(&options)) return notStarted(*error);
  std::string& classPath = std::get<std::vector<std::string>>(options).back();
  classPath = installedOption(classPath, installDir);

  std::vector<const char*> optionTexts;
  for (const std::string& option : std::get<std::vector<std::string>>(options)) optionTexts.push_back(option.c_str());
  log::info(log::kTargetInit, "Start java application " + std::string(key));
  std::string failure;
  switch (initialize_java_app(form.app.jvm_path.c_str(), optionTexts.data(), static_cast<int>(optionTexts.size()),
                              form.app.main_class.c_str(), form.app.encrypt_class.c_str(), &failure)) {
    case kJavaMainReturned: return JavaAppRun{JavaAppEnd::returned, Status::success()};
    case kJavaMainThrew:
      return JavaAppRun{JavaAppEnd::threw,
                        Status::error("the Java application " + std::string(key) + " ended by an exception: " + failure)};
    default: return notStarted("the Java application " + std::string(key) + " did not start: " + failure);
  }
}

Status configure_and_start_java_app(std::string_view key, std::string_view description) {
  return run_java_app(key, description).status;
}

int initialize_java_app(const char* jvmPath, const char* const* options, int optionCount, const char* mainClass,
                        const char* encryptClass, std::string* failure) {
  std::string reason;
  std::unique_ptr<std::FILE, FileCloser> traceFile(openTrace());
  trace(traceFile.get(), "Initializing Java in CPP :  %s\n", jvmPath);
  JavaVM* vm = nullptr;
  JNIEnv* env = initialize_vm(jvmPath, &vm, options, optionCount, traceFile.get(), reason);
  int result = kJavaNotStarted;
  if (env == nullptr) {
    trace(traceFile.get(), "JVM not initialized. exiting!\n");
  } else {
    result = initialize_java_methods(mainClass, encryptClass, vm, env, traceFile.get(), reason);
  }
  if (failure != nullptr) *failure = reason;
  return result;
}

}  // namespace launcher
