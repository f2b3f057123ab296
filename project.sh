#!/usr/bin/env bash
# Set-up, build and runs of the driver package on a Debian 12 machine (as root).
#   bash project.sh main   install the packages, build, run the main job on the sample data
#   bash project.sh test   install the packages, build and run every test (plain and under
#                          AddressSanitizer/UBSan), then run each fuzz target briefly
#   bash project.sh bench  install the packages and the peer's (Ghostscript, jbigkit's tools),
#                          build, and time the fixture pages against the peer
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc)

# qemu-user: the 32-bit tests run through qemu-i386 on every machine, and also
# natively where the kernel runs 32-bit programs (cmake/Bits32Build.cmake).
# libsnmp40:i386: net-snmp's 32-bit runtime, which the 32-bit SNMP client
# library links (with libsnmp-dev's headers, the same for both widths).
packages=(cmake g++ make binutils libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
          libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-liberation2 fonts-crosextra-carlito
          fonts-crosextra-caladea fonts-ipaexfont-gothic pkg-config liblcms2-dev libjbig-dev jbigkit-bin zlib1g-dev ccache
          python3-impacket g++-multilib libsnmp-dev libsnmp40:i386 snmpd qemu-user)

install_packages() {
  local missing=() p arch
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Packages of another width come from its architecture, added once.
    for p in "${missing[@]}"; do
      [[ $p == *:* ]] || continue
      arch=${p##*:}
      [ "$arch" = "$(dpkg --print-architecture)" ] || dpkg --print-foreign-architectures | grep -qx "$arch" ||
        dpkg --add-architecture "$arch"
    done
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# Compiles go through ccache, keyed on paths below the checkout, so a rebuild
# of the same sources in another clone or build folder reuses the objects.
# The test programs compile with a precompiled header, which ccache caches
# only when told to take the header's time stamps and defines as they are.
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Runs a stage of the test command and tells its wall time and the CPU time
# (user + system) of the processes it ran, so that the command's cost on a
# machine of fewer cores can be read off a run.
cpu_seconds() {  # sets cpu to the CPU seconds this shell's finished children used
  local file user sys
  file=$(mktemp)
  times >"$file"  # in this shell: a subshell would count its own children
  read -r user sys < <(tail -n 1 "$file")
  rm -f "$file"
  cpu=$(awk -v u="$user" -v s="$sys" 'function sec(t, a) { split(t, a, /[ms]/); return a[1] * 60 + a[2] }
                                      BEGIN { printf "%.0f", sec(u) + sec(s) }')
}
stage() {  # name, command...
  local name=$1; shift
  local start_cpu start_wall status=0
  cpu_seconds
  start_cpu=$cpu
  start_wall=$(date +%s)
  "$@" || status=$?
  cpu_seconds
  echo "stage $name: $(( $(date +%s) - start_wall )) s wall, $(( cpu - start_cpu )) s CPU (user + system)"
  return "$status"
}

build() {  # build folder, extra cmake arguments...
  local dir=$1; shift
  cmake -S "$here" -B "$dir" "${launcher[@]}" "$@" >/dev/null && cmake --build "$dir" -j "$jobs"
}

run_main() {
  build "$here/build"
  # A machine with the sample driver package and a printer of each sample model.
  local machine="$here/out/machine"
  rm -rf "$machine"
  "$here/build/bin/zdmachine" sample "$machine" "$here/build/package"
  "$here/build/bin/zdmachine" show "$machine"
  # The sample EMF pages printed on the colour A4 printer in its own PlaneMode
  # (each page drawn straight into page-sized planes), and
  # the job turned back into pictures of its planes.
  local pages=("$here"/tests/platform/fixtures/emf/*.emf)
  "$here/build/bin/zdprint" --machine "$machine" --printer "VEK CL4100 QC" --nup 1 --paper a4 \
    --out "$here/out/sample-job.prn" "${pages[@]}"
  rm -rf "$here/out/sample-job"
  mkdir -p "$here/out/sample-job"
  "$here/build/bin/zdjob" --no-blocks --png "$here/out/sample-job" "$here/out/sample-job.prn"
  # The same pages 4-up, each fitted into its cell of one sheet.
  "$here/build/bin/zdprint" --machine "$machine" --printer "VEK CL4100 QC" --nup 4 --fit --paper a4 \
    --out "$here/out/sample-job-4up.prn" "${pages[@]}"
  rm -rf "$here/out/sample-job-4up"
  mkdir -p "$here/out/sample-job-4up"
  "$here/build/bin/zdjob" --no-blocks --png "$here/out/sample-job-4up" "$here/out/sample-job-4up.prn"
  # The same pages through the port road: a printer on the machine's
  # standard TCP/IP port to the test printer zdprinter on loopback, which
  # keeps the job it receives; the inspector shows that job.
  rm -rf "$here/out/printer"
  mkdir -p "$here/out/printer"
  "$here/build/bin/zdprinter" --tcp 127.0.0.1:0 --port-file "$here/out/printer/port" \
    --jobs "$here/out/printer/jobs" --max-jobs 1 &
  local printer_pid=$!
  local waited=0
  while [ ! -s "$here/out/printer/port" ] && [ "$waited" -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
  local port
  port=$(cat "$here/out/printer/port")
  "$here/build/bin/zdmachine" add-port "$machine" --name IP_127.0.0.1 --tcp "127.0.0.1:$port"
  "$here/build/bin/zdmachine" add-printer "$machine" --name "VEK CL4100 QC (network)" --driver "VEK CL4100 QC" \
    --port IP_127.0.0.1
  local sent=0
  "$here/build/bin/zdprint" --machine "$machine" --printer "VEK CL4100 QC (network)" --nup 1 --paper a4 \
    --send --out "$here/out/network-job.prn" "${pages[@]}" || sent=$?
  [ "$sent" -eq 0 ] || kill "$printer_pid" 2>/dev/null || true
  wait "$printer_pid" 2>/dev/null || true
  [ "$sent" -eq 0 ] || { echo "the job did not reach the printer" >&2; return 1; }
  "$here/build/bin/zdjob" --no-blocks "$here/out/printer/jobs/job-0001.prn"
}

run_tests() {
  # Every process the run starts carries the run's mark in its environment,
  # so that the last stage finds the ones of this run alone.
  export ZD_TEST_RUN="$$.$(date +%s%N)"
  # The plain build is the one `main` builds: a folder `main` left is
  # brought up to date, not compiled again.
  stage "plain build" build "$here/build" -DZD_SANITIZE=OFF
  stage "plain tests" bash -c 'cd "$1" && ctest -j "$2" --output-on-failure' - "$here/build" "$jobs"
  # The sanitizer build is also the fuzz build: clang compiles each object
  # once with AddressSanitizer, UBSan and libFuzzer's coverage, and the test
  # programs and the fuzz targets link the same objects. It packages the
  # plain build's 32-bit programs.
  stage "sanitizer build" build "$here/build-asan" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZD_SANITIZE=ON -DZD_FUZZ=ON -DZD_BITS32_FROM="$here/build/bits32"
  stage "sanitizer tests" bash -c 'cd "$1" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest -j "$2" --output-on-failure' - "$here/build-asan" "$jobs"
  stage "fuzz runs" run_fuzzers "$here/build-asan/fuzz"
  stage "no process outlives its machine" check_machine_processes
}

# The processes of this run started into a machine folder (ZD_MACHINE in
# their environment, under qemu-i386 as well) whose folder is gone: one
# line each, with its process id and command line.
machine_orphans() {
  local environ pid machine
  for environ in $(grep -lzx "ZD_TEST_RUN=$ZD_TEST_RUN" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    machine=$( (tr '\0' '\n' <"$environ" | sed -n 's/^ZD_MACHINE=//p' | head -n 1) 2>/dev/null)
    [ -n "$machine" ] && [ ! -e "$machine" ] || continue
    echo "  process $pid ($( (tr '\0' ' ' <"/proc/$pid/cmdline") 2>/dev/null)) of the gone machine $machine"
  done
}

# No test, fuzz run or tool leaves a process running after its machine
# folder is gone. A service program ends within a moment of its folder
# going: a process still there after 30 s outlived its machine.
check_machine_processes() {
  local left waited=0
  left=$(machine_orphans)
  while [ -n "$left" ] && [ "$waited" -lt 30 ]; do
    sleep 1
    waited=$((waited + 1))
    left=$(machine_orphans)
  done
  [ -z "$left" ] && return 0
  echo "processes outlived their machine folders:" >&2
  echo "$left" >&2
  return 1
}

run_fuzzers() {  # folder of the fuzz targets
  # The fuzz budget: each target runs this many inputs (its seed corpus
  # first), and stops after runs/200 seconds at the latest, so that a slow
  # target (a page printed through the rendering plug-in per input) cannot
  # hold the stage. The default costs about a minute of wall time on 8
  # cores and about 3 minutes on 2.
  local runs=${ZD_FUZZ_RUNS:-4000}
  case "$runs" in '' | *[!0-9]*) echo "ZD_FUZZ_RUNS must be a number of inputs" >&2; return 1 ;; esac
  local seconds=$(( runs / 200 > 5 ? runs / 200 : 5 ))
  # The targets are single-threaded: run as many at once as there are cores,
  # each with its own copy of its seed corpus and its own log.
  local logs
  logs=$(mktemp -d)
  shopt -s nullglob
  local fuzzers=("$1"/fuzz_*)
  local failed=0 running=0
  for fuzzer in "${fuzzers[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    fuzz_one "$fuzzer" "$runs" "$seconds" "$logs" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  for fuzzer in "${fuzzers[@]}"; do
    local name
    name=$(basename "$fuzzer")
    if [ -e "$logs/$name.failed" ]; then
      echo "$name found a fault:"
      tail -n 60 "$logs/$name.log"
    else
      echo "$name: $(grep -E '^Done [0-9]+ runs' "$logs/$name.log" | tail -n 1)"
    fi
  done
  rm -rf "$logs"
  [ "$failed" -eq 0 ] || { echo "a fuzz target found a fault (its log is above)" >&2; return 1; }
}

fuzz_one() {  # fuzzer, runs, seconds at most, log folder
  local fuzzer=$1 runs=$2 seconds=$3 logs=$4 name corpus status=0
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  cp -r "$here/tests/fuzz/corpus/${name#fuzz_}/." "$corpus/" 2>/dev/null || true
  LSAN_OPTIONS=suppressions=$here/tests/lsan.supp \
    "$fuzzer" -runs="$runs" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" >"$logs/$name.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || touch "$logs/$name.failed"
  rm -rf "$corpus"
  return "$status"
}

# The benchmark's peer: Ghostscript and jbigkit's pbmtojbg; GNU time for the
# peak memory. Only the benchmark needs them.
bench_packages=(ghostscript jbigkit-bin time)

run_bench() {
  packages=("${bench_packages[@]}")
  install_packages
  build "$here/build"
  bash "$here/tests/bench/peer_bench.sh" "$here/build"
}

started=$(date +%s)
case "${1:-}" in
  main) install_packages; run_main ;;
  test) install_packages; run_tests; cpu_seconds
        echo "the test command: $(( $(date +%s) - started )) s wall, $cpu s CPU (user + system)" ;;
  bench) install_packages; run_bench ;;
  *) echo "usage: bash project.sh main|test|bench" >&2; exit 2 ;;
esac
