/*
 * Finds, checks, reads and serves the configuration file of the process. The constructor fixes the
 * directories from the environment, and the file is read only when the first setting is asked for.
 * Each getter calls readConfigFile, which loads the model under instanceLockS, publishes it in
 * modelM and then sets up logging from it. If that set-up fails the model is withdrawn, so the
 * next getter reads the file again. The custom init key and the common directory can be changed
 * only while no model is loaded.
 */
#include "core/CorvanaInformation.h"

#include "ConfigurationKey.h"
#include "core/Blowfish.h"
#include "core/Exception.h"
#include "core/Throw.h"
#include "core/FilePath.h"
#include "core/IniFile.h"
#include "core/Notification.h"
#include "core/RWLock.h"
#include "core/StringUtils.h"

#include "TextMode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace kqutl {
namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr unsigned noCommonDirC = 11000;
constexpr unsigned keyNotFoundC = 11002;
constexpr unsigned fileNotFoundC = 11003;
const std::string fileNotFoundTextC = "Initialization Exception File not found";
const std::string keyNotFoundTextC = "Initialization Exception Key not found";

// Being noreturn lets callers such as getBoolFromConfigFile end in this call without a return
// value.
[[noreturn]] void failInformation(const std::string& messageA, unsigned codeA, const kqxcp::ErrorOrigin& originA = {},
                                  std::source_location whereA = std::source_location::current()) {
  kqxcp::throwCodedError(messageA, CorvanaInformation::corvanaVersionS, codeA, originA, whereA);
}

std::string readWhole(const std::string& nameA) {
  std::ifstream file(nameA, std::ios::binary);
  if (!file) kqxcp::throwCodedIOError("cannot open " + nameA, nullptr, 0);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The deciphered text without the zero bytes that padded its last block.
std::string decipher(const std::string& cipherA) {
  kqcry::Blowfish cipher(configurationKey());
  cipher.decrypt(cipherA);
  std::string plain = cipher.output();
  // Only the last 8 bytes, one cipher block, are searched. For 16 bytes holding 13 characters of
  // text the search starts at 8, finds the zero at 13 and cuts there; a zero further forward
  // stays. Text that fills its last block is returned whole.
  const auto zero = plain.find('\0', plain.size() < 8 ? 0 : plain.size() - 8);
  if (zero != std::string::npos) plain.erase(zero);
  return plain;
}

// The configuration as INI text: plain when it opens with "#ini", else
// deciphered.
std::string configurationText(const std::string& contentA) {
  // Content shorter than four characters compares as unequal and so counts as enciphered.
  return contentA.compare(0, 4, "#ini") == 0 ? contentA : decipher(contentA);
}

// Why the configuration file nameA cannot be used; empty when it reads.
std::string problemOfFile(const std::string& nameA) {
  std::ifstream file(nameA, std::ios::binary);
  if (!file) return std::string("cannot be read (") + std::strerror(errno) + ")";
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return "cannot be read (the read failed)";
  if (content.empty()) return "is empty";
  const bool plain = content.compare(0, 4, "#ini") == 0;
  // Checked before deciphering, as the cipher works on whole blocks: 1001 bytes leave a remainder
  // of 1 and are refused with a clear reason.
  if (!plain && content.size() % 8 != 0) {
    return "is neither INI text (opening with \"#ini\") nor enciphered (its " + std::to_string(content.size()) +
           " bytes are no whole number of 8-byte cipher blocks)";
  }
  try {
    // A last line without its line end reads as one with it.
    std::istringstream text(kqutl::fromCrLf(configurationText(content)) + "\n");
    IniFile model;
    model.read(text);
    if (const unsigned line = model.firstUnreadableLine(); line != 0) {
      return "is not an INI file" + std::string(plain ? "" : " once deciphered") +
             ": line " + std::to_string(line) + " is no header, key or comment";
    }
  } catch (const kqxcp::Exception& exceptionA) {
    return std::string("cannot be read as INI text (") +
           (exceptionA.getMessage() != nullptr ? exceptionA.getMessage() : "") + ")";
  }
  return {};
}

}  // namespace

// Checks a directory without needing the configuration object, so it can be tried before
// moveCommonDir. It looks at the plain Corvana.dat; a custom init key plays no part.
std::string CorvanaInformation::configurationProblem(const std::string& commonDirA) {
  return problemOfFile(commonDirA + "/config/" + corvanaVersionS + "/Corvana.dat");
}

