#!/usr/bin/env bash
# Lists every test that passed only on a retry, with the output of its first
# failure, from a ctest log that holds every attempt (Testing/Temporary/LastTest.log
# after a run with --repeat until-pass:N). Prints nothing when no test needed a retry.
#   scripts/retried-tests.sh <build folder>
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[[ -f "$log" ]] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
  /^Output:$/ { getline; inOutput = 1; text = ""; next }
  inOutput && /^<end of output>$/ { inOutput = 0; next }
  inOutput { text = text $0 "\n"; next }
  /^Test (Passed|Failed)\.$/ || /^Test [A-Za-z ]+\.$/ {
    if (name == "") next
    if (!(name in seen)) { seen[name] = 1; order[++count] = name }
    if ($0 == "Test Passed.") last[name] = "passed"
    else {
      last[name] = "failed"
      if (!(name in firstFailure)) firstFailure[name] = text
    }
    name = ""
  }
  END {
    for (i = 1; i <= count; i++) {
      n = order[i]
      if (last[n] == "passed" && (n in firstFailure)) retried[++r] = n
    }
    if (r == 0) exit 0
    printf "\n%d test(s) passed only on a retry:\n", r
    for (i = 1; i <= r; i++) printf "  %s\n", retried[i]
    for (i = 1; i <= r; i++) {
      printf "\n==== first failure of %s ====\n%s", retried[i], firstFailure[retried[i]]
    }
  }
' "$log"
