#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install BUILD
# --prefix DIR` does for a user, and checks what lands there: the program,
# which runs on its own, and the manual page, which groff and man render
# without a warning and which names every option, subcommand, campaign verb
# and exit status that the program's own --help names.
#
#   install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
fail() { echo "install test: $*" >&2; exit 1; }

for tool in groff man; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps installs it)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# Exactly the program, its modules (the tools, the HDF5 writer) and its page.
(cd "$prefix" && find . -type f | sort) >"$work/files"
libdir=$(cd "$prefix" && find . -name cgpotts-series.so -printf '%h\n')
printf '%s\n' ./bin/cgpotts "${libdir:-./lib/cgpotts}/cgpotts-series.so" "${libdir:-./lib/cgpotts}/cgpotts-tools.so" \
  ./share/man/man1/cgpotts.1 ./share/bash-completion/completions/cgpotts ./share/zsh/site-functions/_cgpotts |
  sort >"$work/want"
diff -u "$work/want" "$work/files" || fail "installed files differ from the program, its modules, its page and completions"
[[ $libdir =~ ^\./lib[^/]*/cgpotts$ ]] || fail "the modules are in '$libdir', not in the library folder's cgpotts/"
bin=$prefix/bin/cgpotts
page=$prefix/share/man/man1/cgpotts.1
[ -x "$bin" ] || fail "$bin is not executable"

