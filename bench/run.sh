#!/usr/bin/env bash
# Prints the benchmark table: every run of kalvora-convert against a durable copy of the same
# list (cat LIST > COPY; sync COPY), alternating A B A B, median of the runs, the ratio, and the
# run's peak resident memory.
# Usage: bench/run.sh [SIZE...]   sizes in bytes with an optional k, M or G; default 1M 3.5M 35M 350M
# Each size is timed as a list in Windows-1252 and as the same list in UTF-8 (rows "SIZE utf8").
# Environment: BENCH_RUNS (default 7), BENCH_DIR (a folder on the disk to measure; default
# build/bench, which must not be a tmpfs for the durable copy to mean anything).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${BENCH_RUNS:-7}
dir=${BENCH_DIR:-$root/build/bench}
sizes=("$@")
((${#sizes[@]} > 0)) || sizes=(1M 3.5M 35M 350M)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target kalvora-convert kalvora-make-list kalvora-xml-floor >/dev/null
convert=$root/build/bin/kalvora-convert
mkdir -p "$dir"

bytes() {
  awk -v s="$1" 'BEGIN { n = s + 0; u = substr(s, length(s));
    if (u == "k") n *= 1e3; else if (u == "M") n *= 1e6; else if (u == "G") n *= 1e9;
    printf "%d", n }'
}

# Runs a command once; prints its wall time in seconds and its peak resident memory in kB, or
# FAIL when it failed, which fails the benchmark: a crash is no time.
measure() {
  local start end
  start=$(date +%s.%N)
  if ! /usr/bin/time -o "$dir/rss" -f '%M' "$@" >/dev/null 2>&1; then
    echo FAIL
    return
  fi
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $(tail -n 1 "$dir/rss")"
}
# Ends the benchmark where a timed command failed.
fail_on() {  # fail_on TIME WHAT
  if [[ $1 == FAIL ]]; then
    echo "FAIL: $2 failed" >&2
    exit 1
  fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Prints the table's row of the run kind on input, labelled label and shown as shown, timed in
# turns with the floor command after "--", whose time the row marks with mark.
paired() {  # paired LABEL SHOWN KIND INPUT MARK -- FLOOR...
  local label=$1 shown=$2 kind=$3 input=$4 mark=$5 a=() b=() peak=0 t rss ta tb
  shift 6
  for ((i = 0; i < runs; i++)); do
    read -r t _ < <(measure "$@")
    fail_on "$t" "the floor of $input"
    a+=("$t")
    read -r t rss < <(measure "$convert" "$kind" --yes "$input")
    fail_on "$t" "kalvora-convert $kind on $input"
    b+=("$t")
    ((rss > peak)) && peak=$rss
  done
  ta=$(printf '%s\n' "${a[@]}" | median)
  tb=$(printf '%s\n' "${b[@]}" | median)
  printf '| %s | %s | %.3f s | %.3f s%s | %.2f | %.1f MB |\n' "$label" "$shown" "$tb" "$ta" \
    "$mark" "$(echo "$tb / $ta" | bc -l)" "$(echo "$peak / 1024" | bc -l)"
}

# Prints the row of the run kind on input against the durable copy of copied: the input where
# none is given, else the run's output, which the row says.
row() {  # row LABEL KIND INPUT [COPIED]
  local shown=$2
  [[ -n ${4:-} ]] && shown="$2 (copy of its output)"
  paired "$1" "$shown" "$2" "$3" "" -- sh -c 'cat "$1" > "$2"; sync "$2"' sh "${4:-$3}" "$dir/copy"
}

# Prints the row of the Original run of the XML list input against its floor: expat alone
# reading it (kalvora-xml-floor: namespaces on, 64 KiB reads, handlers that do nothing), then a
# durable copy of a file of the Original list's size.
floor_row() {  # floor_row LABEL INPUT
  "$convert" original "$2" >/dev/null 2>&1
  cp "${2%.*}_Original.txt" "$dir/floor-original"
  paired "$1" original original "$2" " (floor)" -- sh -c '"$1" "$2" && cat "$3" > "$4" && sync "$4"' \
    sh "$root/build/bin/kalvora-xml-floor" "$2" "$dir/floor-original" "$dir/copy"
  rm -f "$dir/floor-original"
}

echo "| list | run | median | durable copy | ratio | peak memory |"
echo "|---|---|---|---|---|---|"
for size in "${sizes[@]}"; do
  for encoding in cp1252 utf8; do
    label=$size
    flag=()
    if [[ $encoding == utf8 ]]; then
      label="$size utf8"
      flag=(--utf8)
    fi
    list=$dir/list-$size.asc
    original=$dir/list-${size}_Original.txt
    "$root/build/bin/kalvora-make-list" "${flag[@]}" "$(bytes "$size")" "$list"
    # The UTF-8 list's Original list is in Windows-1252, as the device reads it; the target
    # runs read the UTF-8 list's bytes made into an Original list by --bytes instead.
    "$convert" original "${flag[@]/--utf8/--bytes}" "$list" >/dev/null 2>&1
    # What making the lists left to write back would otherwise slow down the first runs timed.
    sync
    for kind in original nuvi csv asc gpi gpx check; do
      input=$original
      [[ $kind == original ]] && input=$list
      row "$label" "$kind" "$input"
    done
    # The GPI is larger than its list: its own durable copy is the floor of writing it.
    cp "${original%_Original.txt}.gpi" "$dir/its.gpi"
    sync
    row "$label" gpi "$original" "$dir/its.gpi"
    rm -f "$dir/its.gpi"
    # The GPX just written, read back as a list from elsewhere: about 2.3 times the list's size.
    if [[ $encoding == cp1252 ]]; then
      row "$size as GPX" original "$dir/list-$size.gpx"
      floor_row "$size as GPX" "$dir/list-$size.gpx"
    fi
    rm -f "$dir"/list-"$size"* "$dir/copy" "$dir/rss"
  done
done

# GPSBabel makes a GPI of the Nuevi CSV as Garmin's loader would; the same 15,000 points, both
# writing to the same disk.
if command -v gpsbabel >/dev/null; then
  list=$dir/points-15000.asc
  "$root/build/bin/kalvora-make-list" 1025000 "$list"
  "$convert" original "$list" >/dev/null 2>&1
  "$convert" nuvi "${list%.asc}_Original.txt" >/dev/null 2>&1
  points=$(grep -vc '^;' "$list")
  a=()
  b=()
  for ((i = 0; i < runs; i++)); do
    read -r t _ < <(measure gpsbabel -i garmin_poi -f "${list%.asc}.csv" -o garmin_gpi,category=points \
      -F "$dir/babel.gpi")
    fail_on "$t" "gpsbabel"
    a+=("$t")
    # Ten runs timed as one: the clock's own start-up would otherwise weigh on a run this short.
    read -r t _ < <(measure sh -c 'for i in 1 2 3 4 5 6 7 8 9 10; do "$1" gpi "$2" || exit 1; done' \
      sh "$convert" "${list%.asc}_Original.txt")
    fail_on "$t" "kalvora-convert gpi"
    b+=("$(echo "$t / 10" | bc -l)")
  done
  ta=$(printf '%s\n' "${a[@]}" | median)
  tb=$(printf '%s\n' "${b[@]}" | median)
  echo
  echo "| $points points | kalvora-convert gpi | gpsbabel garmin_poi to garmin_gpi | gpsbabel / kalvora |"
  echo "|---|---|---|---|"
  printf '| | %.3f s | %.3f s | %.0f |\n' "$tb" "$ta" "$(echo "$ta / $tb" | bc -l)"
  rm -f "$dir"/points-15000* "$dir/babel.gpi" "$dir/rss"

  # Both read the same GPX of a 10 MB list, which Kalvora wrote, and write what they make of it.
  list=$dir/read-10M.asc
  "$root/build/bin/kalvora-make-list" 10000000 "$list"
  "$convert" original "$list" >/dev/null 2>&1
  "$convert" gpx "${list%.asc}_Original.txt" >/dev/null 2>&1
  mkdir -p "$dir/read"
  mv "${list%.asc}.gpx" "$dir/read/list.gpx"
  a=()
  b=()
  for ((i = 0; i < runs; i++)); do
    read -r t _ < <(measure gpsbabel -i gpx -f "$dir/read/list.gpx" -o unicsv -F "$dir/babel.csv")
    fail_on "$t" "gpsbabel"
    a+=("$t")
    read -r t _ < <(measure "$convert" original "$dir/read/list.gpx")
    fail_on "$t" "kalvora-convert original"
    b+=("$t")
  done
  ta=$(printf '%s\n' "${a[@]}" | median)
  tb=$(printf '%s\n' "${b[@]}" | median)
  echo
  echo "| GPX of $(du -m "$dir/read/list.gpx" | cut -f1) MB | kalvora-convert original | gpsbabel gpx to unicsv | gpsbabel / kalvora |"
  echo "|---|---|---|---|"
  printf '| | %.3f s | %.3f s | %.1f |\n' "$tb" "$ta" "$(echo "$ta / $tb" | bc -l)"
  rm -rf "$dir"/read-10M* "$dir/read" "$dir/babel.csv" "$dir/rss"
fi
echo
echo "$(nproc) cores, $(date -u +%Y-%m-%d), $runs runs each"
