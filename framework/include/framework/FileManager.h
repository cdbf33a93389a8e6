// The process-wide table of file callbacks through which the gallery files
// are opened, read, written, positioned, closed and deleted. The defaults
// use the C run-time's streams with 64-bit positions; a host replaces any of
// them (and passes an opaque state pointer to its open and remove callbacks)
// to keep the gallery in its own storage.
// Each callback is stored and read atomically, so setting one is safe from
// any thread; still, a host sets its callbacks before any gallery file is
// opened and keeps them while one is open (a handle belongs to the callbacks
// that opened it).
#pragma once

#include "core/KQtypes.h"

class FileManager {
public:
  using OpenFunc = void* (*)(void* stateA, const char* pathA, const char* modeA);
  using CloseFunc = int (*)(void* handleA);
  using FlushFunc = int (*)(void* handleA);
  using ReadFunc = KQuint64 (*)(void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA);
  using WriteFunc = KQuint64 (*)(const void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA);
  // originA: 0 from the start, 2 from the end.
  using SeekFunc = int (*)(void* handleA, KQuint64 offsetA, int originA);
  using TellFunc = KQuint64 (*)(void* handleA);
  using TruncateFunc = int (*)(void* handleA, KQuint64 sizeA);
  // Deletes a file; 0 on success.
  using RemoveFunc = int (*)(void* stateA, const char* pathA);

  FileManager();

  static void reset();
  static bool setGlobalStateManager(void* stateA);
  // A null function is refused (false) and the current one stays.
  static bool setOpenFuncPtr(OpenFunc functionA);
  static bool setCloseFuncPtr(CloseFunc functionA);
  static bool setFlushFuncPtr(FlushFunc functionA);
  static bool setReadFuncPtr(ReadFunc functionA);
  static bool setWriteFuncPtr(WriteFunc functionA);
  static bool setSeekFuncPtr(SeekFunc functionA);
  static bool setTellFuncPtr(TellFunc functionA);
  static bool setTruncateFuncPtr(TruncateFunc functionA);
  static bool setRemoveFuncPtr(RemoveFunc functionA);

  // Calls through the table.
  static void* open(const char* pathA, const char* modeA);
  static int close(void* handleA);
  static int flush(void* handleA);
  static KQuint64 read(void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA);
  static KQuint64 write(const void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA);
  static int seek(void* handleA, KQuint64 offsetA, int originA);
  static KQuint64 tell(void* handleA);
  static int truncate(void* handleA, KQuint64 sizeA);
  static int remove(const char* pathA);
  // Opens the file for reading and closes it again.
  static bool exists(const char* pathA);
};
