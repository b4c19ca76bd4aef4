#!/usr/bin/env bash
# Measures pulmek-cli against the I/O floor on trees of 100,000 and 1,000,000 shortcut files.
#   bench/run.sh [--window] [--small] [--sources] [--hostile] [--watch] [--fields] [--slow] [--shape] [--links] [REPETITIONS]  (default 7)
# --window also times the window's opening from the program's start to its first paint, beside a
# bare Qt window's of the same size (an empty home: the example schemes), and a run in the window
# (under xvfb-run when no display is set); --small
# measures the 100,000 tree only; --sources also a bookmarks file of each kind with 100,000
# bookmarks against the walk of the 100,000 tree, with each one's peak memory, the browsers' files
# again with each bookmark's icon on the page, and a Chromium Bookmarks file of 100 MB. --hostile
# measures files made to cost memory (folders nested 10,000 deep, 100 MB of empty objects, of
# nested elements, of a flat export, one large icon shown by 2,000 bookmarks): each one's peak
# memory against its size and 64 MB. --watch keeps the page of the 100,000 tree current with
# pulmek-cli --watch: the processor time it takes to begin watching (beyond a run's), how long a
# change takes to reach the page, and how long SIGTERM takes to end it in the middle of a run.
# --fields times the 100,000 tree and a bookmarks file of each kind with 100,000 bookmarks with a
# block that uses $title2 and $url1, the same with ${title|html} and ${url|html}, and with the
# details (times, tags, keyword, note) as well. --slow walks a tree of 10,000 shortcuts in 500
# folders as on a network share: pulmek-cli and the floor under strace, each open and listing
# held up 1 ms (each thread waiting its own), and checks that the page is the one read at full speed.
# --shape times the merge of the four bookmarks files of --sources (each holds the others' 100,000
# URLs: 300,000 twins), the same run without the merge, and the files of 1,000,000 bookmarks made
# the same way ordered by name and merged (Netscape and XBEL), each with its peak memory against
# 64 MB and 100 bytes for each bookmark read.
# --links checks the links of 10,000 bookmarks on 200 hosts (ports of 127.0.0.1, served by
# bench/link_server.py, each answer after 50 ms): the whole check against the 15.6 s that 32
# requests at once need at the least, then runs from the cache against runs that check nothing, and
# the peak memory of a check of 100,000 links (answered at once) against 64 MB + 200 bytes each.
# Builds a release pulmek-cli in build-bench/, the trees in
# bench/out/ (once, seed 1; the large one is ten copies of the small one).
set -euo pipefail
cd "$(dirname "$0")/.."
window=0 small=0 sources=0 hostile=0 watch=0 fields=0 slow=0 shape=0 links=0 reps=7
for arg in "$@"; do
    case "$arg" in
    --window) window=1 ;;
    --small) small=1 ;;
    --sources) sources=1 ;;
    --hostile) hostile=1 ;;
    --watch) watch=1 ;;
    --fields) fields=1 ;;
    --slow) slow=1 ;;
    --shape) shape=1 ;;
    --links) links=1 ;;
    *) reps="$arg" ;;
    esac
done
out=bench/out
mkdir -p "$out"
# A user's locale, for every program run here: the order of names is the locale's, as in real use.
# It is set once for all, not by env(1) for each run, whose start would count in every time.
{ export LC_ALL=en_US.UTF-8; } 2> /dev/null

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPULMEK_BUILD_TESTS=OFF > /dev/null
targets=(pulmek-cli)
[ "$window" = 1 ] && targets+=(pulmek-bench-window pulmek-bench-open pulmek-bench-bare pulmek-webpart)
cmake --build build-bench --target "${targets[@]}" > /dev/null
cc -O2 -o "$out/floor" bench/floor.c
if [ ! -d "$out/tree" ]; then
    echo "making the tree of 100,000..."
    python3 bench/make_tree.py "$out/tree" --seed 1
