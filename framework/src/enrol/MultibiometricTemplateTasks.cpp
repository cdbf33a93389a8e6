// The parallel fingerprint path: every finger is located in the calling
// thread, its templates become tasks with the prerequisites the finger
// engine's sources call for, and a pool of workers, each with its own
// fingerprint template generator, runs them in dependency order.
#include "framework/MultibiometricTemplateGenerator.h"

#include "FrameworkError.h"
#include "enrol/EnrolmentBackends.h"
#include "enrol/EnrolmentTexts.h"

#include "core/CPellicThreadPool.h"
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "framework/BioDescriptorList.h"
#include "framework/FingerprintDescriptor.h"
#include "framework/IdRecordImp.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "%version: 1 %";

bool isStandardInput(const wtcva::FingerprintDescriptor& descriptorA) {
  return descriptorA.workingImage() == nullptr && descriptorA.inputStandardAuxData() != nullptr;
}

// The algorithms a task of algorithmA needs first, in the order they are added.
std::vector<wtidy::Algorithm> prerequisitesOf(wtidy::Algorithm algorithmA, unsigned sourceA, bool angleA,
                                              bool standardA) {
  switch (algorithmA) {
    case wtidy::rpb:
      if (sourceA == 0) return {wtidy::rqm};
      if (sourceA == 2) return {wtidy::rpv};
      return {};
    case wtidy::rqm: {
      std::vector<wtidy::Algorithm> needed;
      if (sourceA == 1) needed.push_back(wtidy::rpb);
      if (sourceA == 2 || angleA) needed.push_back(wtidy::rpv);
      return needed;
    }
    case wtidy::rqf:
      if (standardA) return {};
      return {wtidy::rqm};
    case wtidy::rqv:
      return {wtidy::rqm};
    case wtidy::rpv:
      return {};
    default:
      kqxcp::throwError("createTasks unsupported algorithm", revisionC);
  }
}

}  // namespace

