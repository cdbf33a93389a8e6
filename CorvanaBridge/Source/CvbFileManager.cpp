#include "CorvanaBridge.h"

#include "framework/FileManager.h"
#include "framework/QueryLanguage.h"

#include <type_traits>

namespace {

// Runs a process-wide setter; any exception is a plain false.
template <class Set>
bool quietly(Set&& setA) noexcept {
  try {
    return setA();
  } catch (...) {
    return false;
  }
}

static_assert(std::is_same_v<CvbFileOpenFunc, FileManager::OpenFunc>);
static_assert(std::is_same_v<CvbFileCloseFunc, FileManager::CloseFunc>);
static_assert(std::is_same_v<CvbFileFlushFunc, FileManager::FlushFunc>);
static_assert(std::is_same_v<CvbFileReadFunc, FileManager::ReadFunc>);
static_assert(std::is_same_v<CvbFileWriteFunc, FileManager::WriteFunc>);
static_assert(std::is_same_v<CvbFileSeekFunc, FileManager::SeekFunc>);
static_assert(std::is_same_v<CvbFileTellFunc, FileManager::TellFunc>);

}  // namespace

extern "C" {

bool cvbSetQueryLanguageSize(int sizeA) {
  if (sizeA < 0) return false;
  return quietly([&] {
    wtidy::QueryLanguage::setAttributeSize(KQuint32(sizeA));
    return true;
  });
}

bool cvbFileManagerSetGlobalStatePtr(void* stateA) {
  return quietly([&] { return FileManager::setGlobalStateManager(stateA); });
}
bool cvbFileManagerSetOpenFuncPtr(CvbFileOpenFunc functionA) {
  return quietly([&] { return FileManager::setOpenFuncPtr(functionA); });
}
bool cvbFileManagerSetCloseFuncPtr(CvbFileCloseFunc functionA) {
  return quietly([&] { return FileManager::setCloseFuncPtr(functionA); });
}
bool cvbFileManagerSetFlushFuncPtr(CvbFileFlushFunc functionA) {
  return quietly([&] { return FileManager::setFlushFuncPtr(functionA); });
}
bool cvbFileManagerSetReadFuncPtr(CvbFileReadFunc functionA) {
  return quietly([&] { return FileManager::setReadFuncPtr(functionA); });
}
bool cvbFileManagerSetWriteFuncPtr(CvbFileWriteFunc functionA) {
  return quietly([&] { return FileManager::setWriteFuncPtr(functionA); });
}
bool cvbFileManagerSetSeekFuncPtr(CvbFileSeekFunc functionA) {
  return quietly([&] { return FileManager::setSeekFuncPtr(functionA); });
}
bool cvbFileManagerSetTellFuncPtr(CvbFileTellFunc functionA) {
  return quietly([&] { return FileManager::setTellFuncPtr(functionA); });
}

}  // extern "C"
