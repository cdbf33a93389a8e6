#include "core/Observable.h"

#include <algorithm>

namespace kqutl {

const char* const Observable::revisionS = "%version: 2 %";

Observable::~Observable() = default;

void Observable::addObserver(Observer* oA) {
  if (oA != nullptr) observersM.push_back(oA);
}

void Observable::deleteObserver(Observer* oA) {
  const auto found = std::find(observersM.begin(), observersM.end(), oA);
  if (found != observersM.end()) observersM.erase(found);
}

void Observable::notifyObserver() {
  if (!changedM) return;
  changedM = false;
  for (Observer* observer : observersM) observer->update(this);
}

}  // namespace kqutl