namespace wtcva {

// One worker of the pool: its generator, the shared task list, and the lock
// of each finger (tasks of one finger update its descriptor, so they run one
// at a time; fingers run in parallel).
struct MultibiometricTemplateGenerator::Worker {
  FingerprintGeneratorBackend* generator = nullptr;
  std::vector<TemplateCreationTask*>* tasks = nullptr;
  int index = 0;
  std::string message;
  const std::map<const FingerprintDescriptor*, std::unique_ptr<std::mutex>>* fingerLocks = nullptr;
};

bool TemplateCreationTask::equals(const TemplateCreationTask& otherA) const {
  if (algorithmM != otherA.algorithmM || creationTypeM != otherA.creationTypeM) return false;
  if (otherA.descriptorPtrM == nullptr) return true;
  return descriptorPtrM != nullptr && descriptorPtrM->sampleId() == otherA.descriptorPtrM->sampleId() &&
         descriptorPtrM->instance() == otherA.descriptorPtrM->instance();
}

int TemplateCreationTask::status() const {
  wtsys::RWLockGuard guard(lockM);
  return statusM;
}

void TemplateCreationTask::setStatus(int statusA) {
  wtsys::RWLockGuard guard(lockM);
  statusM = statusA;
}

bool TemplateCreationTask::isReady() const {
  if (status() != pending) return false;
  for (const TemplateCreationTask* dependency : dependenciesM)
    if (dependency->status() != done) return false;
  return true;
}

bool TemplateCreationTask::isBlockedByFailure() const {
  if (status() != pending) return false;
  for (const TemplateCreationTask* dependency : dependenciesM)
    if (dependency->status() == failed) return true;
  return false;
}

namespace {

using FingerTasks = std::vector<std::unique_ptr<TemplateCreationTask>>;

void addFingerTask(FingerTasks& fingerA, wtidy::Algorithm algorithmA, bool requestedA,
                   FingerprintDescriptor* descriptorA, TemplateCreationType creationTypeA) {
  auto task = std::make_unique<TemplateCreationTask>();
  task->algorithmM = algorithmA;
  task->descriptorPtrM = descriptorA;
  task->creationTypeM = creationTypeA;
  task->idRecordPtrM = new wtidy::IdRecordImp();
  task->requestedM = requestedA;
  fingerA.push_back(std::move(task));
}

// Each task depends on a task of every algorithm it needs; a needed
// algorithm nobody asked for becomes an unrequested task of its own.
void addPrerequisiteTasks(FingerTasks& fingerA, unsigned sourceA, bool angleA, bool standardA,
                          FingerprintDescriptor* descriptorA, TemplateCreationType creationTypeA) {
  for (bool added = true; added;) {
    added = false;
    for (std::size_t t = 0; t < fingerA.size(); ++t) {
      for (wtidy::Algorithm needed : prerequisitesOf(fingerA[t]->algorithmM, sourceA, angleA, standardA)) {
        TemplateCreationTask* provider = nullptr;
        for (const auto& other : fingerA)
          if (other.get() != fingerA[t].get() && other->algorithmM == needed) {
            provider = other.get();
            break;
          }
        if (provider == nullptr) {
          addFingerTask(fingerA, needed, false, descriptorA, creationTypeA);
          provider = fingerA.back().get();
          added = true;
        }
        std::vector<TemplateCreationTask*>& dependencies = fingerA[t]->dependenciesM;
        if (std::find(dependencies.begin(), dependencies.end(), provider) == dependencies.end())
          dependencies.push_back(provider);
      }
    }
  }
}

// The requested tasks of one finger that the generator can make.
void addRequestedTasks(FingerTasks& fingerA, const std::vector<wtidy::Algorithm>& requestA,
                       const wtidy::AlgorithmMap& mapA, bool standardA, FingerprintDescriptor* descriptorA,
                       TemplateCreationType creationTypeA) {
  for (wtidy::Algorithm algorithm : requestA) {
    if (mapA.count(algorithm) == 0) {
      if (kqutl::CorvanaInformation::debugLevelS >= 2)
        std::cerr << "Cannot create templates for " << wtidy::Types::algorithm2Text(algorithm)
                  << " - Not initiliazed." << std::endl;
    } else if (standardA && algorithm != wtidy::rqf) {
      std::cerr << "Disbling " << wtidy::Types::algorithm2Text(algorithm) << " - Input is a standard template."
                << std::endl;
    } else {
      addFingerTask(fingerA, algorithm, true, descriptorA, creationTypeA);
    }
  }
}

}  // namespace

void MultibiometricTemplateGenerator::createTasks(std::vector<MBTG_InputStruct>& inputsA,
                                                  std::vector<FingerprintDescriptor*>& descriptorsA,
                                                  FingerprintGeneratorBackend* generatorA) {
  try {
    if (inputsA.size() != descriptorsA.size()) kqxcp::throwError("createTasks input size inconsistent", revisionC);
    if (generatorA == nullptr) kqxcp::throwError("Invalid template generator pointer", revisionC);
    const unsigned configuredSource = generatorA->getRpbSourceTechnology();
    const unsigned angleSource = generatorA->getRpvAngleSource();
    const wtidy::AlgorithmMap& map = generatorA->algorithmMap();
    std::vector<wtidy::Algorithm> defaultRequest;
    for (wtidy::Algorithm algorithm : {wtidy::rpb, wtidy::rpv, wtidy::rqv, wtidy::rqf, wtidy::rqm})
      if (map.count(algorithm) != 0) defaultRequest.push_back(algorithm);

    for (std::size_t i = 0; i < inputsA.size(); ++i) {
      const MBTG_InputStruct& input = inputsA[i];
      FingerprintDescriptor* descriptor = descriptorsA[i];
      if (input.modalityM != wtidy::fingerprint)
        kqxcp::throwError("createTasks unsupported modality - only implemented for finger", revisionC);
      const int confidence = descriptor->rotationAngleConfidence();
      bool angle = confidence == 0 ? angleSource != 0 : (confidence == 2 && angleSource > 1);
      if (kqutl::CorvanaInformation::debugLevelS > 8)
        kqntc::debug << "instance " << wtidy::Types::instance2Text(descriptor->instance())
                  << ", rotation angle confidence set to " << confidence << ", rpv angle source set to "
                  << angleSource << kqntc::notify;
      // A standard input uses no classification source; later inputs use the configured one.
      const bool standard = isStandardInput(*descriptor);
      unsigned source = configuredSource;
      if (standard) angle = false, source = 0;

      std::vector<wtidy::Algorithm> request = defaultRequest;
      if (input.numberOfAlgorithmsM != 0 && input.algorithmsPtrM != nullptr)
        request.assign(input.algorithmsPtrM, input.algorithmsPtrM + input.numberOfAlgorithmsM);
      FingerTasks finger;
      addRequestedTasks(finger, request, map, standard, descriptor, input.templateCreationTypeM);
      addPrerequisiteTasks(finger, source, angle, standard, descriptor, input.templateCreationTypeM);
      for (auto& task : finger) tasksM.push_back(task.release());
    }
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "Caught an exception");
  }
}

