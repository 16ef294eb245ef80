#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh         ASan+UBSan debug build, style check, all tests
#   ./test.sh tsan    ThreadSanitizer build, all tests (under 4 jobs, the
#                     tests that run threads only)
#   ./test.sh bench   optimised build, runs the benchmarks
#   ./test.sh tidy    runs the project's .clang-tidy over every source (long)
#   ./test.sh fuzz [seconds]  clang libFuzzer build (ASan+UBSan), runs each fuzz
#                     entry point for the given time (default 60) from its seeds
# VEXIL_JOBS sets how many compilers run at once (default: every core), for
# a machine that others share; the test step runs half as many tests again
# (below).
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-asan}
jobs=${VEXIL_JOBS:-$(nproc)}
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "$0: VEXIL_JOBS must be a positive count" >&2; exit 2; }

scripts/deps.sh "$mode"

case "$mode" in
  asan)  build=build;       cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DVEXIL_SANITIZE=address -DVEXIL_WERROR=ON) ;;
  tsan)  build=build-tsan;  cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DVEXIL_SANITIZE=thread -DVEXIL_WERROR=ON) ;;
  bench) build=build-bench; cmake_args=(-DCMAKE_BUILD_TYPE=Release -DVEXIL_SANITIZE=none) ;;
  # The checks read each source as it stands, without the precompiled headers
  # and unity batches.
  tidy)  build=build-tidy;  cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DVEXIL_SANITIZE=none
                                        -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DVEXIL_UNITY=OFF) ;;
  fuzz)  build=build-fuzz;  cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DVEXIL_SANITIZE=address -DVEXIL_FUZZ=ON
                                        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 [asan|tsan|bench|tidy|fuzz [seconds]]" >&2; exit 2 ;;
esac

if [[ "$mode" == asan ]]; then
  scripts/format.sh --check
fi

# Under 4 jobs the whole checked run takes longer than CI may: the thread
# checker then builds and runs only the tests that run threads
# (cmake/ThreadTests.cmake): those the address-sanitizer run before it saw
# running threads (label "threads-seen", from the list that run leaves in
# build/), or without that list those of the programs whose code starts
# threads (label "threads"). A larger machine runs them all.
seen=$PWD/build/threads-seen.txt
targets=()
selection=()
if [[ "$mode" == tsan && "$jobs" -lt 4 ]]; then
  if [[ -s "$seen" ]]; then
    echo "== $jobs jobs: the thread checker runs the tests that ran threads in build/ only"
    cmake_args+=(-DVEXIL_THREADS_SEEN="$seen")
    targets=(--target threads_seen_tests)
    selection=(-L '^threads-seen$')
  else
    echo "== $jobs jobs: the thread checker runs the tests labelled threads only"
    cmake_args+=(-DVEXIL_THREADS_SEEN=)
    targets=(--target threads_tests)
    selection=(-L '^threads$')
  fi
fi
if [[ "$mode" == asan ]]; then
  # Every test that runs threads writes itself down here (tests/support/threadsseen).
  rm -f "$seen" "$seen".mark.*
  export VEXIL_THREADS_SEEN="$seen"
fi
cmake -S . -B "$build" -G Ninja "${cmake_args[@]}" >/dev/null
if [[ "$mode" == tidy ]]; then
  # Every source of the compile database; its generated headers come from the
  # configuration, so nothing needs building first.
  exec run-clang-tidy -p "$build" -quiet -j "$jobs" "^$PWD/"
fi

if [[ "$mode" == fuzz ]]; then
  seconds=${2:-60}
  cmake --build "$build" --parallel "$jobs" --target fuzz_all
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  mkdir -p "$build/crashes"
  for seeds in fuzz/corpus/*/; do
    name=$(basename "$seeds")
    # New inputs go to a corpus of the build; the committed seeds stay as they are.
    mkdir -p "$build/corpus/$name"
    echo "== fuzz $name for ${seconds}s"
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$name-" "$build/corpus/$name" "$seeds"
  done
  exit 0
fi

cmake --build "$build" --parallel "$jobs" "${targets[@]}"

if [[ "$mode" == bench ]]; then
  for b in "$build"/bench/*_bench; do
    [[ -x "$b" ]] && "$b"
  done
  exit 0
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
# A test that fails is run once more before the run counts as failed: a few
# tests that wait on other threads still depend on timing on a loaded
# machine. The summary at the end lists every test that passed only on its
# retry, with its first failure's output, so a flaky test shows and gets mended.
#
# Many tests mostly wait (the program scenarios on their two programs and the
# service, speed limits, bounded waits): with one test per core, a 4-core run
# kept some 2.5 (ASan) and 2.9 (TSan) of its cores busy, with half as many
# again 3.2 in both. Half as many tests again as VEXIL_JOBS fill that room,
# while a test whose work is all processor time shares a core with at most
# half a test more than before. CTest's
# --test-load is no help here: it reads the whole machine's load average,
# so on a machine that others share (or whose run is held to a few of its
# cores) it holds the tests back for the others' work.
test_jobs=$(( (jobs * 3 + 1) / 2 ))
status=0
ctest --test-dir "$build" --output-on-failure -j "$test_jobs" --timeout 300 --repeat until-pass:2 \
  "${selection[@]}" || status=$?
scripts/retried-tests.sh "$build"
# A started process that outlived its test leaves its mark.
rm -f "$seen".mark.*
exit "$status"