bool CorvanaInformationSingleton::moveCommonDir(const std::string& commonDirA) {
  wtsys::RWLockGuard guard(instanceLockS);
  // Once a model is loaded its settings belong to the old directory, so the move is refused. After
  // a failed logging set-up modelM is null again and the move is possible.
  if (modelM.load() != nullptr) return false;
  commonDirM = commonDirA + "/";
  configDirM = commonDirM + "config/" + CorvanaInformation::corvanaVersionS + "/";
  return true;
}

std::atomic<CorvanaInformationSingleton*> CorvanaInformationSingleton::instancePtrS{nullptr};
wtsys::RWLock CorvanaInformationSingleton::instanceLockS;

// The first load spares later callers the lock. The second, under the lock, keeps two threads from
// both creating the object. If the constructor throws, the pointer stays null and the next call
// tries again.
CorvanaInformationSingleton* CorvanaInformationSingleton::instance() {
  if (CorvanaInformationSingleton* existing = instancePtrS.load(std::memory_order_acquire)) return existing;
  wtsys::RWLockGuard guard(instanceLockS);
  if (instancePtrS.load() == nullptr) instancePtrS.store(new CorvanaInformationSingleton, std::memory_order_release);
  return instancePtrS.load();
}

// Runs with instanceLockS held by instance(), so it must neither take that lock nor call
// instance().
CorvanaInformationSingleton::CorvanaInformationSingleton()
    : logDeviceM(std::make_unique<kqntc::StdErr>(kqntc::StdErr::grey)),
      errorDeviceM(std::make_unique<kqntc::StdErr>(kqntc::StdErr::red)),
      warningDeviceM(std::make_unique<kqntc::StdErr>(kqntc::StdErr::grey)),
      infoDeviceM(std::make_unique<kqntc::StdErr>(kqntc::StdErr::grey)),
      debugDeviceM(std::make_unique<kqntc::StdErr>(kqntc::StdErr::green)) {
  const char* commonDir = std::getenv("WTRN_COMMON_DIR");
  if (commonDir == nullptr) {
    failInformation("Environment variable 'WTRN_COMMON_DIR' not found.", noCommonDirC);
  }
  commonDirM = std::string(commonDir) + "/";
  configDirM = commonDirM + "config/" + CorvanaInformation::corvanaVersionS + "/";
  if (const char* level = std::getenv("WTRN_CORVANA_DEBUG_LEVEL")) {
    // Holds until the configuration file is read, whose debugLevel then replaces it if it is below
    // 100. Text that is no number gives 0.
    CorvanaInformation::debugLevelS = KQuint32(std::strtol(level, nullptr, 10));
  }
}

CorvanaInformationSingleton::~CorvanaInformationSingleton() { delete modelM.load(); }

// The first successful call settles the key. Later calls may pass null or the same text again,
// while a different text fails. A null or empty key means none.
void CorvanaInformationSingleton::setCustomInitKey(const char* keyA) {
  {
    wtsys::RWLockGuard guard(instanceLockS);
    if (!customInitKeySetM) {
      // The key is part of the file name, so it would come too late for a file already read. A
      // null key asks for no change and is still accepted.
      if (modelM.load() != nullptr) {
        if (keyA != nullptr) {
          failInformation(fileNotFoundTextC + ": custom init can not be set because corvana iniFile already read.",
                          kqxcp::Exception::noCodeC);
        }
        customInitKeyM = CorvanaInformation::noInitKey;
      } else if (keyA != nullptr) {
        customInitKeyTextM = keyA;
        customInitKeyM = customInitKeyTextM == "4_0_0" ? CorvanaInformation::initKey4_0_0
                         : customInitKeyTextM.empty()  ? CorvanaInformation::noInitKey
                                                       : CorvanaInformation::otherInitKey;
      } else {
        customInitKeyM = CorvanaInformation::noInitKey;
      }
      customInitKeySetM = true;
      return;
    }
  }
  // Read without the lock: once customInitKeySetM is set, this method no longer writes the text.
  if (keyA != nullptr && customInitKeyTextM != keyA) {
    failInformation(fileNotFoundTextC + ": custom init key already set.", fileNotFoundC);
  }
}

std::string CorvanaInformationSingleton::corvanaConfigFile() const {
  // With common directory "/data" and key "4_0_0" this gives "/data/config/6_0/Corvana4_0_0.dat";
  // without a key the name is "Corvana.dat".
  return configDirM + "Corvana" + customInitKeyTextM + ".dat";
}

