#!/usr/bin/env bash
# Sourced by the test scripts: the checks they count, waiting for something to hold, and the
# window's title, which carries the project's version.

passed=0
failures=0

# Ends the caller with skip (the exit status that means "skipped") where a tool is missing.
need_tools() {  # need_tools TOOL...
  local tool
  for tool; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed"
      exit "$skip"
    fi
  done
}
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

# True when the points of a GPI have the names of the waypoints of a GPX, as GPSBabel reads
# both.
gpx_names_in_gpi() {  # gpx_names_in_gpi GPI GPX
  [[ -s $1 ]] || return 1
  names() { gpsbabel -i "$1" -f "$2" -o gpx -F - 2>/dev/null | sed -n 's:.*<name>\(.*\)</name>.*:\1:p' | sort; }
  local wanted
  wanted=$(names gpx "$2")
  [[ -n $wanted && $(names garmin_gpi "$1") == "$wanted" ]]
}

# A GPX of two waypoints whose names fit the Nuevi's display, so that the GPI keeps them whole.
write_names_gpx() {  # write_names_gpx PATH
  printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">' \
    '<wpt lat="47.42330" lon="9.37510"><name>9000 ST. GALLEN</name><desc>Parkplatz [WC]</desc></wpt>' \
    $'<wpt lat="48.13710" lon="11.57550"><name>80331 M\xc3\x9cNCHEN</name><desc>CP</desc></wpt>' \
    '</gpx>' >"$1"
}

# True when two GPI files hold the same points, names and comments, as GPSBabel reads them.
same_points() {  # same_points GPI EXPECTED_GPI
  [[ -s $1 ]] || return 1
  cmp -s <(gpsbabel -i garmin_gpi -f "$1" -o unicsv -F - 2>&1) \
    <(gpsbabel -i garmin_gpi -f "$2" -o unicsv -F - 2>&1)
}
