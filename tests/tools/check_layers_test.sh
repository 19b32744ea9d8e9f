#!/usr/bin/env bash
# tools/check-layers on a copy of the tree: it passes on the tree as it is,
# and fails, naming the file and the line, when a back-edge is added: an
# include of a folder above (text including campaign), or a row of the
# table that makes a cycle (text using campaign).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check_layers_test: $*" >&2; exit 1; }
copy() {
  rm -rf "$tmp/tree"
  mkdir -p "$tmp/tree/docs" "$tmp/tree/tools"
  cp -r "$root/src" "$tmp/tree/src"
  cp "$root/docs/design.md" "$tmp/tree/docs/design.md"
}

copy
"$root/tools/check-layers" --root "$tmp/tree" || fail "the tree as it is does not pass"

# A back-edge by an include.
copy
printf '#include "campaign/plan.h"\n' >> "$tmp/tree/src/text/read_text.cc"
lines=$(wc -l < "$tmp/tree/src/text/read_text.cc")
if out=$("$root/tools/check-layers" --root "$tmp/tree"); then fail "an include of campaign/ from text/ passes"; fi
want="tools/check-layers: src/text/read_text.cc:$lines includes campaign/, but text uses only nothing (module table of docs/design.md)"
[ "$out" = "$want" ] || fail "wrong report for the include: '$out', wanted '$want'"

# A back-edge in the table: text would use campaign, which uses text.
copy
sed -i 's/^| text | cgpotts_text | \(.*\) | |$/| text | cgpotts_text | \1 | campaign |/' "$tmp/tree/docs/design.md"
grep -q '^| text | .* | campaign |$' "$tmp/tree/docs/design.md" || fail "the table's text row was not edited"
if out=$("$root/tools/check-layers" --root "$tmp/tree"); then fail "a cycle in the table passes"; fi
case "$out" in
  *"has a cycle: "*campaign*text*) ;;
  *) fail "wrong report for the cycle: '$out'" ;;
esac

# A folder without a row.
copy
mkdir "$tmp/tree/src/newpart"
if out=$("$root/tools/check-layers" --root "$tmp/tree"); then fail "a folder without a row passes"; fi
[ "$out" = "tools/check-layers: src/newpart/ has no row in the module table of docs/design.md" ] ||
  fail "wrong report for the folder: '$out'"
echo "check_layers_test: passed"
