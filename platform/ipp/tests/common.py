"""Shared loading and comparison for the check scripts."""
import os
import sys
import numpy as np


class Checker:
    def __init__(self, folder):
        self.folder = folder
        self.failures = []
        self.count = 0

    def load(self, name):
        return np.load(os.path.join(self.folder, name + ".npy"))

    def _report(self, name, ok, detail):
        self.count += 1
        if not ok:
            self.failures.append(f"{name}: {detail}")

    def exact(self, name, ref):
        got = self.load(name)
        ref = np.asarray(ref)
        if got.shape != ref.shape:
            self._report(name, False, f"shape {got.shape} != {ref.shape}")
            return
        same = (got == ref) | (np.isnan(got.astype(np.float64)) & np.isnan(ref.astype(np.float64)))
        bad = np.argwhere(~same)
        detail = "" if len(bad) == 0 else f"{len(bad)} differ, first at {tuple(bad[0])}: {got[tuple(bad[0])]} != {ref[tuple(bad[0])]}"
        self._report(name, len(bad) == 0, detail)

    def close(self, name, ref, rel=0.0, abs_=0.0, got=None):
        got = self.load(name) if got is None else got
        got = np.asarray(got, dtype=np.float64) if not np.iscomplexobj(got) else np.asarray(got, np.complex128)
        ref = np.asarray(ref)
        if got.shape != ref.shape:
            self._report(name, False, f"shape {got.shape} != {ref.shape}")
            return
        err = np.abs(got - ref)
        lim = abs_ + rel * np.abs(ref)
        bad = np.argwhere(~(err <= lim))
        detail = "" if len(bad) == 0 else f"{len(bad)} beyond tolerance, first at {tuple(bad[0])}: {got[tuple(bad[0])]} vs {ref[tuple(bad[0])]}"
        self._report(name, len(bad) == 0, detail)

    def check(self, name, ok, detail=""):
        self._report(name, bool(ok), detail)

    def finish(self):
        for f in self.failures:
            print("FAIL", f)
        print(f"{self.count - len(self.failures)} of {self.count} checks passed")
        sys.exit(1 if self.failures else 0)
