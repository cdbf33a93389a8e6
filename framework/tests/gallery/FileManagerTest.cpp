#include "ConfigFixture.h"
#include "framework/FIDFile.h"
#include "framework/FileManager.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace {

using platform::testsupport::readFile;
using platform::testsupport::TempDir;

// A host's storage: files kept in memory, reached through the callbacks.
struct MemoryFiles {
  std::map<std::string, std::string> files;
};

struct MemoryHandle {
  std::string* data;
  KQuint64 position;
};

void* memoryOpen(void* stateA, const char* pathA, const char* modeA) {
  auto& files = static_cast<MemoryFiles*>(stateA)->files;
  if (std::strcmp(modeA, "wb") == 0) {
    files[pathA].clear();
  } else if (files.count(pathA) == 0) {
    return nullptr;
  }
  return new MemoryHandle{&files[pathA], 0};
}

int memoryClose(void* handleA) {
  delete static_cast<MemoryHandle*>(handleA);
  return 0;
}

int memoryFlush(void*) { return 0; }

KQuint64 memoryRead(void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA) {
  auto& handle = *static_cast<MemoryHandle*>(handleA);
  const KQuint64 available = handle.position < handle.data->size() ? handle.data->size() - handle.position : 0;
  const KQuint64 count = std::min(countA, available / sizeA);
  std::memcpy(bufferA, handle.data->data() + handle.position, count * sizeA);
  handle.position += count * sizeA;
  return count;
}

KQuint64 memoryWrite(const void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA) {
  auto& handle = *static_cast<MemoryHandle*>(handleA);
  const KQuint64 bytes = sizeA * countA;
  if (handle.data->size() < handle.position + bytes) handle.data->resize(handle.position + bytes, '\0');
  std::memcpy(handle.data->data() + handle.position, bufferA, bytes);
  handle.position += bytes;
  return countA;
}

int memorySeek(void* handleA, KQuint64 offsetA, int originA) {
  auto& handle = *static_cast<MemoryHandle*>(handleA);
  handle.position = originA == 2 ? handle.data->size() + offsetA : offsetA;
  return 0;
}

KQuint64 memoryTell(void* handleA) { return static_cast<MemoryHandle*>(handleA)->position; }

int memoryRemove(void* stateA, const char* pathA) {
  return static_cast<MemoryFiles*>(stateA)->files.erase(pathA) == 1 ? 0 : -1;
}

class HostCallbacks {
public:
  HostCallbacks() {
    FileManager::setGlobalStateManager(&storage);
    FileManager::setOpenFuncPtr(memoryOpen);
    FileManager::setCloseFuncPtr(memoryClose);
    FileManager::setFlushFuncPtr(memoryFlush);
    FileManager::setReadFuncPtr(memoryRead);
    FileManager::setWriteFuncPtr(memoryWrite);
    FileManager::setSeekFuncPtr(memorySeek);
    FileManager::setTellFuncPtr(memoryTell);
    FileManager::setRemoveFuncPtr(memoryRemove);
  }
  ~HostCallbacks() { FileManager::reset(); }
  HostCallbacks(const HostCallbacks&) = delete;
  HostCallbacks& operator=(const HostCallbacks&) = delete;

  MemoryFiles storage;
};

std::string managerEntry(int nA) { return std::string(12, static_cast<char>('A' + nA % 50)); }

// One session on a gallery file of parts of 3 slots; returns what the
// iterator sees.
std::string exercise(const std::string& pathA) {
  CMultiPartFIDFile::create(pathA.c_str(), 12, 2, false);
  CMultiPartFIDFile file;
  file.setPartCapacity(3);
  file.openParts(pathA.c_str());
  for (int n = 0; n < 8; ++n) file.add(managerEntry(n).data(), nullptr);
  file.remove(1);
  file.remove(4);
  file.rollback(false, 4);
  file.update(6, managerEntry(20).data(), nullptr);
  file.add(managerEntry(21).data(), nullptr);
  file.setGrowthStep(7);
  file.close();

  CMultiPartFIDFile again;
  again.setPartCapacity(3);
  again.openParts(pathA.c_str());
  std::string seen = std::to_string(again.checksum()) + ":";
  auto iterator = again.iterator();
  char buffer[12];
  while (iterator->next(buffer)) seen += std::to_string(iterator->index()) + buffer[0] + " ";
  return seen;
}

TEST(FileManager, AHostsCallbackTableHoldsTheSameGalleryAsFiles) {
  gallerytest::ScopedConfiguration config("[FID_DATA_CACHING]\ncacheBufferSize=100\n");
  TempDir dir;
  const std::string path = dir.path("g.dat");
  const std::string onDisk = exercise(path);
  EXPECT_NE(onDisk.find("0A 2C 3D 4E"), std::string::npos) << onDisk;

  HostCallbacks host;
  const std::string inMemory = exercise(path + ".host");
  EXPECT_EQ(inMemory, onDisk);
  EXPECT_FALSE(std::filesystem::exists(path + ".host"));
  ASSERT_EQ(host.storage.files.size(), 3u);
  for (int part = 0; part < 3; ++part) {
    EXPECT_EQ(host.storage.files[CMultiPartFIDFile::partName(part, path + ".host")],
              readFile(CMultiPartFIDFile::partName(part, path)))
        << part;
  }
  // A new file deletes the host's old parts through the table too.
  ASSERT_TRUE(CMultiPartFIDFile::create((path + ".host").c_str(), 12, 2, false));
  EXPECT_EQ(host.storage.files.size(), 1u);
}

TEST(FileManager, NullCallbacksAreRefusedAndResetRestoresTheRuntime) {
  gallerytest::ScopedConfiguration config("[FID_DATA_CACHING]\ncacheBufferSize=0\n");
  HostCallbacks host;
  EXPECT_FALSE(FileManager::setOpenFuncPtr(nullptr));
  EXPECT_FALSE(FileManager::setCloseFuncPtr(nullptr));
  EXPECT_FALSE(FileManager::setFlushFuncPtr(nullptr));
  EXPECT_FALSE(FileManager::setReadFuncPtr(nullptr));
  EXPECT_FALSE(FileManager::setWriteFuncPtr(nullptr));
  EXPECT_FALSE(FileManager::setSeekFuncPtr(nullptr));
  EXPECT_FALSE(FileManager::setTellFuncPtr(nullptr));
  EXPECT_FALSE(FileManager::setTruncateFuncPtr(nullptr));
  EXPECT_FALSE(FileManager::setRemoveFuncPtr(nullptr));
  TempDir dir;
  const std::string path = dir.path("h.dat");
  ASSERT_TRUE(CFIDFile::create(path.c_str(), 4, 1, 0));  // still the host's
  EXPECT_EQ(host.storage.files.count(path), 1u);
  EXPECT_FALSE(std::filesystem::exists(path));

  EXPECT_TRUE(FileManager::setGlobalStateManager(nullptr));
  FileManager::reset();
  ASSERT_TRUE(CFIDFile::create(path.c_str(), 4, 1, 0));
  EXPECT_EQ(readFile(path).size(), 88u);
}

}  // namespace
