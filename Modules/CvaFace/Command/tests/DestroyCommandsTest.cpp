// The thirteen destroy commands: each clears its own table only, an unknown
// id is no error, an empty id is reported at init, a lent image survives.
#include "Command/CommandData.h"
#include "Command/CommandFactory.h"
#include "Command/DestroyCommands.h"
#include "CommandTestSupport.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kqcmd::testing {
namespace {

int fakesDeletedS = 0;

// A stand-in object of a kind the registry knows by declaration only.
template <class T>
Owned<T> fake() {
  return Owned<T>(reinterpret_cast<T*>(new char), [](T* objectA) {
    delete reinterpret_cast<char*>(objectA);
    ++fakesDeletedS;
  });
}

bool held(const std::function<void()>& lookupA) {
  try {
    lookupA();
  } catch (...) {
    return false;
  }
  return true;
}

struct Kind {
  const char* tag;
  Command* (*make)(CommandData*);
  std::function<void(CommandData&)> add;
  std::function<void(CommandData&)> lookup;
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> kindsS = {
      {"destroyDepthImage", &makeCommand<DestroyDepthImage>,
       [](CommandData& d) { d.addDepthImage("x", fake<kqegm::DepthImage>()); },
       [](CommandData& d) { d.getDepthImageById("x"); }},
      {"destroyDepthModel", &makeCommand<DestroyDepthModel>,
       [](CommandData& d) { d.addDepthModel("x", fake<kqvut::Points>()); },
       [](CommandData& d) { d.getDepthModelById("x"); }},
      {"destroyDerotation", &makeCommand<DestroyDerotation>,
       [](CommandData& d) { d.addDerotation("x", fake<kqipp::CepstrumSymmetryDerotation>()); },
       [](CommandData& d) { d.getDerotationById("x"); }},
      {"destroyEyeFinder", &makeCommand<DestroyEyeFinder>,
       [](CommandData& d) { d.addEyeFinder("x", fake<kqegm::EyeFinder>()); },
       [](CommandData& d) { d.getEyeFinderById("x"); }},
      {"destroyFacialFeaturePoints", &makeCommand<DestroyFacialFeaturePoints>,
       [](CommandData& d) {
         d.addFacialFeaturePoints("x", Owned<wtimg::FacialFeaturePoints>(new wtimg::FacialFeaturePoints));
       },
       [](CommandData& d) { d.getFacialFeaturePointsById("x"); }},
      {"destroyFeatureImage", &makeCommand<DestroyFeatureImage>,
       [](CommandData& d) { d.addFeatureImage("x", fake<kqfea::FeatureImage>()); },
       [](CommandData& d) { d.getFeatureImageById("x"); }},
      {"destroyGraph", &makeCommand<DestroyGraph>,
       [](CommandData& d) { d.addMinimalGraph("x", fake<kqegm::MinimalGraph>()); },
       [](CommandData& d) { d.getMinimalGraphById("x"); }},
      {"destroyImage", &makeCommand<DestroyImage>,
       [](CommandData& d) {
         d.addImage("x", new wtimg::ByteImage(2, 2, 0, 1, nullptr, wtimg::unitNone, 0, 0), "x.png", "", 0, 0);
       },
       [](CommandData& d) { d.getConstImageById("x"); }},
      {"destroyMatchConstraint", &makeCommand<DestroyMatchConstraint>,
       [](CommandData& d) { d.addMatchConstraint("x", fake<kqegm::EGMatchConstraint>()); },
       [](CommandData& d) { d.getMatchConstraintById("x"); }},
      {"destroyRenderer", &makeCommand<DestroyRenderer>,
       [](CommandData& d) { d.addRenderer("x", fake<kqvut::Renderer>()); },
       [](CommandData& d) { d.getRendererById("x"); }},
      {"destroyRoi", &makeCommand<DestroyRoi>,
       [](CommandData& d) { d.addRoi("x", Owned<wtimg::Roi>(new wtimg::Roi(1, 2, 3, 4))); },
       [](CommandData& d) { d.getRoiById("x"); }},
      {"destroySubspaceTrafo", &makeCommand<DestroySubspaceTrafo>,
       [](CommandData& d) { d.addSubspace("x", fake<kqegm::SubspaceTransform>()); },
       [](CommandData& d) { d.getSubspaceById("x"); }},
      {"destroyTransform", &makeCommand<DestroyTransform>,
       [](CommandData& d) { d.addTransform("x", fake<kqfea::Transform>()); },
       [](CommandData& d) { d.getTransformById("x"); }},
  };
  return kindsS;
}

TEST(DestroyCommands, EachClearsOnlyItsKind) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.tag);
    EXPECT_TRUE(commandAvailable(kind.tag));
    CommandData data;
    for (const Kind& other : kinds()) other.add(data);
    std::unique_ptr<Command> command(kind.make(&data));
    Attributes attributes{{"id", "x"}, {"colour", "ignored"}};
    command->init(attributes.get());
    EXPECT_EQ(data.getErrorString(), "");
    const int deletedBefore = fakesDeletedS;
    EXPECT_EQ(command->execute(), 1.0f);
    EXPECT_EQ(command->execute(), 1.0f) << "a second run does nothing";
    for (const Kind& other : kinds()) {
      EXPECT_EQ(held([&] { other.lookup(data); }), &other != &kind) << other.tag;
    }
    EXPECT_LE(fakesDeletedS - deletedBefore, 1);
  }
}

