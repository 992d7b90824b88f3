#!/usr/bin/env bash
# Sourced by the test scripts: the checks they count, waiting for something to hold, and the
# window's title, which carries the project's version.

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

# The main window's title, with the version the project is built with.
kalvora_title() {
  local version
  version=$(sed -n 's/^project(Kalvora VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
  echo "Kalvora    Version $version"
}

# True when two GPI files hold the same points, names and comments, as GPSBabel reads them.
same_points() {  # same_points GPI EXPECTED_GPI
  [[ -s $1 ]] || return 1
  cmp -s <(gpsbabel -i garmin_gpi -f "$1" -o unicsv -F - 2>&1) \
    <(gpsbabel -i garmin_gpi -f "$2" -o unicsv -F - 2>&1)
}