bool MultibiometricTemplateGenerator::destroyTasks() {
  for (TemplateCreationTask* task : tasksM) {
    delete task->idRecordPtrM;
    delete task;
  }
  tasksM.clear();
  return true;
}

TemplateCreationTask* MultibiometricTemplateGenerator::nextTaskToPerform(
    std::vector<TemplateCreationTask*>::iterator firstA, std::vector<TemplateCreationTask*>::iterator lastA) {
  for (auto it = firstA; it != lastA; ++it) {
    TemplateCreationTask* task = *it;
    if (task->isReady()) {
      task->setStatus(TemplateCreationTask::running);
      return task;
    }
    if (task->isBlockedByFailure()) task->setStatus(TemplateCreationTask::failed);
  }
  return nullptr;
}

bool MultibiometricTemplateGenerator::incompleteTasksExist(const std::vector<TemplateCreationTask*>& tasksA) {
  for (const TemplateCreationTask* task : tasksA)
    if (task->status() == TemplateCreationTask::pending) return true;
  return false;
}

void MultibiometricTemplateGenerator::fingerprintTemplateCreationThreadFcn(Worker& workerA) {
  const std::string lead = "fingerprintTemplateCreation_ThreadFcn (" + std::to_string(workerA.index) + ")";
  std::vector<TemplateCreationTask*>& tasks = *workerA.tasks;
  if (tasks.empty()) {
    const std::string text = lead + "\n\nNo tasks to be performed!\n";
    std::cerr << text;
    kqntc::error << text << kqntc::notify;
    return;
  }
  for (;;) {
    TemplateCreationTask* task = nullptr;
    try {
      {
        wtsys::RWLockGuard guard(taskLockS);
        task = nextTaskToPerform(tasks.begin(), tasks.end());
        if (task == nullptr && !incompleteTasksExist(tasks)) return;
      }
      if (task == nullptr) {
        std::this_thread::yield();
        continue;
      }
      if (kqutl::CorvanaInformation::debugLevelS > 8)
        kqntc::debug << "Thread " << workerA.index << " - next task instance "
                  << wtidy::Types::instance2Text(task->descriptorPtrM->instance()) << " algorithm "
                  << wtidy::Types::algorithm2Text(task->algorithmM) << kqntc::notify;
      std::vector<wtidy::IdRecordImp*> dependencyRecords;
      for (const TemplateCreationTask* dependency : task->dependenciesM)
        if (dependency->idRecordPtrM != nullptr) dependencyRecords.push_back(dependency->idRecordPtrM);
      {
        std::lock_guard<std::mutex> finger(*workerA.fingerLocks->at(task->descriptorPtrM));
        workerA.generator->createTemplateEx(*task->descriptorPtrM, *task->idRecordPtrM, task->algorithmM,
                                            task->creationTypeM, dependencyRecords);
      }
      task->setStatus(TemplateCreationTask::done);
    } catch (...) {
      std::string text = lead;
      try {
        throw;
      } catch (const kqxcp::Exception& caught) {
        text += "\n\nkqxcp::Exception caught!\n\n" + exceptionText(caught);
      } catch (const std::exception& caught) {
        text += std::string("\n\nstd::Exception caught!\n\n") + caught.what();
      } catch (int caught) {
        text += "\n\ninteger exception caught!\n\n" + std::to_string(caught);
      } catch (...) {
        text += "\n\nunknown exception caught!\n\n";
      }
      text += "\n";
      kqntc::error << text << kqntc::notify;
      if (task != nullptr) {
        text += wtidy::Types::modality2Text(task->descriptorPtrM->modality()) + " " +
                wtidy::Types::instance2Text(task->descriptorPtrM->instance()) + "\n";
        task->messageM = text;
        task->setStatus(TemplateCreationTask::failed);
      }
    }
  }
}

