#!/usr/bin/env bash
# Sourced by every script that installs or removes packages: apt_get ARGS... runs apt-get
# (through sudo when not run as root), and where another install holds the package lock, as the
# system's own updates often do just after a desktop starts, waits for it, up to ten minutes and
# saying so, instead of stopping.
apt_get() {
  local deadline=$((SECONDS + 600)) log status
  local -a as_root=()
  if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
  log=$(mktemp)
  while :; do
    status=0
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@" \
      2>"$log" || status=$?
    cat "$log" >&2
    if ((status == 0)) || ! grep -q 'Could not get lock' "$log" || ((SECONDS >= deadline)); then
      rm -f "$log"
      return "$status"
    fi
    echo "Another program is installing packages; waiting for it (up to ten minutes)..."
    sleep 5
  done
}