fi
if [ "$small" = 0 ] && [ ! -d "$out/tree1m" ]; then
    echo "making the tree of 1,000,000..."
    mkdir -p "$out/tree1m.part"
    for i in 0 1 2 3 4 5 6 7 8 9; do cp -a "$out/tree" "$out/tree1m.part/copy $i"; done
    mv "$out/tree1m.part" "$out/tree1m"
fi
printf '<dt><a href="$url">$title1</a>\n<dd>$path1 ($path2)\n<dd>$day.$month.$year\n' > "$out/url.tpl"
printf '<h2>$title1</h2><dl>\n' > "$out/fheader.tpl"
printf '</dl>\n' > "$out/ffooter.tpl"

# The wall time of a command, read from the shell's own clock: a clock read by date(1) would add
# the start of a process of its own to every time (8 ms where the measured runs take 70). seconds()
# reads it in place rather than through now(), whose subshell would count in the time as well.
now() { local t=$EPOCHREALTIME; echo "${t/,/.}"; }
seconds() {
    local s e
    s=$EPOCHREALTIME
    "$@" > /dev/null 2>&1
    e=$EPOCHREALTIME
    echo "${e/,/.} - ${s/,/.}" | bc
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

measure() {
    local tree="$1" name="$2"
    local cli=(build-bench/pulmek-cli --no-settings --base "$tree" --encode --url-data "$out/url.tpl"
               --folder-header "$out/fheader.tpl" --folder-footer "$out/ffooter.tpl" -o "$out/page-$name.htm")
    local floor=("$out/floor" "$tree")
    # Warm the file cache.
    "${floor[@]}" 2> /dev/null; "${floor[@]}" 2> /dev/null
    : > "$out/t.cli"; : > "$out/t.floor"
    for ((i = 0; i < reps; i++)); do
        seconds "${cli[@]}" >> "$out/t.cli"
        seconds "${floor[@]}" >> "$out/t.floor"
    done
    local c f rss
    c=$(median < "$out/t.cli"); f=$(median < "$out/t.floor")
    rss=$( { /usr/bin/time -v "${cli[@]}"; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
    echo "tree $name ($(find "$tree" -type f | wc -l) files), $reps repetitions, medians:"
    echo "  I/O floor:           $f s"
    echo "  pulmek-cli:          $c s"
    echo "  ratio cli / floor:   $(echo "scale=2; $c / $f" | bc)"
    echo "  pulmek-cli peak RSS: $((rss / 1024)) MB"
    echo "  page:                $(wc -l < "$out/page-$name.htm") lines, $(($(stat -c %s "$out/page-$name.htm") / 1024 / 1024)) MB"
    if [ "$window" = 1 ]; then
        local settings="$out/window-$name.ini"
        printf '[Common]\nScheme=Bench\n[Bench]\nBaseDir=%s\nEncode=1\n' "$PWD/$tree" > "$settings"
        printf 'MemoUrlData0=<dt><a href="$url">$title1</a>\nMemoUrlData1=<dd>$path1 ($path2)\n' >> "$settings"
        printf 'MemoUrlData2=<dd>$day.$month.$year\nMemoFolderHeader0=<h2>$title1</h2><dl>\n' >> "$settings"
        printf 'MemoFolderFooter0=</dl>\n' >> "$settings"
        local run=(build-bench/pulmek-bench-window "$settings" "$out/window-$name.htm")
        # Without a display: under xvfb-run where it is installed, else on Qt's offscreen platform.
        if [ -z "${DISPLAY:-}" ]; then
            if command -v xvfb-run > /dev/null; then run=(xvfb-run -a "${run[@]}"); else export QT_QPA_PLATFORM=offscreen; fi
        fi
        # In pairs with pulmek-cli, whose time drifts with the machine's as the window's does.
        : > "$out/t.window"; : > "$out/t.ratio"
        local w p
        for ((i = 0; i < reps; i++)); do
            p=$(seconds "${cli[@]}")
            w=$("${run[@]}" 2> /dev/null)
            echo "$w" >> "$out/t.window"
            echo "scale=4; $w / $p" | bc >> "$out/t.ratio"
        done
        w=$(median < "$out/t.window")
        echo "  window run:          $w s (from the click to the end of the run)"
        echo "  ratio window / cli:  $(median < "$out/t.ratio" | xargs printf '%.2f') (median of $reps pairs)"
        cmp -s "$out/window-$name.htm" "$out/page-$name.htm" && echo "  window page:         the same as pulmek-cli's" ||
            echo "  window page:         DIFFERS from pulmek-cli's"
    fi
}

# The window's opening: each program prints the wall clock's time at its first paint, taken from
# the shell's clock before its start; the bare window and the program's in turn.
if [ "$window" = 1 ]; then
    home=$(mktemp -d)
    opening='for ((i = 0; i < $1; i++)); do
        for p in bare open; do
            s=$EPOCHREALTIME; e=$(build-bench/pulmek-bench-$p); echo "$p $(echo "$e - $s" | bc)"
        done
    done'
    run=(bash -c "$opening" opening "$reps")
    if [ -z "${DISPLAY:-}" ]; then
        if command -v xvfb-run > /dev/null; then run=(xvfb-run -a "${run[@]}"); else export QT_QPA_PLATFORM=offscreen; fi
    fi
    HOME="$home" env -u XDG_CONFIG_HOME "${run[@]}" 2> /dev/null > "$out/t.open"
    rm -rf "$home"
    b=$(awk '$1 == "bare" {print $2}' "$out/t.open" | median)
    o=$(awk '$1 == "open" {print $2}' "$out/t.open" | median)
    echo "window opening, $reps repetitions, medians (from the start to the first paint):"
    echo "  bare Qt window:      $b s"
    echo "  Pulmek's window:     $o s"
    echo "  ratio window / bare: $(echo "scale=2; $o / $b" | bc)"
fi

measure "$out/tree" 100k
cp "$out/t.cli" "$out/t.cli100k"
[ "$small" = 1 ] || measure "$out/tree1m" 1m

# One bookmarks file: its median time and the peak memory of one more run (url data from the
# template file given, else url.tpl).
source_run() {
    local file="$1" page="$2" template="${3:-$out/url.tpl}"
    local run=(build-bench/pulmek-cli --no-settings --base "$file" --encode
               --url-data "$template" --folder-header "$out/fheader.tpl" --folder-footer "$out/ffooter.tpl"
               -o "$page")
    : > "$out/t.source"
    for ((i = 0; i < reps; i++)); do seconds "${run[@]}" >> "$out/t.source"; done
    rss=$( { /usr/bin/time -v "${run[@]}"; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
    local secs size
    secs=$(median < "$out/t.source")
    size=$(stat -c %s "$file")
    printf '  %-22s %s s, %s MB/s, peak RSS %s MB (file %s MB)\n' "$(basename "$(dirname "$file")")/$(basename "$file")" \
        "$secs" "$(echo "$size / 1048576 / $secs" | bc)" "$((rss / 1024))" "$((size / 1024 / 1024))"
    # The same with the page in memory: the reading and the page's making without the disk, which
    # takes the page's commit (its sync and the replacing of the page before).
    if [ -d /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" = tmpfs ]; then
        run[-1]=/dev/shm/pulmek-bench-page.htm
        : > "$out/t.memory"
        for ((i = 0; i < reps; i++)); do seconds "${run[@]}" >> "$out/t.memory"; done
        rm -f /dev/shm/pulmek-bench-page.htm
        secs=$(median < "$out/t.memory")
        printf '    %-20s %s s, %s MB/s\n' "page in memory" "$secs" "$(echo "$size / 1048576 / $secs" | bc)"
    fi
}

# What a user might use instead on the same file, timed the same way: each tool's time and its
# ratio to pulmek-cli's last median.
peer_run() {
    local name="$1"
    shift
    local mine
    mine=$(median < "$out/t.source")
    : > "$out/t.peer"
    for ((i = 0; i < reps; i++)); do seconds "$@" >> "$out/t.peer"; done
    printf '    %-20s %s s, %sx pulmek-cli\n' "$name" "$(median < "$out/t.peer")" \
        "$(echo "scale=1; $(median < "$out/t.peer") / $mine" | bc)"
}

if [ "$sources" = 1 ]; then
    [ -f "$out/sources/Favicons" ] || python3 bench/make_sources.py "$out/sources" --seed 1
    echo "bookmarks files of 100,000 bookmarks, $reps repetitions, medians (the folder walk: $(median < "$out/t.cli100k") s):"
    # What every run takes whatever it reads: the program's start and end.
    : > "$out/t.start"
    for ((i = 0; i < reps; i++)); do seconds build-bench/pulmek-cli --version >> "$out/t.start"; done
    echo "  pulmek-cli --version:  $(median < "$out/t.start") s (its start and end alone)"
    ./scripts/install-deps.sh jq sqlite3 xsltproc
    cat > "$out/peer.xsl" << 'EOF'
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="bookmark">
    <xsl:for-each select="ancestor::folder"><xsl:value-of select="title"/>/</xsl:for-each>
    <xsl:value-of select="title"/><xsl:text>&#9;</xsl:text><xsl:value-of select="@href"/><xsl:text>&#10;</xsl:text>
  </xsl:template>
  <xsl:template match="text()"/>
</xsl:stylesheet>
EOF
    for file in bookmarks.html Bookmarks bookmarks.xbel places.sqlite; do
        source_run "$out/sources/$file" "$out/page-$file.htm"
        case "$file" in
        Bookmarks)
            peer_run "jq" jq -r '.. | objects | select(.type? == "url") | "\(.name)\t\(.url)"' "$out/sources/$file" ;;
        bookmarks.xbel) peer_run "xsltproc" xsltproc "$out/peer.xsl" "$out/sources/$file" ;;
        places.sqlite)
            peer_run "sqlite3" sqlite3 "file:$out/sources/$file?immutable=1" "WITH RECURSIVE t(id, path) AS (
                SELECT id, title FROM moz_bookmarks WHERE parent = 0 UNION ALL
                SELECT b.id, t.path || '/' || b.title FROM moz_bookmarks b JOIN t ON b.parent = t.id)
                SELECT t.path, p.url FROM t JOIN moz_bookmarks b ON b.id = t.id JOIN moz_places p ON p.id = b.fk;" ;;
        esac
    done
    # The same with each bookmark's icon on the page, from the browsers' icon stores.
    printf '<dt><img alt="" src="$icon"><a href="$url">$title1</a>\n<dd>$path1 ($path2)\n<dd>$day.$month.$year\n' \
        > "$out/url-icon.tpl"
    echo "the same with \$icon (every bookmark has an icon of 16 and 32 pixels; 900 icons in all):"
    for file in Bookmarks places.sqlite; do
        source_run "$out/sources/$file" "$out/page-icon-$file.htm" "$out/url-icon.tpl"
    done
    # A Chromium Bookmarks file of 100 MB: memory must not grow with the file.
    [ -f "$out/sources-large/Bookmarks" ] ||
        python3 bench/make_sources.py "$out/sources-large" --seed 1 --bookmarks 300000 --folders 15000
    echo "bookmarks files of 300,000 bookmarks in 15,000 folders:"
    for file in Bookmarks bookmarks.html; do
        source_run "$out/sources-large/$file" "$out/page-large-$file.htm"
    done
fi

if [ "$hostile" = 1 ]; then
    [ -f "$out/hostile/flat.html" ] || python3 bench/make_hostile.py "$out/hostile" --mb 100
    printf '<img src="$icon">$title2\n' > "$out/url-icon-only.tpl"
    echo "files made to cost memory (each: its time, its peak memory, the bound of its size + 64 MB):"
    for file in deep.html deep.xbel deep.json empty-objects.json empty-folders.json elements.xbel flat.html \
        shared-icon/Bookmarks; do
        template="$out/url.tpl"
        [ "$file" = shared-icon/Bookmarks ] && template="$out/url-icon-only.tpl"
        run=(build-bench/pulmek-cli --no-settings --base "$out/hostile/$file" --encode
             --url-data "$template" --folder-header "$out/fheader.tpl" --folder-footer "$out/ffooter.tpl"
             -o "$out/page-hostile.htm")
        rm -f "$out/page-hostile.htm"
        /usr/bin/time -o "$out/t.hostile" -f "%M %e %x" "${run[@]}" 2> /dev/null || true
        read -r rss secs code < <(tail -n 1 "$out/t.hostile")
        size=$(stat -L -c %s "$out/hostile/$file")
        page=$( [ -f "$out/page-hostile.htm" ] && stat -c %s "$out/page-hostile.htm" || echo 0)
        printf '  %-22s %5s s, peak %4s MB (file %3s MB, bound %3s MB), page %s MB, exit %s\n' "$file" "$secs" \
            "$((rss / 1024))" "$((size >> 20))" "$(((size >> 20) + 64))" "$((page >> 20))" "$code"
    done
fi

if [ "$watch" = 1 ]; then
    cpu() { awk '{print ($14 + $15) / 100}' "/proc/$1/stat"; }
    page="$out/page-watch.htm"
    rm -f "$page"
    run=(build-bench/pulmek-cli --no-settings --base "$out/tree" --encode --url-data "$out/url.tpl"
         --folder-header "$out/fheader.tpl" --folder-footer "$out/ffooter.tpl" -o "$page")
    /usr/bin/time -o "$out/t.one" -f "%U %S" "${run[@]}" 2> /dev/null
    one=$(awk '{print $1 + $2}' "$out/t.one")
    rm -f "$page"
    "${run[@]}" --watch 2> "$out/watch.err" &
    pid=$!
    while ! grep -q "page written" "$out/watch.err"; do sleep 0.1; done
    sleep 2 # the watches are set, and what changed meanwhile looked at
    set_up=$(echo "$(cpu $pid) - $one" | bc)
    # A change: when does the page show it?
    target=$(find "$out/tree" -name '*.url' -print -quit)
    cp "$target" "$out/watch-kept.url"
    before=$(stat -c %Y.%y "$page")
    changed=$(now)
    printf '[InternetShortcut]\nURL=http://changed.example/\n' > "$target"
    while [ "$(stat -c %Y.%y "$page")" = "$before" ]; do sleep 0.05; done
    shown=$(echo "$(now) - $changed" | bc)
    # SIGTERM in the middle of the run the next change starts.
    cp "$out/watch-kept.url" "$target"
    sleep 1.2
    signalled=$(now)
    kill -TERM $pid
    wait $pid || true
    ended=$(echo "$(now) - $signalled" | bc)
    echo "--watch on the tree of 100,000 ($(find "$out/tree" -type d | wc -l) folders):"
    echo "  processor time to begin watching, beyond a run's: $set_up s (a run: $one s)"
    echo "  a change on the page after:                       $shown s (a second of quiet, then a run)"
    echo "  SIGTERM in the middle of a run ends it after:      $ended s"
fi

if [ "$fields" = 1 ]; then
    [ -f "$out/sources/Favicons" ] || python3 bench/make_sources.py "$out/sources" --seed 1
    printf '<dt><a href="$url1">$title2</a>\n<dd>$path1 ($path2)\n' > "$out/url-title2.tpl"
    printf '<dt><a href="${url|html}">${title|html}</a>\n<dd>$path1 ($path2)\n' > "$out/url-fields.tpl"
    printf '<dt><a href="${url|html}">${title|html}</a> ${added} ${modified|unix} ${tags|html} ${keyword|html}\n<dd>${note|html}\n' \
        > "$out/url-details.tpl"
    echo "\$title2 and \$url1 against \${title|html} and \${url|html}, and with the details; $reps repetitions, medians:"
    for base in "$out/tree" "$out/sources/bookmarks.html" "$out/sources/Bookmarks" "$out/sources/places.sqlite" \
        "$out/sources/bookmarks.xbel"; do
        line="  $(printf '%-24s' "${base#"$out"/}")"
        for template in title2 fields details; do
            run=(build-bench/pulmek-cli --no-settings --base "$base" --url-data "$out/url-$template.tpl"
                 -o "$out/page-fields.htm")
            : > "$out/t.fields"
            for ((i = 0; i < reps; i++)); do seconds "${run[@]}" >> "$out/t.fields"; done
            line+=$(printf "  %s %.3f s" "$template" "$(median < "$out/t.fields")")
        done
        echo "$line"
    done
fi

if [ "$slow" = 1 ]; then
    if [ ! -d "$out/slow" ]; then
        echo "making the tree of 10,000 in 500 folders..."
        python3 - "$out/slow" << 'EOF'
import os, sys
part = sys.argv[1] + ".part"
for t in range(20):
    for s in range(25):
        folder = os.path.join(part, "top %02d" % t, "sub %02d" % s)
        os.makedirs(folder)
        for f in range(20):
            with open(os.path.join(folder, "bookmark %02d.url" % f), "wb") as file:
                file.write(b"[InternetShortcut]\r\nURL=http://example.org/%d/%d/%d\r\n" % (t, s, f))
os.rename(part, sys.argv[1])
EOF
    fi
    ./scripts/install-deps.sh strace
    cli=(build-bench/pulmek-cli --no-settings --base "$out/slow" --encode --url-data "$out/url.tpl"
         --folder-header "$out/fheader.tpl" --folder-footer "$out/ffooter.tpl")
    "${cli[@]}" -o "$out/page-slow-fast.htm"
    slow_reps=$((reps < 3 ? reps : 3))
    # A share on a network, and a Windows drive under WSL (9P), which costs some milliseconds an open.
    for delay in 1000 5000; do
        slowed=(strace -f -o /dev/null --seccomp-bpf -e trace=openat,getdents64
                -e inject=openat:delay_enter=$delay -e inject=getdents64:delay_enter=$delay)
        : > "$out/t.slowcli"
        : > "$out/t.slowfloor"
        for ((i = 0; i < slow_reps; i++)); do
            seconds "${slowed[@]}" "${cli[@]}" -o "$out/page-slow.htm" >> "$out/t.slowcli"
            seconds "${slowed[@]}" "$out/floor" "$out/slow" >> "$out/t.slowfloor"
        done
        c=$(median < "$out/t.slowcli")
        f=$(median < "$out/t.slowfloor")
        echo "tree of 10,000 in 500 folders, each open and listing held up $((delay / 1000)) ms; $slow_reps repetitions, medians:"
        echo "  I/O floor:           $f s"
        echo "  pulmek-cli:          $c s"
        echo "  ratio cli / floor:   $(echo "scale=3; $c / $f" | bc)"
        cmp -s "$out/page-slow.htm" "$out/page-slow-fast.htm" && echo "  page:                the same as read at full speed" ||
            echo "  page:                DIFFERS from the one read at full speed"
    done
fi

if [ "$shape" = 1 ]; then
    [ -f "$out/sources/Favicons" ] || python3 bench/make_sources.py "$out/sources" --seed 1
    [ -f "$out/sources1m/Favicons" ] || python3 bench/make_sources.py "$out/sources1m" --seed 1 \
        --bookmarks 1000000 --folders 50000
    # A run's median time and the peak memory of one more, beside the bound for the bookmarks read.
    shape_run() {
        local name="$1" read="$2"
        shift 2
        local run=(build-bench/pulmek-cli --no-settings "$@" --url-data "$out/url.tpl"
            --folder-header "$out/fheader.tpl" --folder-footer "$out/ffooter.tpl" -o "$out/page-shape.htm")
        : > "$out/t.shape"
        for ((i = 0; i < reps; i++)); do seconds "${run[@]}" 2> /dev/null >> "$out/t.shape"; done
        local rss
        rss=$( { /usr/bin/time -v "${run[@]}"; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
        printf '  %-34s %s s, %s MB at its peak (bound %s MB)\n' "$name:" "$(median < "$out/t.shape")" \
            "$((rss / 1024))" "$((64 + read * 100 / 1048576))"
    }
    s="$out/sources" m="$out/sources1m"
    echo "shaped trees, $reps repetitions, medians:"
    shape_run "four files of 100,000, merged" 400000 --merge --base "$s/bookmarks.html" --base "$s/Bookmarks" \
        --base "$s/bookmarks.xbel" --base "$s/places.sqlite"
    shape_run "the same, one after the other" 400000 --base "$s/bookmarks.html" --base "$s/Bookmarks" \
        --base "$s/bookmarks.xbel" --base "$s/places.sqlite"
    shape_run "1,000,000, as kept" 1000000 --base "$m/bookmarks.html"
    shape_run "1,000,000, by name" 1000000 --order name --base "$m/bookmarks.html"
    shape_run "1,000,000, newest first" 1000000 --order added --base "$m/bookmarks.html"
    shape_run "2 x 1,000,000, merged" 2000000 --merge --base "$m/bookmarks.html" --base "$m/bookmarks.xbel"
fi

if [ "$links" = 1 ]; then
    # Bookmarks files of links to the local server: host i % 200, in folders of 100.
    link_file() {
        python3 - "$1" "$2" "$3" << 'EOF'
import sys
path, count, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "w") as f:
    f.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n")
    for i in range(count):
        if i % 100 == 0:
            f.write("<DT><H3>Folder %d</H3>\n<DL><p>\n" % (i // 100))
        f.write('<DT><A HREF="http://127.0.0.1:%d/%s/%d">Link %d</A>\n' % (21000 + i % 200, kind, i, i))
        if i % 100 == 99 or i == count - 1:
            f.write("</DL><p>\n")
    f.write("</DL><p>\n")
EOF
    }
    link_file "$out/links10k.html" 10000 ok
    link_file "$out/links100k.html" 100000 fast
    python3 bench/link_server.py 21000 200 50 > "$out/link_server.log" 2>&1 &
    server=$!
    trap 'kill $server 2> /dev/null' EXIT
    until grep -q ready "$out/link_server.log" 2> /dev/null; do sleep 0.1; done
    cache=$(mktemp -d)
    run=(build-bench/pulmek-cli --no-settings --url-data "$out/url.tpl"
        --folder-header "$out/fheader.tpl" --folder-footer "$out/ffooter.tpl" -o "$out/page-links.htm")
    link_reps=$((reps < 3 ? reps : 3))
    : > "$out/t.check"
    for ((i = 0; i < link_reps; i++)); do
        rm -rf "$cache/pulmek"
        XDG_CACHE_HOME="$cache" seconds "${run[@]}" --base "$out/links10k.html" --check-links >> "$out/t.check"
    done
    : > "$out/t.cached"; : > "$out/t.plain"
    for ((i = 0; i < reps; i++)); do
        XDG_CACHE_HOME="$cache" seconds "${run[@]}" --base "$out/links10k.html" --check-links >> "$out/t.cached"
        XDG_CACHE_HOME="$cache" seconds "${run[@]}" --base "$out/links10k.html" >> "$out/t.plain"
    done
    c=$(median < "$out/t.check") k=$(median < "$out/t.cached") p=$(median < "$out/t.plain")
    echo "links of 10,000 bookmarks on 200 hosts, each answer after 50 ms; medians:"
    echo "  the whole check ($link_reps runs): $c s, $(echo "scale=2; $c / 15.625" | bc) of the 15.6 s of 32 at once (bound 1.3)"
    echo "  from the cache ($reps runs):      $k s, $(echo "scale=2; $k / $p" | bc) of a run without checking ($p s; bound 1.1)"
    rm -rf "$cache/pulmek"
    rss=$( { XDG_CACHE_HOME="$cache" /usr/bin/time -v "${run[@]}" --base "$out/links100k.html" --check-links; } 2>&1 |
        awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
    echo "  100,000 links answered at once: peak $((rss / 1024)) MB (bound $((64 + 100000 * 200 / 1048576)) MB)"
    rm -rf "$cache"
fi
