// A subject and its observers: Observable keeps a list of observers (not
// owned, duplicates allowed) and, once marked changed, calls each one's
// update in the order added.
// Not safe for concurrent use; observers must not change the list of the
// subject that is notifying them.
#pragma once

#include <list>

namespace kqutl {

class Observable;

class Observer {
public:
  static const char* const revisionS;
  Observer() = default;
  virtual ~Observer();
  virtual void update(Observable* subjectA) = 0;
};

class Observable {
public:
  static const char* const revisionS;

  Observable() = default;
  virtual ~Observable();
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  void addObserver(Observer* oA);
  void deleteObserver(Observer* oA);
  void setChanged() { changedM = true; }
  void notifyObserver();

private:
  bool changedM = false;
  std::list<Observer*> observersM;
};

}  // namespace kqutl
