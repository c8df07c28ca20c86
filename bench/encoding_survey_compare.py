#!/usr/bin/env python3
"""Compares two runs of the encoding survey (bench/encoding_survey.sh).

    encoding_survey_compare.py cells CELLS BEFORE AFTER
    encoding_survey_compare.py files SHEETS BEFORE AFTER

CELLS and SHEETS are the lists the survey read, BEFORE and AFTER the results of
encoding-survey-bench on them (without and with --files). Prints the share read right before
and after, then every cell or file read right before and misread after.
"""
import collections
import sys


def cells(list_path, before_path, after_path):
    cells = open(list_path, encoding="utf-8").read().splitlines()

    def load(path):
        return {(e, int(n)): r == "1"
                for e, n, _, r in (l.rstrip("\n").split("\t") for l in open(path))}

    before, after = load(before_path), load(after_path)
    kinds = collections.defaultdict(lambda: [0, 0, 0])
    lost, gained = [], collections.Counter()
    for key, ok in after.items():
        kind, text = cells[key[1] - 1].split("\t", 1)
        k = kinds[(key[0], kind)]
        k[0] += before[key]; k[1] += ok; k[2] += 1
        if before[key] and not ok:
            lost.append((key[0], kind, text))
        if ok and not before[key]:
            gained[key[0]] += 1
    print()
    print("read right per kind, before -> after")
    for (enc, kind), (b, a, n) in sorted(kinds.items()):
        print(f"  {enc:9} {kind:13} {100*b/n:6.2f}% -> {100*a/n:6.2f}%  of {n}")
    print()
    print("cells read right only after:", dict(gained))
    print("cells read right before and misread after:",
          dict(collections.Counter(enc for enc, _, _ in lost)) or "none")
    for enc, kind, text in lost:
        print(f"  {enc} {kind}: {text}")


def files(list_path, before_path, after_path):
    sheets = [l.rstrip("\n").split("\t") for l in open(list_path, encoding="utf-8")]

    def load(path):
        out = {}
        for l in open(path, encoding="utf-8"):
            n, _, _, enc, source, right = l.rstrip("\n").split("\t")
            out[(int(n), enc, source)] = right == "1"
        return out

    before, after = load(before_path), load(after_path)
    shapes = list(dict.fromkeys(s[0] for s in sheets))
    sizes = sorted({int(s[1]) for s in sheets})
    tally = collections.defaultdict(lambda: [0, 0, 0])
    lost, gained = [], collections.Counter()
    for key, ok in sorted(after.items()):
        n, enc, source = key
        if key not in before:  # the older run stopped early
            continue
        t = tally[(sheets[n - 1][0], enc, source, int(sheets[n - 1][1]))]
        t[0] += before[key]; t[1] += ok; t[2] += 1
        if before[key] and not ok:
            lost.append(key)
        if ok and not before[key]:
            gained[enc + " " + source] += 1
    print()
    print("files read right per shape, before -> after, by rows")
    print(f"  {'shape':20} {'encoding':9} {'source':6}" + "".join(f" {n:>17}" for n in sizes))
    for shape in shapes:
        for source in ("direct", "export"):
            for enc in ("Shift_JIS", "EUC-JP"):
                line, count = f"  {shape:20} {enc:9} {source:6}", 0
                for n in sizes:
                    b, a, all = tally[(shape, enc, source, n)]
                    count += all
                    line += f" {100*b/all:5.1f}% -> {100*a/all:5.1f}%" if all else f" {'-':>17}"
                print(line + f"  of {count}")
    print()
    print("files read right only after:", dict(gained) or "none")
    print("files read right before and misread after:",
          dict(collections.Counter(enc + " " + source for _, enc, source in lost)) or "none")
    print("  Shift_JIS files among them:", sum(enc == "Shift_JIS" for _, enc, _ in lost))
    for n, enc, source in lost:
        shape, rows, *lines = sheets[n - 1]
        preview = " | ".join(lines[:3])
        print(f"  {enc} {source} {shape}, {rows} rows (files.tsv line {n}): {preview[:90]}")


if __name__ == "__main__":
    {"cells": cells, "files": files}[sys.argv[1]](*sys.argv[2:5])
