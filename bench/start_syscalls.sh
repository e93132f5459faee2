#!/usr/bin/env bash
# System calls that the host's start sequence adds to "kardonex eval NIL" on a warm machine
# root (the second start on it), counted with strace -f. Goal: at most 60.
#   bench/start_syscalls.sh [path/to/kardonex]
set -euo pipefail
bin=${1:-$(dirname "$0")/../build/kardonex}
command -v strace >/dev/null || { echo "strace is not installed (apt-get install strace)" >&2; exit 2; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
run=("$bin" --root "$root" --user tester --computer PC7 --ui script eval)
start=('__DB_PUT()' 'ADS__OPEN_KARDONEX(SERVER_DRIVE())' 'PROVERI_PRISTUP_SERVERU()')
"${run[@]}" "${start[@]}" </dev/null >/dev/null
count() { strace -f -o "$root/trace" "${run[@]}" "$@" </dev/null >/dev/null; wc -l <"$root/trace"; }
base=$(count NIL)
full=$(count "${start[@]}")
echo "eval NIL: $base system calls; with the start sequence: $full; added: $((full - base)) (goal: at most 60)"
