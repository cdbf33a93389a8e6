"""numpy reads our binary matrix file at offset 10; writes one for us to read."""
import os
import struct
import sys
import numpy as np
from matrix_common import Checker

c = Checker(sys.argv[1])
path = os.path.join(sys.argv[1], "ours.vm")
raw = open(path, "rb").read()
cols, rows = struct.unpack("<II", raw[2:10])
c.check("magic", raw[:2] == b"VM", repr(raw[:2]))
c.check("size", (cols, rows) == (7, 5) and len(raw) == 10 + 4 * cols * rows, f"{cols} {rows} {len(raw)}")
ours = np.fromfile(path, dtype="<f4", offset=10).reshape(rows, cols)
c.check("values", ours.tobytes() == c.load("a").tobytes(), "bytes differ")

theirs = np.random.default_rng(7).standard_normal((4, 6)).astype("<f4")
theirs[0, 0] = np.float32(-0.0)
with open(os.path.join(sys.argv[1], "theirs.vm"), "wb") as out:
    out.write(b"VM" + struct.pack("<II", 6, 4))
    theirs.tofile(out)
theirs.tofile(os.path.join(sys.argv[1], "theirs.f32"))
c.finish()
