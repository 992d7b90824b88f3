#!/usr/bin/env bash
# ./run.sh started while another program holds the package lock, as the system's updates often
# do on a fresh desktop: it waits, says so, and once the lock is free installs, builds and
# starts the window. Runs a copy of the tree, so that this one's build stays as it is. The lock
# is taken as apt-get and dpkg take it; a package is made to look missing, so that run.sh calls
# apt-get, and apt-get is told to upgrade nothing, so that the machine's packages stay as they
# are. Exit 77 (skipped) where it cannot run: not as root, without python3 to hold the lock, or
# outside a Git work tree.
# Usage: lock_wait_test.sh
set -uo pipefail
skip=77
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: taking the machine's package lock needs root"
  exit $skip
fi
if ! command -v python3 >/dev/null; then
  echo "SKIP: python3 is not installed"
  exit $skip
fi
source "$(dirname "$0")/checks.sh"
tree=$(cd "$(dirname "$0")/.." && pwd)
if ! git -C "$tree" rev-parse --git-dir >/dev/null 2>&1; then
  echo "SKIP: the tree to copy is no Git work tree"
  exit $skip
fi
work=$(mktemp -d -t kalvora-lock-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/tree" "$work/shim"
(cd "$tree" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 cp --parents -t "$work/tree")
# cmake, which the machine has, reads as missing.
cat >"$work/shim/dpkg-query" <<'EOF'
#!/bin/sh
for word in "$@"; do [ "$word" = cmake ] && exit 1; done
exec /usr/bin/dpkg-query "$@"
EOF
chmod +x "$work/shim/dpkg-query"
{
  # The file APT_CONFIG names stands in for the machine's own apt.conf, which may name a proxy.
  [[ -f /etc/apt/apt.conf ]] && printf '#include "/etc/apt/apt.conf";\n'
  printf 'APT::Get::Upgrade "false";\n'
} >"$work/apt.conf"

# Holds the locks of the package lists and of dpkg for HOLD seconds, as apt-get does.
hold=20
python3 - "$hold" "$work/held" <<'EOF' &
import fcntl, sys, time
files = [open(path, "a") for path in
         ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock", "/var/lib/apt/lists/lock")]
for f in files:
    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
open(sys.argv[2], "w").close()
time.sleep(float(sys.argv[1]))
EOF
holder=$!
pids+=($holder)
if ! eventually test -e "$work/held"; then
  echo "FAIL the package lock could not be taken: is another install running?"
  exit 1
fi

(cd "$work/tree" && PATH=$work/shim:$PATH APT_CONFIG=$work/apt.conf QT_QPA_PLATFORM=offscreen \
  exec ./run.sh) >"$work/run.log" 2>&1 &
run=$!
pids+=($run)
# The window is up when its program runs from the copy's build folder.
window_up() { [[ $(readlink "/proc/$run/exe") == "$work/tree/build/bin/kalvora" ]]; }
for ((i = 0; i < 600; i++)); do
  window_up && break
  kill -0 "$run" 2>/dev/null || break
  sleep 1
done

check "./run.sh said that another program holds the lock and waited" \
  grep -q -e 'Waiting for cache lock' -e 'waiting for it' "$work/run.log"
check "./run.sh went on and started the window once the lock was free" window_up
if ((failures > 0)); then
  echo "$failures check(s) failed; run.sh said:"
  tail -20 "$work/run.log"
  exit 1
fi
echo "all lock checks passed"
