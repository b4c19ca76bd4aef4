#!/usr/bin/env bash
# Measures pulmek-cli against the I/O floor on a tree of 100,000 shortcut files.
#   bench/run.sh [REPETITIONS]      (default 7)
# Builds a release pulmek-cli in build-bench/, the tree in bench/out/tree (once, seed 1).
set -euo pipefail
cd "$(dirname "$0")/.."
reps="${1:-7}"
out=bench/out
mkdir -p "$out"

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPULMEK_BUILD_TESTS=OFF > /dev/null
cmake --build build-bench --target pulmek-cli > /dev/null
cc -O2 -o "$out/floor" bench/floor.c
if [ ! -d "$out/tree" ]; then
    echo "making the tree..."
    python3 bench/make_tree.py "$out/tree" --seed 1
fi
printf '<dt><a href="$url">$title1</a>\n<dd>$path1 ($path2)\n<dd>$day.$month.$year\n' > "$out/url.tpl"
printf '<h2>$title1</h2><dl>\n' > "$out/fheader.tpl"
printf '</dl>\n' > "$out/ffooter.tpl"

cli=(build-bench/pulmek-cli --base "$out/tree" --encode --url-data "$out/url.tpl"
     --folder-header "$out/fheader.tpl" --folder-footer "$out/ffooter.tpl" -o "$out/page.htm")
floor=("$out/floor" "$out/tree")
findcat() { find "$out/tree" -type f -print0 | xargs -0 cat > /dev/null; }

seconds() { local s e; s=$(date +%s.%N); "$@" 2> /dev/null; e=$(date +%s.%N); echo "$e - $s" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# Warm the file cache.
"${floor[@]}" 2> /dev/null; findcat

: > "$out/t.cli"; : > "$out/t.floor"; : > "$out/t.find"
for ((i = 0; i < reps; i++)); do
    seconds "${cli[@]}" >> "$out/t.cli"
    seconds "${floor[@]}" >> "$out/t.floor"
    seconds findcat >> "$out/t.find"
done
c=$(median < "$out/t.cli"); f=$(median < "$out/t.floor"); x=$(median < "$out/t.find")
rss=$( { /usr/bin/time -v "${cli[@]}"; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
echo "repetitions:           $reps"
echo "pulmek-cli (median):   $c s"
echo "I/O floor (median):    $f s"
echo "find | xargs cat:      $x s"
echo "ratio cli / floor:     $(echo "scale=2; $c / $f" | bc)"
echo "pulmek-cli peak RSS:   $((rss / 1024)) MB"
echo "page:                  $(wc -l < "$out/page.htm") lines, $(($(stat -c %s "$out/page.htm") / 1024 / 1024)) MB"