TEST(DestroyCommands, EmptyIdsAndLiteralIds) {
  for (const auto& pairs : {std::initializer_list<std::pair<std::string, std::string>>{},
                            std::initializer_list<std::pair<std::string, std::string>>{{"id", ""}}}) {
    CommandData data;
    DestroyRoi command(&data);
    Attributes attributes(pairs);
    command.init(attributes.get());
    EXPECT_EQ(data.getErrorString(), "DestroyRoi() : init(...) \nid is empty.");
  }
  CommandData data;
  data.addExternalParameter("name", "x");
  data.addRoi("x", Owned<wtimg::Roi>(new wtimg::Roi));
  data.addRoi("$name", Owned<wtimg::Roi>(new wtimg::Roi));
  DestroyRoi command(&data);
  Attributes attributes{{"id", "$name"}};
  command.init(attributes.get());
  command.execute();
  EXPECT_TRUE(held([&] { data.getRoiById("x"); })) << "the id is not resolved";
  EXPECT_FALSE(held([&] { data.getRoiById("$name"); }));
}

TEST(DestroyCommands, LentImageStaysUsable) {
  wtimg::ByteImage lent(3, 2, 0, 1, nullptr, wtimg::unitNone, 0, 0);
  *lent.data(1, 1, 0) = 9;
  CommandData data;
  data.addImage("x", static_cast<const wtimg::Image*>(&lent), "lent.png", "", 0, 0);
  DestroyImage command(&data);
  Attributes attributes{{"id", "x"}};
  command.init(attributes.get());
  command.execute();
  EXPECT_FALSE(held([&] { data.getConstImageById("x"); }));
  EXPECT_EQ(*lent.data(1, 1, 0), 9);
  lent.convertColor(wtimg::channelSequenceRgb);  // still the caller's to use
  EXPECT_EQ(lent.channels(), 3u);
}

// An Owned deletes what it was never asked to hand on, once, wherever it was
// moved; the registry takes it, and keeps its entry when the same object comes
// again under its id.
TEST(DestroyCommands, OwnedObjectsAreDeletedOnce) {
  fakesDeletedS = 0;
  {
    Owned<wtimg::Roi> first = fake<wtimg::Roi>();
    Owned<wtimg::Roi> moved = std::move(first);
    EXPECT_EQ(first.get(), nullptr);
    Owned<wtimg::Roi> assigned = fake<wtimg::Roi>();
    assigned = std::move(moved);
    EXPECT_EQ(fakesDeletedS, 1);  // the object assigned over
  }
  EXPECT_EQ(fakesDeletedS, 2);

  fakesDeletedS = 0;
  {
    CommandData data;
    Owned<wtimg::Roi> object = fake<wtimg::Roi>();
    wtimg::Roi* const raw = object.get();
    const Owned<wtimg::Roi>::Deleter deleter = object.deleter();
    data.addRoi("x", std::move(object));
    data.addRoi("x", Owned<wtimg::Roi>(raw, deleter));
    EXPECT_EQ(fakesDeletedS, 0);
    data.addRoi("x", fake<wtimg::Roi>());
    EXPECT_EQ(fakesDeletedS, 1);  // the one replaced
  }
  EXPECT_EQ(fakesDeletedS, 2);
}

}  // namespace
}  // namespace kqcmd::testing