namespace {

// Every task's record handed over: a failed task's message to its finger's
// text, a requested task's templates merged into recordA.
void mergeTaskRecords(const std::vector<TemplateCreationTask*>& tasksA,
                      const std::vector<FingerprintDescriptor*>& descriptorsA, wtidy::IdRecordImp& recordA,
                      std::vector<std::string>& textsA) {
  for (TemplateCreationTask* task : tasksA) {
    const std::size_t finger = static_cast<std::size_t>(
        std::find(descriptorsA.begin(), descriptorsA.end(), task->descriptorPtrM) - descriptorsA.begin());
    std::unique_ptr<wtidy::IdRecordImp> record(task->idRecordPtrM);
    task->idRecordPtrM = nullptr;
    if (task->status() == TemplateCreationTask::failed) {
      textsA[finger] += task->messageM;
      continue;
    }
    if (!task->requestedM) continue;
    recordA.merge(std::move(record));
  }
}

}  // namespace

// One worker per generator over the task list, each finger's tasks one at a time.
void MultibiometricTemplateGenerator::runTaskWorkers(const std::vector<FingerprintDescriptor*>& descriptorsA) {
  std::map<const FingerprintDescriptor*, std::unique_ptr<std::mutex>> fingerLocks;
  for (const FingerprintDescriptor* descriptor : descriptorsA) fingerLocks.emplace(descriptor, std::make_unique<std::mutex>());
  std::vector<Worker> workers(numberOfThreadsM);
  for (unsigned i = 0; i < numberOfThreadsM; ++i) {
    workers[i].generator = fingerprintTemplateGeneratorsM[i].get();
    workers[i].tasks = &tasksM;
    workers[i].index = static_cast<int>(i);
    workers[i].fingerLocks = &fingerLocks;
  }
  kqutl::CPellicThreadPool pool(static_cast<int>(numberOfThreadsM), &workers);
  pool.DoThreadedWork([](kqutl::CPellicThreadPool::ThreadData& dataA) {
    auto& all = *static_cast<std::vector<Worker>*>(dataA.userData);
    fingerprintTemplateCreationThreadFcn(all[static_cast<std::size_t>(dataA.index)]);
  });
}

std::vector<std::string> MultibiometricTemplateGenerator::createFingerprintTemplatesParallel(
    std::vector<MBTG_InputStruct>& inputsA, wtidy::IdRecordImp& recordA) {
  std::vector<std::string> texts(inputsA.size());
  for (MBTG_InputStruct& input : inputsA) input.qualityResultPtrM = new QualityResultStruct();
  if (fingerprintLocatorsM.empty() || !fingerprintLocatorsM.front())
    return std::vector<std::string>(inputsA.size(), "Fingerprint locator is not initialized.");
  std::vector<std::unique_ptr<BioDescriptorList>> lists;
  std::vector<FingerprintDescriptor*> descriptors;
  for (MBTG_InputStruct& input : inputsA) {
    lists.push_back(std::make_unique<BioDescriptorList>());
    descriptors.push_back(locateFingerprint(input, *lists.back()));
  }
  if (fingerprintTemplateGeneratorsM.empty() || !fingerprintTemplateGeneratorsM.front())
    return std::vector<std::string>(inputsA.size(), "Fingerprint template creator is not initialized.");

  // The task list is empty again however the call ends.
  struct TaskCleanup {
    MultibiometricTemplateGenerator& generator;
    ~TaskCleanup() { generator.destroyTasks(); }
  } cleanup{*this};
  createTasks(inputsA, descriptors, fingerprintTemplateGeneratorsM.front().get());

  runTaskWorkers(descriptors);
  mergeTaskRecords(tasksM, descriptors, recordA, texts);
  destroyTasks();

  for (std::size_t i = 0; i < inputsA.size(); ++i) {
    const QualityProfile profile = inputsA[i].qualityProfileM;
    switch (profile) {
      case qualityProfileNoChecks:
      case qualityProfileMinChecks:
      case qualityProfileBestPracticeChecks:
      case qualityProfileAllChecks:
      case qualityProfileFingerChecksA:
        backendsM->addFingerQualityResults(*inputsA[i].qualityResultPtrM, descriptors[i], profile);
        break;
      default:
        texts[i] += unsupportedProfileText(profile);
    }
  }
  return texts;
}

}  // namespace wtcva
