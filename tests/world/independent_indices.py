#!/usr/bin/env python3
"""Checks the segregation indices of a few seeded worlds against a computation of its own,
with numpy, straight from the textbook definitions (docs/measures.md): the block sums by array
reshaping, Moran's I from an explicit weight matrix over the occupied cells.

usage: independent_indices.py INDEX_DUMP
Exits 77 (skipped) when numpy is missing."""

import subprocess
import sys

try:
    import numpy as np
except ImportError:
    print("numpy missing: skipped")
    sys.exit(77)

# seed, threshold percent, steps, groups, radius, block: a random start, sorted worlds at
# two thresholds, blocks that do not divide the 40-cell side, three groups with radius 2.
WORLDS = [
    (1, 37.5, 0, 2, 1, 5),
    (2, 37.5, 60, 2, 1, 5),
    (3, 62.5, 60, 2, 1, 6),
    (4, 50.0, 40, 3, 2, 7),
]


def read(dump, args):
    text = subprocess.run([dump] + [str(a) for a in args], check=True, capture_output=True,
                          text=True).stdout.split("\n")
    cols, rows, groups, radius, block = map(int, text[0].split())
    cells = np.array([[int(v) for v in line.split()] for line in text[1:1 + rows]])
    rest = text[1 + rows:]
    d, h = map(float, rest[0].split())
    isolation = list(map(float, rest[1].split()))
    exposure = [list(map(float, rest[2 + g].split())) for g in range(groups)]
    moran = float(rest[2 + groups])
    return cells, groups, radius, block, d, h, isolation, exposure, moran


def block_counts(cells, groups, block):
    rows, cols = cells.shape
    down, across = -(-rows // block), -(-cols // block)
    counts = np.zeros((down, across, groups))
    for g in range(groups):
        padded = np.zeros((down * block, across * block))
        padded[:rows, :cols] = cells == g
        counts[:, :, g] = padded.reshape(down, block, across, block).sum(axis=(1, 3))
    return counts.reshape(-1, groups)


def dissimilarity(n):
    t = n.sum(axis=1)
    total = t.sum()
    p = n.sum(axis=0) / total
    interaction = (p * (1 - p)).sum()
    pj = np.divide(n, t[:, None], out=np.zeros_like(n), where=t[:, None] > 0)
    return (t[:, None] * np.abs(pj - p)).sum() / (2 * total * interaction)


def entropy_index(n):
    t = n.sum(axis=1)
    total = t.sum()
    p = n.sum(axis=0) / total
    e = -(p[p > 0] * np.log(p[p > 0])).sum()
    pj = np.divide(n, t[:, None], out=np.zeros_like(n), where=t[:, None] > 0)
    logs = np.log(pj, out=np.zeros_like(pj), where=pj > 0)
    ej = -(pj * logs).sum(axis=1)
    return (t * (e - ej)).sum() / (total * e)


def exposures(n):
    t = n.sum(axis=1)
    keep = t > 0
    n, t = n[keep], t[keep]
    members = n.sum(axis=0)
    return (n[:, :, None] / members[None, :, None]) * (n[:, None, :] / t[:, None, None])


def morans_i(cells, groups, radius):
    rows, cols = cells.shape
    ys, xs = np.nonzero(cells >= 0)
    index = -np.ones(cells.shape, dtype=int)
    index[ys, xs] = np.arange(len(ys))
    weights = np.zeros((len(ys), len(ys)))
    for dy in range(-radius, radius + 1):
        for dx in range(-radius, radius + 1):
            if dx == 0 and dy == 0:
                continue
            there = index[(ys + dy) % rows, (xs + dx) % cols]
            ok = there >= 0
            np.add.at(weights, (np.arange(len(ys))[ok], there[ok]), 1)
    group = cells[ys, xs]
    z = np.stack([(group == g).astype(float) for g in range(groups)], axis=1)
    z -= z.mean(axis=0)
    return len(ys) / weights.sum() * np.einsum("ig,ij,jg->", z, weights, z) / (z * z).sum()


def main():
    dump = sys.argv[1]
    failures = 0
    for world in WORLDS:
        cells, groups, radius, block, d, h, isolation, exposure, moran = read(dump, world)
        n = block_counts(cells, groups, block)
        x = exposures(n).sum(axis=0)
        expected = {
            "dissimilarity": (d, dissimilarity(n)),
            "entropy_index": (h, entropy_index(n)),
            "morans_i": (moran, morans_i(cells, groups, radius)),
        }
        for g in range(groups):
            expected[f"isolation_g{g}"] = (isolation[g], x[g, g])
            for k in range(groups):
                expected[f"exposure_g{g}_g{k}"] = (exposure[g][k], x[g, k])
        for name, (ours, theirs) in expected.items():
            if not abs(ours - theirs) <= 1e-9:
                print(f"world {world}: {name} is {ours!r}, numpy gives {theirs!r}")
                failures += 1
        print(f"world {world}: D {d:.4f} H {h:.4f} I {moran:.4f} agree" if not failures else "")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
