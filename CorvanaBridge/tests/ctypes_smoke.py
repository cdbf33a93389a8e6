"""Loads the library with ctypes: version, checksum against hashlib, an error."""
import ctypes
import hashlib
import struct
import sys

lib = ctypes.CDLL(sys.argv[1])
lib.cvbGetCorvanaVersionStr.restype = ctypes.c_char_p
lib.cvbCreateBlob.restype = ctypes.c_void_p
lib.cvbBlobLoadFromMemory.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
lib.cvbBlobLoadFromMemory.restype = ctypes.c_bool
lib.cvbBlobCalculateChecksum.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32)]
lib.cvbBlobCalculateChecksum.restype = ctypes.c_bool
lib.cvbBlobLoadFromFile.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
lib.cvbBlobLoadFromFile.restype = ctypes.c_bool
lib.cvbGetLastError.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_char_p)]
lib.cvbDestroyBlob.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
lib.cvbDestroyBlob.restype = ctypes.c_bool

version = lib.cvbGetCorvanaVersionStr().decode()
assert "8.7.2.19045" in version, version

blob = ctypes.c_void_p(lib.cvbCreateBlob())
payload = bytes(range(256)) * 3 + b"station"
assert lib.cvbBlobLoadFromMemory(blob, payload, len(payload))
halves = (ctypes.c_uint32 * 2)()
assert lib.cvbBlobCalculateChecksum(blob, halves)
expected = struct.unpack("<Q", hashlib.md5(payload).digest()[:8])[0]
assert halves[0] | (halves[1] << 32) == expected, (hex(halves[0]), hex(halves[1]), hex(expected))

assert not lib.cvbBlobLoadFromFile(blob, b"/nonexistent/folder/file")
code = ctypes.c_int()
text = ctypes.c_char_p()
lib.cvbGetLastError(blob, ctypes.byref(code), ctypes.byref(text))
assert code.value == 400, code.value
assert text.value == b"cvbBlobReadFromFile: Cannot read from file (/nonexistent/folder/file).", text.value

assert lib.cvbDestroyBlob(ctypes.byref(blob))
assert blob.value is None
print("ctypes smoke test passed")
