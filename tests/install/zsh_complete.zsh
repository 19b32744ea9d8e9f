#!/usr/bin/env zsh
# What zsh's own completion system (compinit) makes of a command line typed
# into an interactive zsh on a pseudo-terminal (zsh/zpty), with the
# completion scripts of folder DIR: the line after one TAB, printed.
# Usage: zsh -f zsh_complete.zsh DIR 'WORDS TYPED'
# Exits 1, saying what zsh wrote, when zsh does not answer within 10 s.
zmodload zsh/zpty || exit 1
dir=$1 typed=$2
zpty z zsh -f -i
# The prompt and the marker are typed split, so that their echo does not
# match what is waited for; ^X shows the line.
zpty -w z "unset zle_bracketed_paste; PS1='RE''ADY> '; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D; show() { zle -M \"LINE\"\"IS[\$BUFFER]\" }; zle -N show; bindkey '^X' show"
wait_for() {  # PATTERN: reads until the output so far matches it, for at most 10 s
  local chunk
  for _ in {1..200}; do
    while zpty -r -t z chunk; do out+=$chunk; done
    [[ $out == $~1 ]] && return 0
    sleep 0.05
  done
  print -u2 "zsh_complete: no '$1' from zsh; it wrote: ${(q)out}"
  return 1
}
out=
wait_for '*READY> *' || exit 1
out=
zpty -w -n z "$typed"
wait_for "*${(b)typed[-1]}" || exit 1
# The TAB only once the line is there: zsh skips completion while keys wait.
out=
zpty -w -n z $'\t'
wait_for '?*' || exit 1
sleep 0.2
out=
zpty -w -n z $'\x18'
wait_for '*LINEIS\[*\]*' || exit 1
print -r -- "${${out##*LINEIS\[}%%\]*}"
zpty -d z
