#!/usr/bin/env bash
# Sourced by the test scripts: the checks they count, and waiting for something to hold.

passed=0
failures=0
check() {  # check DESCRIPTION COMMAND...
  local description=$1
  shift
  if "$@"; then
    echo "ok   $description"
    passed=$((passed + 1))
  else
    echo "FAIL $description"
    failures=$((failures + 1))
  fi
}

# Waits up to fifteen seconds for a command to succeed.
eventually() {
  local i
  for ((i = 0; i < 150; i++)); do
    if "$@" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}