# The installed program runs by itself: its version, and a small run.
version=$("$bin" --version | head -n 1)
[[ $version =~ ^cgpotts\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version begins with '$version'"
mkdir "$work/run"
(cd "$work/run" && echo "4 2 1 10 1 7 2" | "$bin" >stdout) || fail "the installed program's run failed"
[ -s "$work/run/q2.00_Cluster.txt" ] || [ -s "$work/run/dat.big_cor" ] || fail "the run wrote no results file"
# It finds its modules where they were installed: the tools module (the
# summary's and the series' writers, the subcommands campaign and validate)
# and the HDF5 writer module.
(cd "$work/run" && echo "4 2 1 10 1 7 2" | "$bin" --series s.h5 --summary s.json >/dev/null) ||
  fail "the installed program's --series --summary run failed"
[ -s "$work/run/s.json" ] || fail "the installed program wrote no summary"
"$bin" campaign status "$work/run" >/dev/null 2>"$work/status.err" && fail "campaign status of a run folder succeeded"
grep -q "is not a campaign" "$work/status.err" || fail "campaign status of a run folder: $(cat "$work/status.err")"
h5dump -a /NBlck "$work/run/s.h5" | grep '(0): 2$' >/dev/null || fail "the installed program's series file does not read back"

# The installed bash completion, sourced by bash as bash-completion would,
# completes subcommands, campaign verbs, their options and the shells.
# It runs in a folder of two files: file names are offered where an
# argument may be a file, and only there.
mkdir "$work/words" && touch "$work/words/plan.toml" "$work/words/zfile"
completes() {  # WORDS... : what bash offers for the last word
  (cd "$work/words" && bash --norc --noprofile -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _cgpotts; printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix/share/bash-completion/completions/cgpotts" "$@") |
    sort | tr '\n' ' '
}
while IFS='|' read -r words want; do
  # shellcheck disable=SC2086
  got=$(completes $words)
  [ "$got" = "$want" ] || fail "bash completion of '$words': '$got', not '$want'"
done <<'EOF'
cgpotts camp|campaign 
cgpotts ex|exact 
cgpotts --tau|--tau-s 
cgpotts campaign st|status 
cgpotts campaign run --ssh|--sshlogin 
cgpotts exact --j|--json 
cgpotts completion z|zsh 
cgpotts --checkpoint pl|plan.toml 
cgpotts campaign init pl|plan.toml 
EOF
cmp -s "$prefix/share/zsh/site-functions/_cgpotts" <("$bin" completion zsh) || fail "the installed zsh completion is not the program's"
# The zsh one, run by zsh with compadd standing in for the completion
# system (which filters the choices by the word's start itself).
command -v zsh >/dev/null || fail "zsh is not installed (tools/install-deps installs it)"
zsh_choices() {  # CURRENT WORDS...
  zsh -f -c 'compadd() { shift; print -r -- ${(P)1}; }; _files() { print -r -- FILES; }
    CURRENT=$1; shift; words=("$@"); source "$ZSH_COMPLETION"' _ "$@"
}
export ZSH_COMPLETION=$prefix/share/zsh/site-functions/_cgpotts
got=$(zsh_choices 2 cgpotts c)
[[ $got == "campaign exact validate completion --progress "* ]] || fail "zsh completion of 'cgpotts c': '$got'"
got=$(zsh_choices 3 cgpotts campaign s)
[ "$got" = "init run status collect" ] || fail "zsh completion of 'cgpotts campaign s': '$got'"
got=$(zsh_choices 4 cgpotts campaign run --s)
[[ $got == "--engine -j --threads --hosts --sshlogin --dry-run -h"* ]] || fail "zsh completion of 'campaign run --s': '$got'"
# And typed into an interactive zsh with its own completion system, in the
# folder of two files: the line after a TAB.
while IFS='|' read -r typed want; do
  got=$(cd "$work/words" && zsh -f "$(dirname "$0")/zsh_complete.zsh" "$prefix/share/zsh/site-functions" "$typed") ||
    fail "zsh did not complete '$typed'"
  [ "$got" = "$want" ] || fail "zsh completes '$typed' to '$got', not '$want'"
done <<'EOF'
cgpotts campaign s|cgpotts campaign status 
cgpotts campaign run --ssh|cgpotts campaign run --sshlogin 
cgpotts ex|cgpotts exact 
cgpotts completion z|cgpotts completion zsh 
cgpotts --checkpoint pl|cgpotts --checkpoint plan.toml 
cgpotts campaign init pl|cgpotts campaign init plan.toml 
EOF

# The page is of this version and renders without a warning.
grep -q "^\.TH CGPOTTS 1 .*\"$version\"" "$page" || fail "the page's heading does not name '$version'"
groff -man -Tutf8 -ww -z "$page" 2>"$work/groff.err"
[ ! -s "$work/groff.err" ] || { cat "$work/groff.err" >&2; fail "groff warns about the page"; }
LC_ALL=C.UTF-8 MANWIDTH=200 man -P cat -l "$page" >"$work/page.txt" 2>"$work/man.err" || fail "man -l failed"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man -l warns about the page"; }
for section in NAME SYNOPSIS DESCRIPTION INPUT OUTPUT OPTIONS SUBCOMMANDS "EXIT STATUS" FILES; do
  grep -q "^$section\$" "$work/page.txt" || fail "the rendered page has no section $section"
done

# Everything --help names is on the page (grep reads the whole section: with
# -q it would stop at the first match, and the writer's SIGPIPE would fail
# the pipeline under pipefail): each option in OPTIONS, each
# subcommand and campaign verb in SYNOPSIS, each exit status in EXIT STATUS.
section() { awk -v s="$1" '/^[A-Z]/ { on = ($0 == s) } on' "$work/page.txt"; }
"$bin" --help >"$work/help.txt"
missing=()
while read -r option; do
  section OPTIONS | grep -- "$option\b" >/dev/null || missing+=("option $option")
done < <(awk '/^Options:/ { on = 1; next } /^[^ ]/ { on = 0 } on' "$work/help.txt" | grep -o -- '^ *--[a-z][a-z-]*' | tr -d ' ')
while read -r sub; do
  section SYNOPSIS | grep "^ *cgpotts $sub\b" >/dev/null || missing+=("subcommand $sub")
  if [ "$sub" = campaign ]; then
    while read -r verb; do
      section SYNOPSIS | grep "^ *cgpotts campaign $verb\b" >/dev/null || missing+=("campaign verb $verb")
    done < <("$bin" campaign --help | awk '$1 == "cgpotts" && $2 == "campaign" { print $3 }')
  fi
done < <(awk '/^Subcommands:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF { print $1 }' "$work/help.txt")
while read -r status; do
  section "EXIT STATUS" | grep "^ *$status " >/dev/null || missing+=("exit status $status")
done < <(sed -n '/^exit status:/,$p' "$work/help.txt" | tr ';\n' '\n ' | sed 's/^ *exit status://' |
  awk '$1 ~ /^[0-9]+$/ { print $1 }')
[ ${#missing[@]} -eq 0 ] || fail "the page does not describe: ${missing[*]}"
echo "install test: $(wc -l <"$work/files") files installed; the page renders and names everything --help names"
