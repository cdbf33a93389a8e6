"""Point location and transfer vs a numpy barycentric solve (1e-4 px); landmarks of every pose (1e-3 px)."""
import sys
import numpy as np
from matrix_common import Checker

c = Checker(sys.argv[1])
tri = c.load("triangles").astype(int)
pts = c.load("points")[:, :2].astype(np.float64)


def interpolate(placed, on):
    """Position on `on` of each point, located in the first triangle of `placed` that holds it."""
    out = np.zeros((len(pts), 3))
    found = np.full(len(pts), -1)
    for i, (a, b, d) in enumerate(tri):
        m = np.array([[placed[b, 0] - placed[a, 0], placed[d, 0] - placed[a, 0]],
                      [placed[b, 1] - placed[a, 1], placed[d, 1] - placed[a, 1]]])
        lam = np.linalg.solve(m, (pts - placed[a, :2]).T).T  # weights of b and d
        l0 = 1 - lam.sum(axis=1)
        hit = (found < 0) & (lam.min(axis=1) >= -1e-9) & (l0 >= -1e-9)
        found[hit] = i
        out[hit] = (lam[hit, 0:1] * on[b] + lam[hit, 1:2] * on[d] + l0[hit, None] * on[a])
    return out, found


frontal = c.load("frontal")[:, :3].astype(np.float64)
turned = c.load("turned")[:, :3].astype(np.float64)
onA, found = interpolate(frontal, frontal)
onB, _ = interpolate(frontal, turned)
c.check("all points inside the mesh", np.all(found >= 0))
index = c.load("index").ravel()
same = np.sum(index == found)
c.check("triangle index", same >= len(found) - 2, f"{len(found) - same} differ")
c.close("onA", onA, abs_=1e-4, got=c.load("onA")[:, :3])
c.close("onB", onB, abs_=1e-4, got=c.load("onB")[:, :3])
worst = 0.0
for pose in ("frontal", "left20", "right35"):
    on = c.load("pose_" + pose)[:, :3].astype(np.float64)
    ref, _ = interpolate(frontal, on)
    got = c.load("landmarks_" + pose)[:, :3].astype(np.float64)
    worst = max(worst, np.abs(got - ref).max())
    c.close("landmarks_" + pose, ref, abs_=1e-3, got=got)
print(f"points: {len(pts)} located, transfer max error {np.abs(c.load('onB')[:, :3] - onB).max():.2e}, "
      f"landmarks max error {worst:.2e}")
c.finish()
