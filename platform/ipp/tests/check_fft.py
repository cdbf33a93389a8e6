"""Recomputes the 2-D FFTs with numpy.fft and compares within 1e-5 of the peak."""
import glob
import os
import sys
import numpy as np
from common import Checker

c = Checker(sys.argv[1])
names = sorted(os.path.basename(p)[:-7] for p in glob.glob(os.path.join(sys.argv[1], "fft_*_in.npy")))
c.check("cases present", len(names) == 4, f"{len(names)} cases")
for n in names:
    x = c.load(n + "_in").astype(np.complex128)
    scaling = int(n.split("_")[-1])
    fwd = np.fft.fft2(x, norm="forward" if scaling == 1 else "backward")
    inv = np.fft.ifft2(x) * (1 if scaling == 2 else x.size)
    c.close(n + "_fwd", fwd, abs_=1e-5 * np.abs(fwd).max())
    c.close(n + "_inv", inv, abs_=1e-5 * np.abs(inv).max())
c.finish()
