#!/usr/bin/env bash
# Checks the program's functions (the tests' and the benchmark's aside) with clang-tidy: none may be
# longer than 120 lines, and none may have a cognitive complexity above 25 unless it is one of those
# listed in .ci/complexity-baseline.txt, which were so before the check came; a listed one that
# is simple enough now is to be taken off the list. Needs a build folder with compile_commands.json
# (the first argument; default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
baseline=.ci/complexity-baseline.txt

files=$(git ls-files '*.cpp' | grep -v -e '^tests/' -e '^bench/')
config='{Checks: "-*,readability-function-cognitive-complexity,readability-function-size",
  CheckOptions: [{key: readability-function-cognitive-complexity.Threshold, value: 25},
                 {key: readability-function-cognitive-complexity.DescribeBasicIncrements, value: false},
                 {key: readability-function-size.LineThreshold, value: 120}]}'
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
report="$work/report"
# One file a clang-tidy, as many at once as there are processors, each into a file of its own.
export build config work
echo "$files" | xargs -P "$(nproc)" -I{} sh -c \
    'clang-tidy -p "$build" --quiet --config="$config" --extra-arg=-Wno-unknown-warning-option "{}" \
        > "$work/$(echo "{}" | tr / _).out" 2> /dev/null || true'
cat "$work"/*.out | grep -E '^/.*: warning: ' | sed "s|^$PWD/||" | sort -u > "$report" || true

status=0
# "file function" for each function too complex.
found=$(sed -nE "s/^([^:]+):[0-9]+:[0-9]+: warning: function '([^']+)' has cognitive complexity.*/\1 \2/p" "$report" |
    sort -u)
long=$(grep 'readability-function-size' "$report" || true)
if [ -n "$long" ]; then
    echo "Functions longer than 120 lines:"
    echo "$long"
    status=1
fi
new=$(comm -23 <(echo "$found" | sed '/^$/d') <(grep -v '^#' "$baseline" | sed '/^$/d' | sort -u))
if [ -n "$new" ]; then
    echo "Functions with a cognitive complexity above 25 (split them into named steps):"
    grep -F -f <(echo "$new" | awk '{print "'"'"'" $2 "'"'"'"}') "$report" || echo "$new"
    status=1
fi
gone=$(comm -13 <(echo "$found" | sed '/^$/d') <(grep -v '^#' "$baseline" | sed '/^$/d' | sort -u))
if [ -n "$gone" ]; then
    echo "Simple enough now, to be taken off $baseline:"
    echo "$gone"
    status=1
fi
exit "$status"
