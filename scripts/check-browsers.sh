#!/usr/bin/env bash
# Makes bookmark stores with the browsers themselves and checks pulmek-cli's page against them:
# - Chromium, started headless with a small extension that creates bookmarks through the
#   browser's own bookmarks API and then prints the browser's tree; Chromium writes its
#   Bookmarks file, and the page from that file must list the tree the browser printed.
# - Firefox ESR, started headless with a profile that imports a Netscape bookmark file at its
#   first start; the page from the places.sqlite it writes (read while Firefox still runs) must
#   hold, under "Bookmarks Menu", what the page from the imported file holds.
# - The example scheme "Netscape bookmark file" made from a file of hostile titles and URLs, and
#   imported into Firefox ESR: Firefox holds the titles and URLs as stored. (Chromium imports a
#   bookmarks file only through its settings page, which a headless browser does not offer.)
# - The example "Start page" in headless Chromium: the toolbar folder first, the filter without
#   regard to case and accents, "No bookmark matches", Enter opening the first match.
# - A Firefox profile with dates, tags, keywords and a toolbar written out with that example and
#   imported into a new profile: the new one holds the same bookmarks with the same dates, tags and
#   keywords, the toolbar's in its toolbar.
# Not part of `make test`: it installs Debian's chromium and firefox-esr when they are missing
# (several hundred MB) and takes about a minute.
#   scripts/check-browsers.sh [PULMEK_CLI]          (default: build/pulmek-cli, built by make build)
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${1:-build/pulmek-cli}"
[ -x "$cli" ] || make build
./scripts/install-deps.sh chromium firefox-esr python3
cli="$(realpath "$cli")"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    wait 2> /dev/null || true
    # Helper processes of a browser may still be writing into its profile for a moment.
    local i
    for ((i = 0; i < 10; i++)); do
        rm -rf "$work" 2> /dev/null && return
        sleep 1
    done
    rm -rf "$work"
}
trap cleanup EXIT
export LC_ALL=C.UTF-8
printf 'FH $title0\n' > "$work/fh.tpl"
printf 'FF $title0\n' > "$work/ff.tpl"
printf '$title0|$url\n' > "$work/url.tpl"
# The page of a base, with lines ended by LF alone.
page() {
    "$cli" --no-settings --base "$1" --folder-header "$work/fh.tpl" --folder-footer "$work/ff.tpl" \
        --url-data "$work/url.tpl" -o - | tr -d '\r'
}
# Compares the expected page $1 with the page $2; $3 says what passed, $4 what failed.
check() {
    if diff -u "$1" "$2"; then
        echo "$3 ($(grep -c '|' "$2") bookmarks)"
    else
        echo "$4" >&2
        failed=1
    fi
}
# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
    local i
    for ((i = 0; i < $2; i++)); do
        if eval "$1"; then return 0; fi
        sleep 1
    done
    echo "timed out waiting for: $1" >&2
    return 1
}
# Starts Firefox ESR headless with a new profile $1 that imports the Netscape file $2 at its first
# start, and waits until a bookmark line of the page from its places.sqlite matches $3 (the import
# is done once the last bookmark is in the database, its write-ahead log included).
firefox_import() {
    mkdir -p "$work/$1"
    cat > "$work/$1/user.js" << EOF
user_pref("browser.places.importBookmarksHTML", true);
user_pref("browser.bookmarks.file", "$2");
user_pref("browser.bookmarks.restore_default_bookmarks", false);
EOF
    firefox-esr --headless --no-remote --profile "$work/$1" about:blank > "$work/$1.log" 2>&1 &
    pids+=($!)
    local places="$work/$1/places.sqlite"
    wait_for "[ -f '$places' ] && \"$cli\" --no-settings --base '$places' --url-data '$work/url.tpl' -o - 2> /dev/null | grep -q '$3'" 60
}
failed=0

echo "== Chromium"
mkdir -p "$work/extension"
cat > "$work/extension/manifest.json" << 'EOF'
{"manifest_version": 3, "name": "bookmark maker", "version": "1", "permissions": ["bookmarks"],
 "background": {"service_worker": "make.js"}}
EOF
cat > "$work/extension/make.js" << 'EOF'
async function make() {
  const add = (parentId, title, url) => chrome.bookmarks.create(url ? {parentId, title, url} : {parentId, title});
  const news = await add("1", "News & <Weather>");
  await add(news.id, "Grüße aus Köln", "https://example.org/k%C3%B6ln?a=1&b=2");
  const deep = await add(news.id, "Deep");
  await add(deep.id, "Zed first", "https://zed.example/");
  await add(deep.id, "Alpha second", "https://alpha.example/");
  await add(news.id, "After the folder", "https://after.example/");
  await add("1", "Top $url", "https://top.example/$x");
  await add("2", "Elsewhere", "javascript:void(0)");
  console.log("TREE " + JSON.stringify(await chrome.bookmarks.getTree()));
}
chrome.runtime.onInstalled.addListener(make);
EOF
chromium --headless=new --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/chromium" \
    --load-extension="$work/extension" --enable-logging=stderr --v=0 about:blank > "$work/chromium.log" 2>&1 &
