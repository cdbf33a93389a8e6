#include "Command/EngineServices.h"

#include <mutex>

namespace kqcmd {
namespace {

struct Services {
  std::mutex guard;
  GraphSupport graph;
  MatcherSupport matcher;
  SharedBufferSupport buffer;
  QualitySupport quality;
  FittingSupport<wtilm::ILMatch> fitting;
  FittingSupport<wtilm::ILMatch3d> fitting3d;
};

Services& services() {
  static Services servicesS;
  return servicesS;
}

template <class T>
void store(T Services::*memberA, const T& valueA) {
  Services& s = services();
  std::lock_guard<std::mutex> hold(s.guard);
  s.*memberA = valueA;
}

template <class T>
T load(T Services::*memberA) {
  Services& s = services();
  std::lock_guard<std::mutex> hold(s.guard);
  return s.*memberA;
}

}  // namespace

void registerGraphSupport(const GraphSupport& supportA) { store(&Services::graph, supportA); }
void registerMatcherSupport(const MatcherSupport& supportA) { store(&Services::matcher, supportA); }
void registerSharedBufferSupport(const SharedBufferSupport& supportA) { store(&Services::buffer, supportA); }
void registerQualitySupport(const QualitySupport& supportA) { store(&Services::quality, supportA); }
void registerFittingSupport(const FittingSupport<wtilm::ILMatch>& supportA) { store(&Services::fitting, supportA); }
void registerFittingSupport3d(const FittingSupport<wtilm::ILMatch3d>& supportA) {
  store(&Services::fitting3d, supportA);
}

GraphSupport graphSupport() { return load(&Services::graph); }
MatcherSupport matcherSupport() { return load(&Services::matcher); }
SharedBufferSupport sharedBufferSupport() { return load(&Services::buffer); }
QualitySupport qualitySupport() { return load(&Services::quality); }
FittingSupport<wtilm::ILMatch> fittingSupport() { return load(&Services::fitting); }
FittingSupport<wtilm::ILMatch3d> fittingSupport3d() { return load(&Services::fitting3d); }

}  // namespace kqcmd
