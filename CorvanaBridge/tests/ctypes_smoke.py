"""Loads the library with ctypes: version, checksum against hashlib, an error."""
import ctypes
import hashlib
import os
import struct
import sys
import tempfile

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

folder = tempfile.TemporaryDirectory()
missing = os.path.join(folder.name, "missing", "file").encode()
assert not lib.cvbBlobLoadFromFile(blob, missing)
code = ctypes.c_int()
text = ctypes.c_char_p()
lib.cvbGetLastError(blob, ctypes.byref(code), ctypes.byref(text))
assert code.value == 400, code.value
assert text.value == b"cvbBlobReadFromFile: Cannot read from file (" + missing + b").", text.value

assert lib.cvbDestroyBlob(ctypes.byref(blob))
assert blob.value is None
print("ctypes smoke test passed")

# Identity records: the checksum argument is the MD5-based checksum of the
# passed bytes.
lib.cvbCreateIdRecord.restype = ctypes.c_void_p
lib.cvbIdRecordSetPersonId.argtypes = [ctypes.c_void_p, ctypes.c_uint64]
lib.cvbIdRecordSetPersonId.restype = ctypes.c_bool
lib.cvbIdRecordGetPersonId.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint64)]
lib.cvbIdRecordGetPersonId.restype = ctypes.c_bool
lib.cvbIdRecordSerializeOut.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
lib.cvbIdRecordSerializeOut.restype = ctypes.c_bool
lib.cvbIdRecordSerializeIn.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_uint64]
lib.cvbIdRecordSerializeIn.restype = ctypes.c_bool
lib.cvbBlobGetDataPointer.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte)),
                                      ctypes.POINTER(ctypes.c_int)]
lib.cvbBlobGetDataPointer.restype = ctypes.c_bool
lib.cvbDestroyIdRecord.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
lib.cvbDestroyIdRecord.restype = ctypes.c_bool

record = ctypes.c_void_p(lib.cvbCreateIdRecord())
assert lib.cvbIdRecordSetPersonId(record, 0xA1B2C3D4E5F60718)
out = ctypes.c_void_p()
assert lib.cvbIdRecordSerializeOut(record, ctypes.byref(out))
data = ctypes.POINTER(ctypes.c_ubyte)()
size = ctypes.c_int()
assert lib.cvbBlobGetDataPointer(out, ctypes.byref(data), ctypes.byref(size))
record_bytes = ctypes.string_at(data, size.value)
record_sum = struct.unpack("<Q", hashlib.md5(record_bytes).digest()[:8])[0]

target = ctypes.c_void_p(lib.cvbCreateIdRecord())
wrong = (record_sum + 1) & 0xFFFFFFFFFFFFFFFF
assert not lib.cvbIdRecordSerializeIn(target, record_bytes, len(record_bytes), wrong)
lib.cvbGetLastError(target, ctypes.byref(code), ctypes.byref(text))
assert code.value == 400 and text.value == b"Checksum check failed.", (code.value, text.value)
assert lib.cvbIdRecordSerializeIn(target, record_bytes, len(record_bytes), record_sum)
person = ctypes.c_uint64()
assert lib.cvbIdRecordGetPersonId(target, ctypes.byref(person)) and person.value == 0xA1B2C3D4E5F60718
for handle in (record, target):
    assert lib.cvbDestroyIdRecord(ctypes.byref(handle))
assert lib.cvbDestroyBlob(ctypes.byref(out))
print("ctypes record checksums passed")