pids+=($!)
bookmarks="$work/chromium/Default/Bookmarks"
wait_for "grep -q 'TREE ' '$work/chromium.log' && grep -q Elsewhere '$bookmarks' 2> /dev/null" 60
# The tree as Chromium gave it, in the page's shape: the file, then the roots in their order.
grep -o 'TREE .*' "$work/chromium.log" | head -1 | sed 's/^TREE //; s/", source: .*//' |
    python3 -c '
import json, sys
lines = []
def walk(node):
    if "url" in node:
        lines.append("%s|%s" % (node["title"], node["url"]))
        return
    lines.append("FH " + node["title"])
    for child in node.get("children", []):
        walk(child)
    lines.append("FF " + node["title"])
for root in json.load(sys.stdin)[0]["children"]:
    walk(root)
# Chromium leaves its Mobile bookmarks root out of the tree while it is empty, as the page does;
# the top folder of the page takes the name of the profile.
print("\n".join(["FH Default"] + lines + ["FF Default"]))' > "$work/chromium.expected"
page "$bookmarks" > "$work/chromium.page"
check "$work/chromium.expected" "$work/chromium.page" "the page lists Chromium's tree" \
    "the page differs from Chromium's tree"

echo "== The example \"Start page\" in Chromium"
cat > "$work/start.html" << 'EOF'
<!DOCTYPE NETSCAPE-Bookmark-file-1>
<DL><p>
<DT><H3>Menu</H3>
<DL><p>
<DT><A HREF="https://a.example/">Straße nach Köln</A>
<DT><A HREF="https://b.example/">Other</A>
</DL><p>
<DT><H3 PERSONAL_TOOLBAR_FOLDER="true">Toolbar</H3>
<DL><p>
<DT><A HREF="https://c.example/">Café</A>
</DL><p>
</DL><p>
EOF
# The page, with a probe that types into the filter and notes what the page shows.
cat > "$work/probe.js" << 'EOF'
<script>
window.addEventListener("load", function () {
  var f = document.getElementById("filter"), out = [];
  out.push(Array.prototype.map.call(document.querySelectorAll("main section > h2"),
                                    function (h) { return h.textContent; }).join(","));
  function type(text) { f.value = text; f.dispatchEvent(new Event("input")); }
  function shown() {
    return Array.prototype.filter.call(document.querySelectorAll("a.b"), function (a) { return !a.hidden; })
      .map(function (a) { return a.textContent.trim(); }).join(",");
  }
  type("STRASSE"); out.push(shown());
  type("cafe"); out.push(shown());
  type("zzz"); out.push(shown() + (document.getElementById("none").hidden ? "" : "No bookmark matches"));
  var opened = "";
  document.querySelectorAll("a.b").forEach(function (a) {
    a.addEventListener("click", function (e) { opened = a.href; e.preventDefault(); });
  });
  type("oth"); f.dispatchEvent(new KeyboardEvent("keydown", {key: "Enter"})); out.push(opened);
  document.body.setAttribute("data-probe", out.join("|"));
});
</script>
EOF
"$cli" --settings examples/examples.ini --scheme "Start page" --base "$work/start.html" -o - |
    python3 -c 'import sys; probe = open(sys.argv[1]).read()
sys.stdout.write(sys.stdin.read().replace("</body>", probe + "</body>"))' "$work/probe.js" > "$work/start-probe.html"
echo 'Bookmarks,Toolbar,Menu|Straße nach Köln|Café|No bookmark matches|https://b.example/' > "$work/start.expected"
timeout 60 chromium --headless=new --no-sandbox --disable-gpu --virtual-time-budget=3000 \
    --user-data-dir="$work/chromium-start" --dump-dom "file://$work/start-probe.html" 2> /dev/null |
    grep -o 'data-probe="[^"]*"' | sed 's/^data-probe="//; s/"$//' > "$work/start.page" || true
check "$work/start.expected" "$work/start.page" \
    "the start page shows the toolbar first, filters without case and accents and opens the first match" \
    "the start page does not behave as it should"

echo "== Firefox ESR"
cat > "$work/import.html" << 'EOF'
<!DOCTYPE NETSCAPE-Bookmark-file-1>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks</H1>
<DL><p>
    <DT><H3>News &amp; &lt;Weather&gt;</H3>
    <DL><p>
        <DT><A HREF="https://example.org/k%C3%B6ln?a=1&amp;b=2">Grüße aus Köln</A>
        <DT><H3>Deep</H3>
        <DL><p>
            <DT><A HREF="https://zed.example/">Zed first</A>
            <DT><A HREF="https://alpha.example/">Alpha second</A>
        </DL><p>
        <HR>
        <DT><A HREF="https://after.example/">After the folder &#x263A;</A>
    </DL><p>
    <DT><A HREF="https://top.example/$x">Top $url</A>
