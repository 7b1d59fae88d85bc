#!/usr/bin/env bash
# zozaruvi-render as a user runs it: exit codes, messages, the files it writes, and a progress
# bar only on a terminal.
set -euo pipefail

render="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# With no files: the built-in loop, dry and processed, named on stdout; nothing on stderr when
# it is not a terminal.
"$render" >stdout.txt 2>stderr.txt || fail "the built-in loop failed: $(cat stderr.txt)"
[ -s zozaruvi-loop-dry.wav ] && [ -s zozaruvi-loop-processed.wav ] || fail "the loop's two files are missing"
grep -q "^Dry loop: .*/zozaruvi-loop-dry.wav$" stdout.txt || fail "stdout does not name the dry loop: $(cat stdout.txt)"
grep -q "^Processed loop: .*/zozaruvi-loop-processed.wav$" stdout.txt || fail "stdout does not name the processed loop"
[ ! -s stderr.txt ] || fail "stderr is not empty off a terminal: $(cat stderr.txt)"

# A file, with the unit split off by the shell as users type it.
"$render" --set input=-3 dB --set speed=1/8 --block 300 zozaruvi-loop-dry.wav out.wav 2>stderr.txt \
    || fail "rendering a file failed: $(cat stderr.txt)"
[ -s out.wav ] || fail "out.wav was not written"

# --quiet: nothing at all, even for a value that gets limited.
"$render" --quiet --set mix=150 zozaruvi-loop-dry.wav quiet.wav >stdout.txt 2>stderr.txt || fail "--quiet run failed"
[ ! -s stdout.txt ] && [ ! -s stderr.txt ] || fail "--quiet printed something"
"$render" --set mix=150 zozaruvi-loop-dry.wav loud.wav 2>stderr.txt || fail "limited value run failed"
grep -q "limited to 100.00 %" stderr.txt || fail "a limited value is not reported: $(cat stderr.txt)"

# On a terminal the progress bar is drawn and ends at 100 %.
if command -v script >/dev/null; then
    script -qec "'$render' --out-dir '$work' --bpm 60" /dev/null >terminal.txt || fail "run on a terminal failed"
    grep -q "100%" terminal.txt || fail "no progress bar on a terminal: $(cat terminal.txt)"
fi

# A failed run exits with 1, says why, and leaves no file.
status=0
"$render" missing.wav never.wav 2>stderr.txt || status=$?
[ "$status" -eq 1 ] || fail "a missing input exited with $status"
grep -q "missing.wav.*does not exist" stderr.txt || fail "no message for a missing input: $(cat stderr.txt)"
[ ! -e never.wav ] || fail "a failed run left never.wav"
[ -z "$(find . -name '*_temp*')" ] || fail "a failed run left a temporary file"

# A usage error exits with 2 and points at --help.
status=0
"$render" --bpm fast 2>stderr.txt || status=$?
[ "$status" -eq 2 ] || fail "a usage error exited with $status"
grep -q -- "--help" stderr.txt || fail "a usage error does not point at --help"

"$render" --help | grep -q "^  speed " || fail "--help does not list the parameters"
echo "ok"
