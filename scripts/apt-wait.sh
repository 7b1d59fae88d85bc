# Sourced by the set-up scripts. apt-get gives up at once when another apt holds one of its locks
# (on a fresh machine, unattended upgrades often do, for minutes). apt-get's own
# DPkg::Lock::Timeout waits only for dpkg's lock, not for the lists lock that `update` takes, and
# waits without a word under -qq; so:
#
#     apt_wait [as_root | windows_root_run ...] apt-get ARGS...
#
# runs the command line (in the C locale, whose messages it reads) again while it fails on a lock,
# saying so once, for up to APT_LOCK_WAIT_SECONDS (default 600), then fails with apt-get's message.

apt_wait()
{
    local limit="${APT_LOCK_WAIT_SECONDS:-600}" waited=0 status errors
    errors="$(mktemp)"
    while true; do
        status=0
        LC_ALL=C "$@" 2> "$errors" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q "Could not get lock" "$errors" || [ "$waited" -ge "$limit" ]; then
            cat "$errors" >&2
            rm -f "$errors"
            [ "$status" -eq 0 ] || [ "$waited" -lt "$limit" ] \
                || echo "Gave up after waiting $waited s for another apt to release its lock" >&2
            return "$status"
        fi
        [ "$waited" -gt 0 ] || echo "Another apt holds its lock; waiting up to $limit s for it to finish..." >&2
        sleep 5
        waited=$((waited + 5))
    done
}
