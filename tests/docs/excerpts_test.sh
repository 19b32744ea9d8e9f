#!/usr/bin/env bash
# The excerpts of files and output that README.md and the manual page show
# are what the program prints and writes: tools/update-excerpts --check runs
# the examples and fails on any difference. On a copy of the two texts with
# one line changed in an excerpt of each, the check fails and names both, and
# the update gives back the committed texts byte for byte. The README's
# length and its two commands are checked too.
#
#   excerpts_test.sh PYTHON SOURCE_DIR CGPOTTS
set -euo pipefail
python=$1
src=$2
bin=$3
fail() { echo "excerpts test: $*" >&2; exit 1; }
tool=$src/tools/update-excerpts

"$python" "$tool" --check "$bin" || fail "an excerpt differs from what the program prints (diff above)"

# The README stays a page users read: at most 150 lines, its test command the
# one CI runs (.ci/run), both commands among its first lines.
lines=$(wc -l <"$src/README.md")
[ "$lines" -le 150 ] || fail "README.md has $lines lines, at most 150: reference goes to the manual page"
test_command='tools/install-deps && tools/test-all'
grep -qxF "$test_command" "$src/.ci/run" || fail ".ci/run does not run '$test_command'"
head -n 12 "$src/README.md" | grep -qxF "    $test_command" || fail "the README's first lines lack '$test_command'"
head -n 12 "$src/README.md" | grep -q '^    tools/install-deps --build && cmake .* | build/src/cgpotts$' ||
  fail "the README's first lines lack the command that builds and runs a simulation"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/man"
cp "$src/README.md" "$work/README.md"
cp "$src/man/cgpotts.1.in" "$work/man/cgpotts.1.in"
# One digit of the table in the README, one line of the SLURM script in the page.
sed -i '/^<!-- excerpt run-stdout-short:/,/^<!-- end of excerpt -->/ s/^\(    1 .*\)8\( *\)$/\19\2/' "$work/README.md"
sed -i '/^\.\\" excerpt slurm-script:/,/^\.\\" end of excerpt/ s/^#SBATCH \\-\\-requeue$/#SBATCH \\-\\-no\\-requeue/' \
  "$work/man/cgpotts.1.in"
! cmp -s "$src/README.md" "$work/README.md" || fail "the test's change to the README's excerpt did not apply"
! cmp -s "$src/man/cgpotts.1.in" "$work/man/cgpotts.1.in" || fail "the test's change to the page's excerpt did not apply"

if "$python" "$tool" --check --root "$work" "$bin" >"$work/check.out"; then
  fail "the check passed on changed excerpts"
fi
grep -q '^update-excerpts: out of date in README.md, man/cgpotts.1.in:' "$work/check.out" ||
  { cat "$work/check.out" >&2; fail "the check did not name both texts"; }

"$python" "$tool" --root "$work" "$bin" >/dev/null || fail "the update failed"
cmp "$src/README.md" "$work/README.md" || fail "the update did not give back the README"
cmp "$src/man/cgpotts.1.in" "$work/man/cgpotts.1.in" || fail "the update did not give back the page"
echo "excerpts test: every excerpt current; a changed one is found and made again"