// Asked each time: a cached id would be the parent's in a forked child.
unsigned CorvanaInformationSingleton::currentProcessId() const { return unsigned(::getpid()); }

std::unique_ptr<IniFile> CorvanaInformationSingleton::loadConfigFile() const {
  const std::string name = corvanaConfigFile();
  // Named as the operation callers and logs know for a missing file.
  const kqxcp::ErrorOrigin originC = kqxcp::knownAs("kqutl::CorvanaInformationSingleton::readConfigFile");
  std::error_code error;
  // The overload with an error code does not throw on a file system error but answers false, so a
  // path that cannot be examined is also reported as not found.
  if (!std::filesystem::exists(name, error))
    failInformation(fileNotFoundTextC + ": not found [" + name + "]", fileNotFoundC, originC);
  // A file that is there but does not read says why, not "not found".
  if (const std::string problem = problemOfFile(name); !problem.empty())
    failInformation("Initialization Exception File not readable: [" + name + "] " + problem, fileNotFoundC, originC);
  // The file is opened again after problemOfFile has read it. Should it vanish or change in
  // between, the failure still leaves as the same coded error.
  try {
    const std::string content = readWhole(name);
    auto model = std::make_unique<IniFile>();
    if (content.compare(0, 4, "#ini") == 0) {
      model->read(name.c_str());
    } else {
      std::istringstream plain(decipher(content));
      model->read(plain);
    }
    return model;
  } catch (const kqxcp::Exception& exceptionA) {
    failInformation("Initialization Exception File not readable: [" + name + "] " +
                        (exceptionA.getMessage() != nullptr ? exceptionA.getMessage() : ""),
                    fileNotFoundC, originC);
  }
}

void CorvanaInformationSingleton::readConfigFile() {
  if (modelM.load(std::memory_order_acquire) != nullptr) return;
  {
    wtsys::RWLockGuard guard(instanceLockS);
    // Another thread may have loaded the file while this one waited for the lock.
    if (modelM.load() != nullptr) return;
    std::unique_ptr<IniFile> model = loadConfigFile();
    // The level is set before other threads can see the file, so none of
    // them works on at the level of before; setUpLogging reads it again.
    // A missing or unreadable value fails in setUpLogging, as before.
    std::string level;
    if (model->getStdString("LOGGING", "debugLevel", level) && !level.empty()) {
      try {
        StringUtils::checkEnvironment(level);
        // The cast turns negative levels into huge numbers, so one comparison refuses both ends:
        // -1 becomes 4294967295 and the level stays as it was.
        if (KQuint32(std::atoi(level.c_str())) < 100) CorvanaInformation::debugLevelS = KQuint32(std::atoi(level.c_str()));
      } catch (const kqxcp::Exception&) {
      }
    }
    // Must come before setUpLogging, whose getters call readConfigFile again. They find the model
    // and return at once; without it they would start another load.
    modelM.store(model.release(), std::memory_order_release);
  }
  try {
    setUpLogging();
  } catch (...) {
    // A read whose set-up failed does not count: the process may still be
    // pointed at a corrected configuration.
    wtsys::RWLockGuard guard(instanceLockS);
    // The model is kept, not deleted, because another thread may already hold the reference
    // iniFile() returned.
    if (IniFile* model = modelM.exchange(nullptr)) withdrawnModelsM.emplace_back(model);
    throw;
  }
}

// logPath, debugLevel and writeInitialError are all required: a missing one throws, and
// readConfigFile then withdraws the model.
void CorvanaInformationSingleton::setUpLogging() {
  std::string logPath = getStdStringFromConfigFile("LOGGING", "logPath");
  const int level = getIntFromConfigFile("LOGGING", "debugLevel");
  if (KQuint32(level) < 100) CorvanaInformation::debugLevelS = KQuint32(level);
  logPath = stripString(logPath);
  FilePath::trimPath(logPath, true);
  FilePath::mkdir(logPath);
  // The file name is appended directly, so logPath must end in a slash by now. The process id
  // keeps processes that share a directory apart: process 4711 writes Corvana_4711.log.
  const std::string base = logPath + "Corvana_" + std::to_string(currentProcessId());
  // Level 0 starts no log file, level 1 only the error log, and level 2 or more all three files
  // and the devices. The streams get bare pointers to devices this object owns, so it has to
  // outlive their use.
  if (CorvanaInformation::debugLevelS >= 1) {
    kqntc::error.startProtocol(base + "_error.log");
    if (CorvanaInformation::debugLevelS >= 2) {
      kqntc::error.setDevice(errorDeviceM.get());
      kqntc::log.startProtocol(base + ".log");
      kqntc::debug.startProtocol(base + "_debug.log");
      kqntc::log.setDevice(logDeviceM.get());
      kqntc::warning.setDevice(warningDeviceM.get());
      kqntc::info.setDevice(infoDeviceM.get());
      kqntc::debug.setDevice(debugDeviceM.get());
    }
    kqntc::debug << "loggingFile : '" << base << ".log" << "'" << kqntc::notify;
    kqntc::debug << "debugLevel  : '" << level << "'" << kqntc::notify;
    kqntc::debug << getSettings(false) << kqntc::notify;
  }
  if (getBoolFromConfigFile("LOGGING", "writeInitialError")) kqntc::error << "Start error log..." << kqntc::notify;
}