</DL><p>
EOF
firefox_import firefox "$work/import.html" '^Top'
places="$work/firefox/places.sqlite"
# Firefox puts an imported file's top level into its Bookmarks Menu.
page "$work/import.html" | sed '1d; $d' > "$work/firefox.expected"
page "$places" | sed -n '/^FH Bookmarks Menu$/,/^FF Bookmarks Menu$/p' | sed '1d; $d' > "$work/firefox.page"
check "$work/firefox.expected" "$work/firefox.page" "the page from places.sqlite holds the imported file" \
    "the page from places.sqlite differs from the imported file"

echo "== The example \"Netscape bookmark file\", imported into Firefox ESR"
# Hostile titles and URLs: quotes, markup, a bookmarklet, an emoji, an untitled bookmark.
cat > "$work/hostile.html" << 'EOF'
<!DOCTYPE NETSCAPE-Bookmark-file-1>
<DL><p>
    <DT><H3>Folder &amp; &lt;i&gt;&quot;it&quot;&lt;/i&gt; &#39;x&#39;</H3>
    <DL><p>
        <DT><A HREF="https://a.example/?x=1&amp;y=&quot;2&quot;&amp;z=&#39;3&#39;">Fish &amp; Chips &lt;b&gt;bold&lt;/b&gt; &quot;q&quot; &#39;s&#39;</A>
        <DT><A HREF="javascript:(function(){location.href=&quot;https://b.example/?u=&quot;+encodeURIComponent(location.href)})()">Bookmarklet</A>
        <DT><A HREF="https://example.com/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;">&lt;script&gt;alert(1)&lt;/script&gt;</A>
        <DT><A HREF="https://xn--tda.example/%F0%9F%98%80">Grüße &#x1F600; Ärger</A>
        <DT><A HREF="https://untitled.example/"></A>
    </DL><p>
</DL><p>
EOF
"$cli" --settings examples/examples.ini --scheme "Netscape bookmark file" --base "$work/hostile.html" \
    -o "$work/example.html"
firefox_import firefox2 "$work/example.html" '^https://untitled.example/'
places2="$work/firefox2/places.sqlite"
# The bookmarks, titles and URLs as stored, in their order. Firefox keeps an http(s) URL in its
# parsed form (quotes and < > percent-encoded), as it does when it imports any file: URLs are
# compared percent-decoded.
decoded() { python3 -c 'import sys, urllib.parse
for line in sys.stdin:
    title, _, url = line.rstrip("\n").rpartition("|")
    print(title + "|" + urllib.parse.unquote(url))'; }
page "$work/hostile.html" | grep '|' | decoded > "$work/example.expected"
page "$places2" | grep '|' | decoded > "$work/example.page"
check "$work/example.expected" "$work/example.page" \
    "Firefox imports the example's page with titles and URLs as stored" \
    "Firefox's import of the example's page differs from the source"

echo "== A Firefox profile through the example \"Netscape bookmark file\" into a new profile"
cat > "$work/details.html" << 'EOF'
<!DOCTYPE NETSCAPE-Bookmark-file-1>
<DL><p>
    <DT><H3 ADD_DATE="1600000000" LAST_MODIFIED="1600000100">Reading</H3>
    <DL><p>
        <DT><A HREF="https://read.example/a" ADD_DATE="1600000200" LAST_MODIFIED="1600000300" TAGS="news,long read" SHORTCUTURL="ra">Article &amp; more</A>
        <DT><A HREF="https://read.example/b" ADD_DATE="1600000400" TAGS="news">Second</A>
    </DL><p>
    <DT><H3 ADD_DATE="1600000500" PERSONAL_TOOLBAR_FOLDER="true">Bookmarks Toolbar</H3>
    <DL><p>
        <DT><A HREF="https://bar.example/" ADD_DATE="1600000600" SHORTCUTURL="bar">On the bar</A>
    </DL><p>
    <DT><A HREF="https://last.example/" ADD_DATE="1600000700">Last</A>
</DL><p>
EOF
firefox_import firefox3 "$work/details.html" '^Last'
"$cli" --settings examples/examples.ini --scheme "Netscape bookmark file" --base "$work/firefox3/places.sqlite" \
    -o "$work/written.html"
firefox_import firefox4 "$work/written.html" '^Last'
# Each bookmark with its date added, tags (in any order) and keyword, and whether it is on the toolbar.
printf '${path}|${title}|${url}|${added|unix}|${tags}|${keyword}\n' > "$work/details.tpl"
details() {
    "$cli" --no-settings --base "$1" --url-data "$work/details.tpl" --line-break lf -o - | python3 -c '
import sys
rows = []
for line in sys.stdin:
    path, title, url, added, tags, keyword = line.rstrip("\n").split("|")
    rows.append("|".join([str(path.split("/")[0] == "Bookmarks Toolbar"), title, url, added,
                          ",".join(sorted(tags.split(","))), keyword]))
print("\n".join(sorted(rows)))'
}
details "$work/firefox3/places.sqlite" > "$work/roundtrip.expected"
details "$work/firefox4/places.sqlite" > "$work/roundtrip.page"
check "$work/roundtrip.expected" "$work/roundtrip.page" \
    "a new Firefox profile gets the bookmarks back with their dates, tags, keywords and toolbar" \
    "the bookmarks imported into the new profile differ"
exit "$failed"

