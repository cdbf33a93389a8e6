"""Replays the portrait generator's JPEG quality search over the sizes that
cjpeg gives for an image and prints the quality it ends at ("minimum" when
below 45), the budget and the size at quality 70.

usage: jpeg_search_replay.py <image.pnm> <budget bytes | -fraction of the q70 size>"""
import subprocess
import sys

path, budget = sys.argv[1], float(sys.argv[2])
sizes = {}


def size(q):
    if q not in sizes:
        sizes[q] = len(subprocess.run(["cjpeg", "-quality", str(q), path], capture_output=True, check=True).stdout)
    return sizes[q]


if budget < 0:
    budget = int(-budget * size(70))
budget = int(budget)
s = size(70)
current = 70
if not (s <= budget and s >= int(budget * 0.98765)):
    lower, upper = 44, 99
    for step in range(20):
        if s > budget:
            upper = current - 1
        else:
            lower = current
        candidate = 63 if step == 0 else 77 if step == 1 else (upper + lower + 1) // 2
        candidate = min(max(candidate, lower), upper)
        if candidate != current:
            s = size(candidate)
        current = candidate
        if lower >= upper:
            break
print("minimum" if current < 45 else current, budget, size(70))
