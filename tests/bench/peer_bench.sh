#!/usr/bin/env bash
# Side-by-side benchmark of the fixture pages (every page of
# tests/platform/fixtures/emf/ with its PDF in tests/bench/pdf/; run by
# `bash project.sh bench`, not by the tests): the whole zdprint job against what a Linux user
# would run instead, Ghostscript rendering the PDF of the same page to 1-bit
# CMYK at 600 x 1200 dpi in the job's own raster size and jbigkit's pbmtojbg
# encoding its four planes (the split of the raster into planes not
# counted), in both rendering modes (MODES). Each figure is the median of
# RUNS paired runs (default 5); then
# the Google Benchmark figures of the band conversion and the JBIG encoding.
# CORES=n runs both sides on the first n cores only (taskset); a list
# ("2 6") runs the whole series once for each and ends with a table of the
# ratios per page, mode and number of cores. FIRST_CORE=k takes the cores
# from k on (so that two series can run at once on cores of their own).
# PAGES="a b" times those pages only (default every page with a PDF).
#   tests/bench/peer_bench.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
bin=$build/bin
runs=${RUNS:-5}
pages=(${PAGES:-})
[ ${#pages[@]} -gt 0 ] || for pdf in "$here"/tests/bench/pdf/*.pdf; do
  page=$(basename "$pdf" .pdf)
  if [ -f "$here/tests/platform/fixtures/emf/$page.emf" ]; then pages+=("$page"); fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The job's raster on A4 (600 x 1200 dpi, the printable area).
width=4760
height=13824

median() { sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Runs a command, appending "seconds peak-KiB" to the file $1.
pin=()
timed() {
  local out=$1
  shift
  /usr/bin/time -f "%e %M" -a -o "$out" "${pin[@]}" "$@" >/dev/null
}

echo "peer: $(gs --version 2>/dev/null | head -1 | sed 's/^/Ghostscript /'), pbmtojbg -q -s 256 -m 16 -p 72"
"$bin/zdmachine" sample "$work/m" "$build/package" >/dev/null
# The pages are printed by their bare file names: the job names its
# document, and so the job's bytes do not depend on the checkout's place.
mkdir -p "$work/pages"
cp "$here"/tests/platform/fixtures/emf/*.emf "$work/pages/"
cd "$work/pages"

# MODES: the driver's rendering modes to time (plane: its own PlaneMode,
# banding: the band road), default both.
modes=(${MODES:-plane banding})
core_sets=(${CORES:-all})
: >"$work/summary"
for cores in "${core_sets[@]}"; do
pin=()
first=${FIRST_CORE:-0}
if [ "$cores" != all ]; then pin=(taskset -c "$first-$((first + cores - 1))"); fi
echo
echo "machine: $(nproc) cores$([ "$cores" = all ] || echo " (runs on $cores of them, from core $first)"), $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-18s %-8s %10s %10s %7s %11s %11s  %s\n' page mode "zdprint s" "peer s" ratio "zdprint MiB" "peer MiB" "job bytes"
for mode in "${modes[@]}"; do
mode_option=()
if [ "$mode" = banding ]; then mode_option=(--banding); fi
for page in "${pages[@]}"; do
  emf=$page.emf
  pdf=$here/tests/bench/pdf/$page.pdf
  : >"$work/ratios"
  : >"$work/ours"
  : >"$work/peer"
  for ((run = 1; run <= runs; ++run)); do
    : >"$work/one"
    timed "$work/one" "$bin/zdprint" --machine "$work/m" --printer "VEK CL4100 QC" "${mode_option[@]}" --nup 1 --paper a4 \
      --out "$work/job.prn" "$emf"
    ours=$(tail -1 "$work/one")
    : >"$work/gs"
    timed "$work/gs" gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bitcmyk -dGrayValues=2 -r600x1200 \
      -dDEVICEWIDTH=$width -dDEVICEHEIGHT=$height -dFIXEDMEDIA -sOutputFile="$work/page.raw" "$pdf"
    "$bin/plane_split" $width $height "$work/page.raw" "$work/plane"
    rm -f "$work/page.raw"
    : >"$work/jbg"
    for ink in cyan magenta yellow black; do
      timed "$work/jbg" pbmtojbg -q -s 256 -m 16 -p 72 "$work/plane-$ink.pbm" "$work/plane-$ink.jbg"
    done
    peer=$(cat "$work/gs" "$work/jbg" | awk '{s += $1; if ($2 > m) m = $2} END {print s, m}')
    echo "$ours" >>"$work/ours"
    echo "$peer" >>"$work/peer"
    echo "$ours $peer" | awk '{print $1 / $3}' >>"$work/ratios"
  done
  t_ours=$(cut -d' ' -f1 "$work/ours" | median)
  t_peer=$(cut -d' ' -f1 "$work/peer" | median)
  m_ours=$(cut -d' ' -f2 "$work/ours" | median)
  m_peer=$(cut -d' ' -f2 "$work/peer" | median)
  ratio=$(median <"$work/ratios")
  sum=$(md5sum "$work/job.prn" | cut -d' ' -f1)
  # job-md5.txt: "md5 page [mode]" a line, a line without a mode for banding.
  want=$(awk -v p="$page" -v m="$mode" '$2 == p && ($3 == m || ($3 == "" && m == "banding")) {print $1}' \
    "$here/tests/bench/job-md5.txt")
  if [ -z "$want" ]; then same="none recorded ($sum)"; elif [ "$sum" = "$want" ]; then same="as before"; else same="CHANGED ($sum)"; fi
  printf '%-18s %-8s %10.2f %10.2f %7.2f %11.1f %11.1f  %s\n' "$page" "$mode" "$t_ours" "$t_peer" "$ratio" \
    "$(echo "$m_ours" | awk '{print $1 / 1024}')" "$(echo "$m_peer" | awk '{print $1 / 1024}')" "$same"
  echo "$page $mode $cores $ratio" >>"$work/summary"
done
done
done

if [ ${#core_sets[@]} -gt 1 ]; then
  echo
  echo "ratio zdprint / peer (median of $runs paired runs), by number of cores; load average now $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-18s %-8s' page mode
  for cores in "${core_sets[@]}"; do printf ' %8s' "$cores"; done
  echo
  for mode in "${modes[@]}"; do
    for page in "${pages[@]}"; do
      printf '%-18s %-8s' "$page" "$mode"
      for cores in "${core_sets[@]}"; do
        printf ' %8.2f' "$(awk -v p="$page" -v m="$mode" -v c="$cores" '$1 == p && $2 == m && $3 == c {print $4}' "$work/summary")"
      done
      echo
    done
  done
fi

echo
if [ -x "$bin/outside_bench" ]; then
  "$bin/outside_bench" --benchmark_filter='Band|Jbig|Convert' 2>/dev/null
else
  echo "outside_bench was not built (Google Benchmark missing)"
fi
