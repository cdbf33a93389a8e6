/*
 * Gives static access to the process-wide configuration object. Nearly all calls go through
 * single(), which creates the object on first use and passes the call on. Creating it needs
 * WTRN_COMMON_DIR in the environment, so such a call can throw even when it reads no setting.
 * commonDirInUse and moveCommonDir look at the object without creating it, and sleep does not
 * touch it.
 */
#include "core/CorvanaInformation.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace kqutl {

std::atomic<KQuint32> CorvanaInformation::debugLevelS{0};
// Part of the configuration path, as in "config/6_0/", and handed to each coded error of the
// configuration object.
const char* const CorvanaInformation::corvanaVersionS = "6_0";
CorvanaInformationSingleton* CorvanaInformation::fiImpPtrS = nullptr;

namespace {
// Every facade call publishes the object in fiImpPtrS; calls run on many
// threads, so the pointer is only ever read and written atomically.
CorvanaInformationSingleton& single() {
  CorvanaInformationSingleton* instance = CorvanaInformationSingleton::instance();
  // The pointer itself is a plain static member; atomic_ref makes these accesses atomic without
  // changing its type. Storing only on a difference spares the threads needless writes to shared
  // memory.
  std::atomic_ref<CorvanaInformationSingleton*> published(CorvanaInformation::fiImpPtrS);
  if (published.load(std::memory_order_relaxed) != instance) published.store(instance, std::memory_order_relaxed);
  return *instance;
}
}  // namespace

// Constructing a facade object does no more than force the shared object into being, so a missing
// common directory shows up here.
CorvanaInformation::CorvanaInformation() { single(); }

void CorvanaInformation::setCustomInitKey(const char* keyA, const char* commonDirA) {
  // Has to come before single(), because the object's constructor reads the variable. Once the
  // object exists, a new value here no longer changes its directories.
  if (commonDirA != nullptr) ::setenv("WTRN_COMMON_DIR", commonDirA, 1);
  single().setCustomInitKey(keyA);
}

CorvanaInformation::CustomInitKeyEnum CorvanaInformation::customInitKey() { return single().customInitKey(); }
unsigned CorvanaInformation::currentProcessId() { return single().currentProcessId(); }

void CorvanaInformation::sleep(int millisecondsA) {
  // Zero and negative times return at once.
  if (millisecondsA > 0) std::this_thread::sleep_for(std::chrono::milliseconds(millisecondsA));
}

std::string CorvanaInformation::corvanaCommonDir() { return single().corvanaCommonDir(); }
std::string CorvanaInformation::corvanaConfigDir() { return single().corvanaConfigDir(); }
std::string CorvanaInformation::corvanaConfigFile() { return single().corvanaConfigFile(); }
const IniFile& CorvanaInformation::iniFile() { return single().iniFile(); }

int CorvanaInformation::getIntFromConfigFile(const std::string& blockA, const std::string& keyA) {
  return single().getIntFromConfigFile(blockA, keyA);
}

float CorvanaInformation::getFloatFromConfigFile(const std::string& blockA, const std::string& keyA) {
  return single().getFloatFromConfigFile(blockA, keyA);
}

bool CorvanaInformation::getBoolFromConfigFile(const std::string& blockA, const std::string& keyA) {
  return single().getBoolFromConfigFile(blockA, keyA);
}

std::string CorvanaInformation::getStringFromConfigFile(const std::string& blockA, const std::string& keyA) {
  return single().getStringFromConfigFile(blockA, keyA);
}

std::string CorvanaInformation::getStdStringFromConfigFile(const std::string& blockA, const std::string& keyA) {
  return single().getStdStringFromConfigFile(blockA, keyA);
}

std::string CorvanaInformation::anchoredPath(const std::string& pathA) { return single().anchoredPath(pathA); }

// Empty as long as no configuration object exists; asking does not create one.
std::string CorvanaInformation::commonDirInUse() {
  const CorvanaInformationSingleton* instance =
      CorvanaInformationSingleton::instancePtrS.load(std::memory_order_acquire);
  return instance == nullptr ? std::string() : instance->corvanaCommonDir();
}

bool CorvanaInformation::moveCommonDir(const std::string& commonDirA) {
  CorvanaInformationSingleton* instance = CorvanaInformationSingleton::instancePtrS.load(std::memory_order_acquire);
  // With no object there is nothing to move and the answer is true, but commonDirA is not kept: an
  // object created later takes its directory from the environment.
  return instance == nullptr || instance->moveCommonDir(commonDirA);
}

std::vector<unsigned> CorvanaInformation::getUintVectorFromConfigFile(const std::string& blockA,
                                                                      const std::string& keyA) {
  return single().getUintVectorFromConfigFile(blockA, keyA);
}

std::vector<float> CorvanaInformation::getFloatVectorFromConfigFile(const std::string& blockA,
                                                                    const std::string& keyA) {
  return single().getFloatVectorFromConfigFile(blockA, keyA);
}

std::string CorvanaInformation::getSettings(bool xmlA) { return single().getSettings(xmlA); }

}  // namespace kqutl
