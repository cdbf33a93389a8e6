# Seeded regression data and numpy's least-squares affine fit, printed with
# round-trip precision. Arguments: samples, inputs, outputs, seed.
# Output: X (n*dx), Y (n*dy), B (dy*dx), c (dy).
import sys
import numpy as np

n, dx, dy, seed = (int(a) for a in sys.argv[1:5])
rng = np.random.default_rng(seed)
x = rng.standard_normal((n, dx)) * 2 + 1
y = x @ rng.standard_normal((dx, dy)) + rng.standard_normal(dy) + 0.1 * rng.standard_normal((n, dy))
design = np.hstack([x, np.ones((n, 1))])
solution = np.linalg.lstsq(design, y, rcond=None)[0]
for values in (x, y, solution[:dx].T, solution[dx]):
    print(" ".join(repr(float(v)) for v in np.ravel(values)))
