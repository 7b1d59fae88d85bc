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

# Exit status and message: 2 for a usage error (and a pointer to --help), 1 for a failed run,
# which leaves no file behind.
expect_exit() {
    local expected="$1" message="$2"
    shift 2
    local status=0
    "$render" "$@" >stdout.txt 2>stderr.txt || status=$?
    [ "$status" -eq "$expected" ] || fail "'$*' exited with $status, not $expected: $(cat stderr.txt)"
    grep -qF -- "$message" stderr.txt || fail "'$*' does not say '$message': $(cat stderr.txt)"
    if [ "$expected" -eq 2 ]; then
        grep -qF -- "--help" stderr.txt || fail "'$*' does not point at --help"
    fi
}
expect_exit 2 '"fast" is not a tempo' --bpm fast
expect_exit 2 'unknown option "--loud"' --loud
expect_exit 2 'unknown parameter "sped"' --set sped=1/8
expect_exit 2 '"loud" is not a value of depth' --set depth=loud
expect_exit 2 'must end in .wav' zozaruvi-loop-dry.wav out.mp3
expect_exit 2 'is the input file' zozaruvi-loop-dry.wav ./zozaruvi-loop-dry.wav
expect_exit 1 'missing.wav" does not exist' missing.wav never.wav
mkdir a-folder
expect_exit 2 'a-folder" is a folder; name a file in it' zozaruvi-loop-dry.wav a-folder
expect_exit 2 'out.wav" is a file; it must name a folder' --out-dir out.wav
# A file cut short: its header still promises all the frames of the loop.
head -c 20000 zozaruvi-loop-dry.wav >cut.wav
expect_exit 1 'cut.wav" is cut short: its header promises' cut.wav never.wav
grep -q "promises [0-9]* sample frames, the file holds [0-9]*$" stderr.txt \
    || fail "the frames promised and held are not given: $(cat stderr.txt)"
echo "1 sped 1/8" >moves.txt
expect_exit 1 'moves.txt:1: unknown parameter "sped"' --automation moves.txt zozaruvi-loop-dry.wav never.wav
[ ! -e never.wav ] || fail "a failed run left never.wav"
[ -z "$(find . -name '*.zozaruvi-render.*')" ] || fail "a failed run left a temporary file"

# The operating system's reason for a file that cannot be written or read: a folder without write
# permission and an input without read permission (root ignores permissions, so root runs these
# in a user namespace of its own), and a full disk (a small tmpfs, mounted in a user and mount
# namespace).
mkdir locked
chmod 555 locked
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(unshare --user)
fi
if "${as_user[@]}" true 2>/dev/null; then
    status=0
    "${as_user[@]}" "$render" zozaruvi-loop-dry.wav locked/out.wav 2>stderr.txt || status=$?
    [ "$status" -eq 1 ] || fail "writing into a locked folder exited with $status"
    grep -qF "cannot write \"$work/locked/out.wav\": Permission denied" stderr.txt \
        || fail "no reason for a locked folder: $(cat stderr.txt)"
    cp zozaruvi-loop-dry.wav unreadable.wav
    chmod 000 unreadable.wav
    status=0
    "${as_user[@]}" "$render" unreadable.wav out.wav 2>stderr.txt || status=$?
    [ "$status" -eq 1 ] || fail "reading an unreadable input exited with $status"
    grep -qF "cannot read \"$work/unreadable.wav\": Permission denied" stderr.txt \
        || fail "no reason for an unreadable input: $(cat stderr.txt)"
else
    echo "skipped: no user namespace to drop root's permissions in"
fi
if unshare --user --map-root-user --mount true 2>/dev/null; then
    mkdir full
    status=0
    unshare --user --map-root-user --mount bash -c '
        mount -t tmpfs -o size=256k tmpfs full || exit 99
        "$1" zozaruvi-loop-dry.wav full/out.wav 2>stderr.txt
        status=$?
        ls -A full >left.txt
        exit $status' - "$render" || status=$?
    [ "$status" -ne 99 ] || fail "could not mount a small tmpfs"
    [ "$status" -eq 1 ] || fail "a full disk exited with $status"
    grep -qF "cannot write \"$work/full/out.wav\": No space left on device" stderr.txt \
        || fail "no reason for a full disk: $(cat stderr.txt)"
    [ ! -s left.txt ] || fail "a full disk left files: $(cat left.txt)"
else
    echo "skipped: no mount namespace for a small tmpfs"
fi

# A run killed outright leaves its hidden temporary files; the next run into the same folder
# removes them, but not those of a run still going nor other files.
mkdir killed
"$render" --quiet --bpm 20 --block 1 --out-dir killed &
killed_run=$!
# Up to ten seconds for it to start writing, longer where the tests ask for patience.
for _ in $(seq $((200 * ${ZOZARUVI_TEST_TIME_SCALE:-1}))); do
    ls -A killed | grep -q '^\.zozaruvi-loop-processed\.wav\.zozaruvi-render\.' && break
    sleep 0.05
done
kill -KILL "$killed_run"
wait "$killed_run" 2>/dev/null || true
[ -n "$(ls -A killed | grep '\.zozaruvi-render\.')" ] || fail "the killed run left no temporary file to test with"
running=".zozaruvi-loop-processed.wav.zozaruvi-render.$(uname -n).$$.0badf00d"
touch "killed/$running" killed/.zozaruvi-render.notes
"$render" --quiet --out-dir killed || fail "the run after a killed one failed"
left="$(ls -A killed | sort | tr '\n' ' ')"
expected="$(printf '%s\n' "$running" .zozaruvi-render.notes zozaruvi-loop-dry.wav zozaruvi-loop-processed.wav | sort | tr '\n' ' ')"
[ "$left" = "$expected" ] || fail "after a killed run the folder holds: $left"

"$render" --version >stdout.txt || fail "--version failed"
grep -qx "zozaruvi-render [0-9]*\.[0-9]*\.[0-9]*" stdout.txt || fail "--version printed: $(cat stdout.txt)"
"$render" --help | grep -q "^  speed " || fail "--help does not list the parameters"
echo "ok"
