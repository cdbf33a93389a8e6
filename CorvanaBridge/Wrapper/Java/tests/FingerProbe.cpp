// Test-only natives of class FingerProbe: a finger image module for the
// segmentor natives and a finger module for fingerprint template creators,
// registered in the JVM's process.
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_tests_FingerProbe.h"

#include "CvaFinger/CldFinger.h"
#include "CvaFinger/FingerImageModule.h"
#include "CvaImage/ByteImage.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

using namespace cvjni;

namespace {

// Finger i: box (10i, 1) (10i+5, 1) (10i+5, 9) (10i, 9), instance 2 + i, an
// image (8 + i) pixels wide, value 70 + i; results 11 and 22, angle -7.
class ProbeModule : public wtfpt::FingerImageModule {
public:
  explicit ProbeModule(int fingersA) : fingersM(fingersA) {}

  void segmentSlap(const wtfpt::SlapSegmentation& placesA, const wtfpt::SlapAutoSegmentation& autoA) override {
    ++callsS;
    *autoA.fingerCount = fingersM;
    for (int i = 0; i < fingersM; ++i) {
      placesA.fingerBoxes[i] = {wtimg::Point2DT<int>(10 * i, 1), {10 * i + 5, 1}, {10 * i + 5, 9}, {10 * i, 9}};
      placesA.fingerInstances[i] = 2 + i;
      placesA.fingerImages[i] = image(i);
      autoA.fingerValues[i] = 70 + i;
    }
    *autoA.outValue = 11;
    *autoA.outValue2 = 22;
    *autoA.angle = -7;
  }

  void segmentSlapManually(const wtfpt::SlapSegmentation& placesA, int fingerCountA) override {
    ++callsS;
    for (int i = 0; i < fingerCountA; ++i) placesA.fingerImages[i] = image(placesA.fingerBoxes[i][1].x);
  }

  static std::atomic<int> callsS;

private:
  static wtimg::ByteImage* image(int indexA) {
    const unsigned width = unsigned(std::max(1, 8 + indexA));
    const std::vector<std::uint8_t> pixels(std::size_t(width) * 9, 128);
    return new wtimg::ByteImage(width, 9, 0, 0, pixels.data(), wtimg::unitPerInch, 500, 500);
  }

  int fingersM;
};

std::atomic<int> ProbeModule::callsS{0};

// Prepares every algorithm and offers nothing else: enough for a fingerprint
// template creator to be set up.
class CreationProbeModule : public wtfpt::FingerModule {
public:
  void prepareRqm(const wtfpt::RqMSettingMap&, const wtfpt::RqMSettingMap&) override {}
  void prepareRpb() override {}
  void prepareRpv() override {}
  void prepareRqv() override {}
};

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_kovrel_sdk_corvana_tests_FingerProbe_register(JNIEnv* env, jclass, jint fingers) {
  runNative<void>(env, "register", [&](Call&) {
    wtfpt::registerFingerImageModule(std::make_shared<ProbeModule>(std::clamp(int(fingers), 0, 4)));
  });
}

JNIEXPORT void JNICALL Java_com_kovrel_sdk_corvana_tests_FingerProbe_unregister(JNIEnv* env, jclass) {
  runNative<void>(env, "unregister", [&](Call&) { wtfpt::registerFingerImageModule(nullptr); });
}

JNIEXPORT void JNICALL Java_com_kovrel_sdk_corvana_tests_FingerProbe_registerCreation(JNIEnv* env, jclass,
                                                                                      jboolean onA) {
  runNative<void>(env, "registerCreation", [&](Call&) {
    wtfpt::registerFingerModule(onA ? std::make_shared<CreationProbeModule>() : nullptr);
  });
}

JNIEXPORT jint JNICALL Java_com_kovrel_sdk_corvana_tests_FingerProbe_calls(JNIEnv*, jclass) {
  return ProbeModule::callsS.load();
}

}  // extern "C"
