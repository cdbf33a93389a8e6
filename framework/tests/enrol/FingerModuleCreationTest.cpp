/*
 * Exercises the template creation calls of CldFinger where they meet the registered finger module.
 * One test registers a module without any creation operation and expects each call to fail with
 * the operation's name; another passes image parts larger than the image and expects a refusal
 * before the module runs. The last one covers copying and taking over template bytes. The
 * registered module is shared state, so the first two tests hold it through a scope object that
 * has to outlive their calls.
 */
#include "TestFingerCreationModule.h"

#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

namespace {

using enroltest::Bytes;

// A module that offers only what the matching side needs.
class MatchingOnlyModule : public wtfpt::FingerModule {};

// The destructor empties the registration instead of restoring an earlier module, so two of these
// must not overlap. Copying is off because the copy's destructor would clear the module while the
// first scope still needs it.
struct ScopedModule {
  explicit ScopedModule(std::shared_ptr<wtfpt::FingerModule> moduleA) { wtfpt::registerFingerModule(moduleA); }
  ~ScopedModule() { wtfpt::registerFingerModule(nullptr); }
  ScopedModule(const ScopedModule&) = delete;
  ScopedModule& operator=(const ScopedModule&) = delete;
};

TEST(FingerModuleCreationTest, OperationsAModuleDoesNotOfferFailNamingThem) {
  ScopedModule scope(std::make_shared<MatchingOnlyModule>());
  wtfpt::CldFinger finger{kqutl::IniFile()};
  // The 8 x 8 size equals the part sizes passed below, so the size check, which throws
  // std::invalid_argument, cannot answer in place of the missing operation.
  const wtimg::ByteImage image = enroltest::fingerImage(8, 8, 50, 'L', 10, 0, {});
  wtfpt::FingerprintTemplate tmpl, out;
  int angle = 0, letters[4] = {'U', 'U', 'U', 'U'}, count = 0, width = 0, height = 0;
  float confidences[4] = {};
  unsigned char quality = 0, letter = 0;
  float confidence = 0.0f;
  std::ostringstream stream;
  // Null pointers and empty templates do as arguments, since each call has to fail before it needs
  // them. "RqM extraction" stands twice because setup and extraction report the same operation.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"RqM extraction", [&] { finger.initRqm({}, {}); }},
      {"RpB templates", [&] { finger.initRpb(); }},
      {"RpV templates", [&] { finger.initRpv(); }},
      {"RqV templates", [&] { finger.initRqv(); }},
      {"RqM extraction",
       [&] { finger.extractFeatures(image, out, quality, 0, 0, 181, 500, 500, 1, 101, 1); }},
      {"RpV templates",
       [&] { finger.createRpvTemplate(image, 8, 8, 500, 500, 1, 101, out, angle, letters, confidences); }},
      {"RpB templates", [&] { finger.createRpbTemplate(image, 8, 8, 500, 500, 1, out); }},
      {"RqV templates", [&] { finger.createRqvTemplate(tmpl, 8, 8, 0, out); }},
      {"RqM angle storing", [&] { finger.storeAngleInfoToRqM(tmpl, 0, 0, 181); }},
      {"RqM classification info", [&] { finger.getRpbInfoFromRqMTemplate(nullptr, 0, count, letter, confidence); }},
      {"RqM classification storing", [&] { finger.setRpbInfoInRqMTemplate(tmpl, 1, 1, 'L', 0.5f); }},
      {"standard template to FG5 conversion",
       [&] { finger.convertStandardTemplateToFG5(nullptr, 0, 0, out, width, height); }},
      {"FG5 to RqF conversion", [&] { finger.convertFG5TemplateToRqF(tmpl, out, true, 8, 8, 0, 181, 0, 2); }},
      {"RqM to standard template conversion", [&] { finger.convertTemplate(nullptr, 0, 101, 1, 0, stream); }},
      {"RqM older envelope conversion", [&] { finger.convertRqMTemplate_FG63toFG62(tmpl, out); }},
  };
  for (const auto& [operation, call] : cases) {
    try {
      call();
      ADD_FAILURE() << operation << " did not fail";
    } catch (const std::runtime_error& caught) {
      EXPECT_EQ(std::string(caught.what()), std::string("The finger module does not offer ") + operation);
    }
  }
  // RqF conversion needs nothing beyond the module: matching modules keep working.
  EXPECT_NO_THROW(finger.initRqf());
}

TEST(FingerModuleCreationTest, ImagePartsBeyondTheImageAreRefusedBeforeTheModuleReads) {
  enroltest::ScopedCreationModule registered;
  wtfpt::CldFinger finger{kqutl::IniFile()};
  // 8 wide and 6 high: the 9 x 6 part breaks the width alone and the 8 x 7 part the height alone,
  // so each bound is tested by itself.
  const wtimg::ByteImage image = enroltest::fingerImage(8, 6, 50, 'L', 10, 0, {});
  wtfpt::FingerprintTemplate out;
  int angle = 0, letters[4] = {'U', 'U', 'U', 'U'};
  float confidences[4] = {};
  EXPECT_THROW(finger.createRpvTemplate(image, 9, 6, 500, 500, 1, 101, out, angle, letters, confidences),
               std::invalid_argument);
  EXPECT_THROW(finger.createRpbTemplate(image, 8, 7, 500, 500, 1, out), std::invalid_argument);
  EXPECT_EQ(registered.module->count("rpv run") + registered.module->count("rpb run"), 0);

  // A part from the top left is read with the image's row length.
  finger.createRpvTemplate(image, 4, 1, 500, 500, 1, 101, out, angle, letters, confidences);
  // The image was built with confidence 10, which comes back as 10 / 100 = 0.10. The second letter
  // place still reads 'U', its starting value.
  EXPECT_EQ(letters[0], 'L');
  EXPECT_EQ(letters[1], 'U');
  EXPECT_FLOAT_EQ(confidences[0], 0.10f);
  EXPECT_EQ(registered.module->rpvArguments, (std::vector<int>{4, 1, 500, 1, 101}));
}

TEST(FingerModuleCreationTest, TemplateBytesAreCopiedOrTakenOver) {
  wtfpt::FingerprintTemplate tmpl;
  EXPECT_EQ(tmpl.featurePtr(), nullptr);
  EXPECT_EQ(tmpl.featureSize(), 0u);

  const unsigned char callers[] = {1, 2, 3};
  tmpl.setFeatures(callers, 3, false);
  EXPECT_EQ(tmpl.bytes(), (Bytes{1, 2, 3}));
  EXPECT_NE(tmpl.featurePtr(), callers);

  // Taken over: the template releases the array (a leak or double release
  // shows under the address sanitizer).
  unsigned char* owned = new unsigned char[2]{7, 8};
  tmpl.setFeatures(owned, 2, true);
  EXPECT_EQ(tmpl.bytes(), (Bytes{7, 8}));

  // Its own bytes, and null, which empties it.
  tmpl.setFeatures(tmpl.featurePtr(), 1, false);
  // The source was the template's own storage, so the bytes have to be secured before that storage
  // is released. One byte of {7, 8} leaves {7}.
  EXPECT_EQ(tmpl.bytes(), (Bytes{7}));
  tmpl.setFeatures(nullptr, 5, false);
  EXPECT_TRUE(tmpl.empty());
}

}  // namespace
