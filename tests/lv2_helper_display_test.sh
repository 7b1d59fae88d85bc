#!/usr/bin/env bash
# The build's LV2 step needs no X display: JUCE's helper, which loads the plug-in to write its .ttl
# files, connects to no X server, neither to the one DISPLAY names nor to ":0" with DISPLAY unset.
# An X server that logs every client runs as display :0 in user, network and mount namespaces of
# the test's own (so that no other display is in reach and none is disturbed), and the helper
# writes the files of a copy of the plug-in there twice: with DISPLAY=:0 and without DISPLAY.
#     lv2_helper_display_test.sh HELPER PLUGIN_LIBRARY
set -euo pipefail

helper="$1"
plugin="$2"

if ! unshare --user --map-root-user --net --mount true 2> /dev/null; then
    echo "SKIPPED: this system gives no user, network and mount namespaces"
    exit 77
fi

# Outside /tmp, which the namespace replaces with a tmpfs of its own.
work="$(mktemp -d "$PWD/lv2-helper-display.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$plugin" "$work/"

HELPER="$helper"
LIBRARY="$work/$(basename "$plugin")"
export HELPER LIBRARY
# shellcheck disable=SC2016 # expanded by the shell inside the namespaces
unshare --user --map-root-user --net --mount bash -c '
    set -euo pipefail
    mount -t tmpfs none /tmp
    Xvfb :0 -nolisten tcp -audit 2 2> /tmp/x.log &
    server=$!
    for _ in $(seq 100); do [ -S /tmp/.X11-unix/X0 ] && break; sleep 0.05; done
    [ -S /tmp/.X11-unix/X0 ] || { echo "FAIL: Xvfb did not start: $(cat /tmp/x.log)" >&2; exit 1; }

    status=0
    for display in ":0" ""; do
        folder="$(dirname "$LIBRARY")"
        rm -f "$folder"/*.ttl
        clients="$(grep -c "connected" /tmp/x.log || true)"
        if [ -n "$display" ]; then
            DISPLAY="$display" "$HELPER" "$LIBRARY" || { echo "FAIL: the helper failed (DISPLAY=$display)" >&2; status=1; }
        else
            env -u DISPLAY "$HELPER" "$LIBRARY" || { echo "FAIL: the helper failed (DISPLAY unset)" >&2; status=1; }
        fi
        [ -s "$folder/manifest.ttl" ] && [ -s "$folder/dsp.ttl" ] \
            || { echo "FAIL: no .ttl files written (DISPLAY=${display:-unset})" >&2; status=1; }
        if [ "$(grep -c "connected" /tmp/x.log || true)" -ne "$clients" ]; then
            echo "FAIL: the helper connected to the X server (DISPLAY=${display:-unset}): $(cat /tmp/x.log)" >&2
            status=1
        fi
    done
    kill "$server"
    wait "$server" || true
    exit "$status"
'
echo "the LV2 helper wrote the plug-in's files without connecting to an X server"
