#!/usr/bin/env bash
# How close the printed fixture pages come to their PDF (not run by the
# tests; it needs Ghostscript): each page of tests/platform/fixtures/emf/
# that has a PDF is
# printed with zdprint on A4 in PlaneMode and in BandingMode, its PDF
# (tests/bench/pdf/) rendered by Ghostscript to 8-bit CMYK of the whole
# paper at the job's resolution, and page_cells compares the two per
# 2.7 mm cell (64 x 128 pixels at 600 x 1200 dpi, 64 x 64 at 600 x 600):
# per ink the mean absolute and signed difference of the cells' ink, and
# the cells' darkness on both sides. The two are registered first (the
# shift of the PDF's content from the job's, by phase correlation, is
# printed): a page exported at its drawing's bounds (report-text) prints at
# the printable area's corner, while its PDF keeps the page's margins.
#   tests/bench/pdf_cells.sh BUILD_DIR
# PRINTER (default "VEK CL4100 QC") and QUALITY (a dmPrintQuality, default
# the model's own) choose the job; YDPI (1200, or 600 for a 600 x 600 or
# two-bit quality) must be the job's vertical resolution. PICTURES=DIR
# writes a picture of each comparison there (DIR/page-mode.png: the job's
# cells on the left, the peer's on the right).
# PAGES="a b" compares those pages only (default every page with a PDF).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
bin=$build/bin
printer=${PRINTER:-VEK CL4100 QC}
ydpi=${YDPI:-1200}
pages=(${PAGES:-})
[ ${#pages[@]} -gt 0 ] || for pdf in "$here"/tests/bench/pdf/*.pdf; do
  page=$(basename "$pdf" .pdf)
  if [ -f "$here/tests/platform/fixtures/emf/$page.emf" ]; then pages+=("$page"); fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A4 at 600 x YDPI; the raster starts at the printable area's corner, 50
# dots at 300 dpi in from the paper's edges.
width=4961
height=$((3508 * ydpi / 300))
xoff=100
yoff=$((50 * ydpi / 300))
cellh=$((64 * ydpi / 600))

"$bin/zdmachine" sample "$work/m" "$build/package" >/dev/null
quality=()
if [ -n "${QUALITY:-}" ]; then quality=(--quality "$QUALITY"); fi
for page in "${pages[@]}"; do
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bitcmyk -dGrayValues=256 -r600x"$ydpi" \
    -dDEVICEWIDTH=$width -dDEVICEHEIGHT=$height -dFIXEDMEDIA -sOutputFile="$work/peer.raw" \
    "$here/tests/bench/pdf/$page.pdf"
  for mode in plane banding; do
    banding=()
    if [ $mode = banding ]; then banding=(--banding); fi
    "$bin/zdprint" --machine "$work/m" --printer "$printer" --paper a4 "${quality[@]}" "${banding[@]}" \
      --out "$work/job.prn" "$here/tests/platform/fixtures/emf/$page.emf" 2>/dev/null
    echo "== $page, $printer, $mode"
    if [ -n "${PICTURES:-}" ]; then export PAGE_CELLS_PNG=$PICTURES/$page-$mode.png; fi
    "$bin/page_cells" "$work/job.prn" "$work/peer.raw" $width $height $xoff $yoff 64 $cellh
  done
done
