# numpy's fftn of the complex array read from stdin: a line of extents, then
# real and imaginary parts in row-major order. Prints the transform the same way.
import sys
import numpy as np

lines = sys.stdin.read().split("\n")
shape = [int(v) for v in lines[0].split()]
values = np.array([float(v) for v in lines[1].split()])
data = (values[0::2] + 1j * values[1::2]).reshape(shape)
result = np.fft.fftn(data)
print(" ".join(repr(float(v)) for v in np.column_stack([result.real.ravel(), result.imag.ravel()]).ravel()))
