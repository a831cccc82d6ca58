# The parts of a test run and their one tally, for scripts/test and scripts/test-hardening
# (sourced). A part is one result, or, when it writes a junit file, one result per test case in
# it. Every part runs even when an earlier one failed; parts_summary prints the closing line,
#   tests: N passed, M failed
# and returns 0 only when nothing failed.

passed=0
failed=0
failed_parts=()
results=build/test-results
mkdir -p "$results"

part_ended() {
  local name=$1 began=$2 ok=$3 bad=$4 detail=$5
  passed=$((passed + ok))
  failed=$((failed + bad))
  if [ "$bad" -eq 0 ]; then
    echo "==> $name: passed$detail ($((SECONDS - began)) s)"
  else
    failed_parts+=("$name")
    echo "==> $name: FAILED$detail ($((SECONDS - began)) s)"
  fi
}

# run_part NAME command [arguments...]: one result, the command's exit status.
run_part() {
  local name=$1 began=$SECONDS
  shift
  echo "==> $name"
  if "$@"; then
    part_ended "$name" "$began" 1 0 ""
  else
    part_ended "$name" "$began" 0 1 ""
  fi
}

# run_junit_part NAME JUNIT-FILE command [arguments...]: one result per test case of the junit
# file the command writes. A command that fails without a failed case (a crash, a missing
# build) or runs no case at all (pytest's exit 5) counts one failure more.
run_junit_part() {
  local name=$1 junit=$2 began=$SECONDS status=0 ok bad skipped
  shift 2
  rm -f "$junit"
  echo "==> $name"
  "$@" || status=$?
  read -r ok bad skipped < <(scripts/junit-count "$junit")
  local detail=": $ok passed, $bad failed"
  [ "$skipped" -eq 0 ] || detail+=", $skipped skipped"
  if [ "$status" -eq 5 ] || [ $((ok + bad)) -eq 0 ]; then
    detail+="; no test case ran"
    bad=$((bad + 1))
  elif [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
    detail+="; ended with status $status"
    bad=1
  fi
  part_ended "$name" "$began" "$ok" "$bad" "$detail"
}

part_failed() {
  [[ " ${failed_parts[*]} " == *" $1 "* ]]
}

parts_summary() {
  [ ${#failed_parts[@]} -eq 0 ] || printf "failed: %s\n" "${failed_parts[@]}"
  echo "tests: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