const IniFile& CorvanaInformationSingleton::iniFile() {
  readConfigFile();
  return *modelM.load();
}

std::string CorvanaInformationSingleton::getValueFromConfigFile(const std::string& blockA, const std::string& keyA) {
  readConfigFile();
  std::string value;
  if (!modelM.load()->getStdString(blockA, keyA, value)) {
    failInformation(keyNotFoundTextC + ": [" + blockA + ", " + keyA + "]", keyNotFoundC);
  }
  StringUtils::checkEnvironment(value);
  return value;
}

// For settings that are paths: a relative value is placed under the common directory, so "logs"
// becomes "/data/logs". Other text should be read with getStringFromConfigFile, which does not
// anchor it.
std::string CorvanaInformationSingleton::getStdStringFromConfigFile(const std::string& blockA,
                                                                    const std::string& keyA) {
  readConfigFile();
  std::string value;
  if (!modelM.load()->getStdString(blockA, keyA, value)) {
    failInformation(keyNotFoundTextC + ": [" + blockA + ", " + keyA + "]", keyNotFoundC);
  }
  FilePath::trimPath(value, false);
  return anchoredPath(value);
}

std::string CorvanaInformationSingleton::anchoredPath(const std::string& pathA) const {
  // Empty is tested first because front() on an empty string is undefined. An empty path stays
  // empty rather than becoming the common directory.
  return pathA.empty() || pathA.front() == '/' ? pathA : commonDirM + pathA;
}

int CorvanaInformationSingleton::getIntFromConfigFile(const std::string& blockA, const std::string& keyA) {
  // atoi reports no error: "12ms" reads as 12 and "abc" as 0, so a mistyped number goes unnoticed
  // here.
  return std::atoi(getValueFromConfigFile(blockA, keyA).c_str());
}

float CorvanaInformationSingleton::getFloatFromConfigFile(const std::string& blockA, const std::string& keyA) {
  return float(std::atof(getValueFromConfigFile(blockA, keyA).c_str()));
}

bool CorvanaInformationSingleton::getBoolFromConfigFile(const std::string& blockA, const std::string& keyA) {
  const std::string value = getValueFromConfigFile(blockA, keyA);
  // Only these exact spellings count; "True" or "1" throws.
  if (value == "true") return true;
  if (value == "false") return false;
  failInformation(
      fileNotFoundTextC + ": [" + blockA + "] " + keyA + " value must be 'true' or 'false'.  (" + value + ") ",
      fileNotFoundC);
}

std::string CorvanaInformationSingleton::getStringFromConfigFile(const std::string& blockA, const std::string& keyA) {
  return getValueFromConfigFile(blockA, keyA);
}

std::vector<unsigned> CorvanaInformationSingleton::getUintVectorFromConfigFile(const std::string& blockA,
                                                                               const std::string& keyA) {
  std::vector<unsigned> values;
  for (const std::string& piece : separateString(getValueFromConfigFile(blockA, keyA), ",")) {
    // A negative piece wraps round, so -1 becomes 4294967295, and a piece that is no number
    // becomes 0.
    values.push_back(unsigned(std::atoi(piece.c_str())));
  }
  return values;
}

std::vector<float> CorvanaInformationSingleton::getFloatVectorFromConfigFile(const std::string& blockA,
                                                                             const std::string& keyA) {
  std::vector<float> values;
  for (const std::string& piece : separateString(getValueFromConfigFile(blockA, keyA), ",")) {
    values.push_back(float(std::atof(piece.c_str())));
  }
  return values;
}

}  // namespace kqutl
