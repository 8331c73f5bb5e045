#!/usr/bin/env python3
"""Writes rectangle strip-packing instances with a known optimum.

A strip of width W and length L is cut by random guillotine cuts into n
pieces; the pieces tile the strip exactly, so with a gap of 0 the optimum
strip length is L. The output uses the same JSON form as the outline
instances (items with demand, allowed orientations and a closed polygon,
strip_height as the fixed width) plus "optimum_length".

Run from this folder: python3 make_guillotine.py
"""
import json
import random

INSTANCES = [
    # name, seed, width, length, pieces
    ("guillotine_20", 20, 23.0, 20.0, 20),
    ("guillotine_50", 50, 23.0, 40.0, 50),
    ("guillotine_100", 100, 23.0, 60.0, 100),
    ("guillotine_200", 200, 23.0, 100.0, 200),
]
MIN_SIDE = 0.5


def cut(rng, width, length, pieces):
    rects = [(width, length)]
    while len(rects) < pieces:
        rects.sort(key=lambda r: r[0] * r[1])
        w, h = rects.pop()
        along_w = w >= h if rng.random() < 0.8 else w < h
        side = w if along_w else h
        if side < 2 * MIN_SIDE:
            along_w = not along_w
            side = w if along_w else h
        if side < 2 * MIN_SIDE:
            rects.append((w, h))
            break
        at = round(side * rng.uniform(0.3, 0.7), 3)
        at = min(max(at, MIN_SIDE), side - MIN_SIDE)
        if along_w:
            rects += [(at, h), (round(w - at, 3), h)]
        else:
            rects += [(w, at), (w, round(h - at, 3))]
    return rects


def main():
    for name, seed, width, length, pieces in INSTANCES:
        rng = random.Random(seed)
        rects = cut(rng, width, length, pieces)
        rng.shuffle(rects)
        items = []
        for i, (w, h) in enumerate(rects):
            items.append({
                "id": i,
                "demand": 1,
                "allowed_orientations": [0.0, 90.0],
                "shape": {"type": "simple_polygon",
                          "data": [[0.0, 0.0], [w, 0.0], [w, h], [0.0, h], [0.0, 0.0]]},
            })
        doc = {"name": name, "items": items, "strip_height": width, "optimum_length": length}
        with open(name + ".json", "w") as out:
            json.dump(doc, out, indent=1)
            out.write("\n")


if __name__ == "__main__":
    main()
