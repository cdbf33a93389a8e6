#include "framework/FileManager.h"

#include <atomic>
#include <cstdio>
#include <sys/types.h>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

void* defaultOpen(void*, const char* pathA, const char* modeA) { return std::fopen(pathA, modeA); }
int defaultClose(void* handleA) { return std::fclose(static_cast<std::FILE*>(handleA)); }
int defaultFlush(void* handleA) { return std::fflush(static_cast<std::FILE*>(handleA)); }

KQuint64 defaultRead(void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA) {
  return std::fread(bufferA, sizeA, countA, static_cast<std::FILE*>(handleA));
}

KQuint64 defaultWrite(const void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA) {
  return std::fwrite(bufferA, sizeA, countA, static_cast<std::FILE*>(handleA));
}

int defaultSeek(void* handleA, KQuint64 offsetA, int originA) {
  return ::fseeko(static_cast<std::FILE*>(handleA), static_cast<off_t>(offsetA), originA);
}

KQuint64 defaultTell(void* handleA) {
  return static_cast<KQuint64>(static_cast<KQint64>(::ftello(static_cast<std::FILE*>(handleA))));
}

int defaultTruncate(void*, KQuint64) { return 0; }
int defaultRemove(void*, const char* pathA) { return std::remove(pathA); }

// Each slot is atomic: a host may set a callback while other threads call
// through the table (the header's rule keeps the pair consistent).
struct CallbackTable {
  std::atomic<void*> state{nullptr};
  std::atomic<FileManager::OpenFunc> open{defaultOpen};
  std::atomic<FileManager::CloseFunc> close{defaultClose};
  std::atomic<FileManager::FlushFunc> flush{defaultFlush};
  std::atomic<FileManager::ReadFunc> read{defaultRead};
  std::atomic<FileManager::WriteFunc> write{defaultWrite};
  std::atomic<FileManager::SeekFunc> seek{defaultSeek};
  std::atomic<FileManager::TellFunc> tell{defaultTell};
  std::atomic<FileManager::TruncateFunc> truncate{defaultTruncate};
  std::atomic<FileManager::RemoveFunc> remove{defaultRemove};
};

// Constant-initialised, so the defaults hold before any constructor runs.
constinit CallbackTable tableS;

template <typename Function>
bool store(std::atomic<Function>& slotA, Function functionA) {
  if (functionA == nullptr) return false;
  slotA.store(functionA);
  return true;
}

const FileManager theFileManagerS;
}  // namespace

FileManager::FileManager() { reset(); }

void FileManager::reset() {
  tableS.state = nullptr;
  tableS.open = defaultOpen;
  tableS.close = defaultClose;
  tableS.flush = defaultFlush;
  tableS.read = defaultRead;
  tableS.write = defaultWrite;
  tableS.seek = defaultSeek;
  tableS.tell = defaultTell;
  tableS.truncate = defaultTruncate;
  tableS.remove = defaultRemove;
}

bool FileManager::setGlobalStateManager(void* stateA) {
  tableS.state = stateA;
  return true;
}

bool FileManager::setOpenFuncPtr(OpenFunc functionA) { return store(tableS.open, functionA); }
bool FileManager::setCloseFuncPtr(CloseFunc functionA) { return store(tableS.close, functionA); }
bool FileManager::setFlushFuncPtr(FlushFunc functionA) { return store(tableS.flush, functionA); }
bool FileManager::setReadFuncPtr(ReadFunc functionA) { return store(tableS.read, functionA); }
bool FileManager::setWriteFuncPtr(WriteFunc functionA) { return store(tableS.write, functionA); }
bool FileManager::setSeekFuncPtr(SeekFunc functionA) { return store(tableS.seek, functionA); }
bool FileManager::setTellFuncPtr(TellFunc functionA) { return store(tableS.tell, functionA); }
bool FileManager::setTruncateFuncPtr(TruncateFunc functionA) { return store(tableS.truncate, functionA); }
bool FileManager::setRemoveFuncPtr(RemoveFunc functionA) { return store(tableS.remove, functionA); }

void* FileManager::open(const char* pathA, const char* modeA) {
  return tableS.open.load()(tableS.state.load(), pathA, modeA);
}
int FileManager::close(void* handleA) { return tableS.close.load()(handleA); }
int FileManager::flush(void* handleA) { return tableS.flush.load()(handleA); }

KQuint64 FileManager::read(void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA) {
  return tableS.read.load()(bufferA, sizeA, countA, handleA);
}

KQuint64 FileManager::write(const void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA) {
  return tableS.write.load()(bufferA, sizeA, countA, handleA);
}

int FileManager::seek(void* handleA, KQuint64 offsetA, int originA) {
  return tableS.seek.load()(handleA, offsetA, originA);
}
KQuint64 FileManager::tell(void* handleA) { return tableS.tell.load()(handleA); }
int FileManager::truncate(void* handleA, KQuint64 sizeA) { return tableS.truncate.load()(handleA, sizeA); }
int FileManager::remove(const char* pathA) { return tableS.remove.load()(tableS.state.load(), pathA); }

bool FileManager::exists(const char* pathA) {
  void* handle = open(pathA, "rb");
  if (handle == nullptr) return false;
  close(handle);
  return true;
}
