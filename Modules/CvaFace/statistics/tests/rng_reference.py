# Reference generator: three multiplicative congruential streams combined,
# printed with round-trip precision. Arguments: seed, count.
import sys

seed, count = int(sys.argv[1]), int(sys.argv[2])
bits = seed & 0xffffffff
s1, s2, s3 = (bits & 0xff) + 1, ((bits >> 8) & 0xff) + 10000, ((bits >> 16) & 0xffff) + 3000
for _ in range(count):
    s1, s2, s3 = s1 * 171 % 30269, s2 * 172 % 30307, s3 * 170 % 30323
    x = (s2 / 30307.0 + s1 / 30269.0) + s3 / 30323.0
    print(repr(x - int(x)))
print(s1, s2, s3)
