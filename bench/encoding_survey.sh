#!/usr/bin/env bash
# Encoding detection survey: realistic Japanese cells from the IPA dictionary, each imported as
# a one-cell file in Shift_JIS and in EUC-JP, by this tree and by an older revision; prints the
# share read right per encoding and length for both, and lists every cell that the older
# revision read right and this tree misreads. Not a test: CI doesn't run it.
#
# Usage: bench/encoding_survey.sh [BASELINE_REV] [CELLS_PER_KIND_AND_LENGTH]
#   defaults: e42963f and 200. Works in build/survey (ORVEL_SURVEY_DIR sets another folder).
# Needs build/ configured (./scripts/build.sh) and, when the dictionary isn't installed,
# apt-get to download Debian's mecab-ipadic package (it is unpacked in the work folder, not
# installed).
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=${1:-e42963f}
per=${2:-200}
work=$(realpath -m "${ORVEL_SURVEY_DIR:-build/survey}")
mkdir -p "$work"

dic=/usr/share/mecab/dic/ipadic
if [ ! -f "$dic/Noun.csv" ]; then
  dic=$work/dict/usr/share/mecab/dic/ipadic
  if [ ! -f "$dic/Noun.csv" ]; then
    (cd "$work" && apt-get download mecab-ipadic)
    dpkg -x "$(ls "$work"/mecab-ipadic_*.deb | head -n 1)" "$work/dict"
  fi
fi
python3 bench/encoding_survey_cells.py "$dic" "$work/cells.tsv" "$per"
echo "cells: $(wc -l < "$work/cells.tsv"), each in Shift_JIS and in EUC-JP"

cmake --build build -j3 --target encoding-survey-bench >/dev/null

# The baseline tree with this survey's source, without the page (the survey needs only the core).
base=$work/baseline-$baseline
if [ ! -x "$base/build/bench/encoding-survey-bench" ]; then
  rm -rf "$base"
  mkdir -p "$base/src"
  git archive "$baseline" | tar -x -C "$base/src"
  rm -rf "$base/src/ui"
  cp bench/encoding_survey_bench.cc "$base/src/bench/"
  cmake -S "$base/src" -B "$base/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_TESTS=OFF \
    >/dev/null
  cmake --build "$base/build" -j3 --target encoding-survey-bench >/dev/null
fi

echo
echo "== before ($baseline)"
"$base/build/bench/encoding-survey-bench" "$work/cells.tsv" "$work/before.tsv" "$work"
echo
echo "== after ($(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src || echo ', with changes'))"
build/bench/encoding-survey-bench "$work/cells.tsv" "$work/after.tsv" "$work"

python3 - "$work/cells.tsv" "$work/before.tsv" "$work/after.tsv" <<'EOF'
import collections, sys
cells = open(sys.argv[1], encoding="utf-8").read().splitlines()
def load(path):
    return {(e, int(n)): r == "1" for e, n, _, r in (l.rstrip("\n").split("\t") for l in open(path))}
before, after = load(sys.argv[2]), load(sys.argv[3])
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
EOF
