#!/usr/bin/env bash
# Encoding detection survey: realistic Japanese text from the IPA dictionary, imported through the
# commands by this tree and by an older revision. Not a test: CI doesn't run it.
#  - cells: each cell a one-cell file in Shift_JIS and in EUC-JP; prints the share read right
#    per encoding and length, and per kind;
#  - files: whole sheets whose first Japanese lines are short (prefectures, surnames, place
#    names, addresses, products, a Japanese header, payroll rows) and half-width bank rows, of
#    5, 20 and 100 rows, each written in Shift_JIS and in EUC-JP, and imported from UTF-8 and
#    exported by the program in both; prints the share read right per shape, encoding, source
#    and rows.
# Each lists every cell or file that the older revision read right and this tree misreads.
#
# Usage: bench/encoding_survey.sh [BASELINE_REV] [CELLS_PER_KIND_AND_LENGTH]
#                                 [SHEETS_PER_SHAPE_AND_SIZE]
#   defaults: 98eb2df, 200 and 50; a count of 0 leaves that half out. Works in build/survey
#   (ORVEL_SURVEY_DIR sets another folder).
# Needs build/ configured (./scripts/build.sh) and, when the dictionary isn't installed,
# apt-get to download Debian's mecab-ipadic package (it is unpacked in the work folder, not
# installed).
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=${1:-98eb2df}
per=${2:-200}
sheets=${3:-50}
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
if [ "$per" -gt 0 ]; then
  python3 bench/encoding_survey_cells.py "$dic" "$work/cells.tsv" "$per"
  echo "cells: $(wc -l < "$work/cells.tsv"), each in Shift_JIS and in EUC-JP"
fi
if [ "$sheets" -gt 0 ]; then
  python3 bench/encoding_survey_files.py "$dic" "$work/files.tsv" "$sheets"
  echo "files: $(wc -l < "$work/files.tsv") sheets, each written in Shift_JIS and in EUC-JP" \
    "and exported in both"
fi

cmake --build build -j3 --target encoding-survey-bench >/dev/null

# The baseline tree with this survey's source, without the page (the survey needs only the core).
base=$work/baseline-$baseline
if [ ! -f "$base/build/CMakeCache.txt" ]; then
  rm -rf "$base"
  mkdir -p "$base/src"
  git archive "$baseline" | tar -x -C "$base/src"
  rm -rf "$base/src/ui"
  cp bench/encoding_survey_bench.cc "$base/src/bench/"
  cmake -S "$base/src" -B "$base/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_TESTS=OFF \
    >/dev/null
fi
# A baseline built by an earlier run holds that run's survey.
cmp -s bench/encoding_survey_bench.cc "$base/src/bench/encoding_survey_bench.cc" ||
  cp bench/encoding_survey_bench.cc "$base/src/bench/"
cmake --build "$base/build" -j3 --target encoding-survey-bench >/dev/null

# survey BENCH NAME: the halves asked for, into $work/NAME.tsv and $work/NAME-files.tsv.
survey() {
  if [ "$per" -gt 0 ]; then
    "$1" "$work/cells.tsv" "$work/$2.tsv" "$work"
    echo
  fi
  if [ "$sheets" -gt 0 ]; then
    "$1" --files "$work/files.tsv" "$work/$2-files.tsv" "$work"
  fi
}
echo
echo "== before ($baseline)"
survey "$base/build/bench/encoding-survey-bench" before
echo
echo "== after ($(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src || echo ', with changes'))"
survey build/bench/encoding-survey-bench after

if [ "$per" -gt 0 ]; then
  python3 bench/encoding_survey_compare.py cells "$work/cells.tsv" "$work/before.tsv" \
    "$work/after.tsv"
fi
if [ "$sheets" -gt 0 ]; then
  python3 bench/encoding_survey_compare.py files "$work/files.tsv" "$work/before-files.tsv" \
    "$work/after-files.tsv"
fi
