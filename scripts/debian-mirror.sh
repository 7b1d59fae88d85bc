#!/usr/bin/env bash
# Prints the Debian mirror this machine's apt is set up with (the first "debian" archive among its
# sources, one-line or deb822), so the project follows whatever mirror or proxy the machine uses.
# Source it for the function, or run it for the address.

debian_mirror()
{
    local files=() file
    [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
    for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && files+=("$file")
    done

    local uri
    for file in "${files[@]}"; do
        if [[ "$file" == *.sources ]]; then
            # deb822: a URIs field in a stanza whose suites are Debian's own (not -security).
            uri="$(awk '
                BEGIN { RS = ""; FS = "\n" }
                {
                    uris = ""; suites = ""; enabled = 1
                    for (i = 1; i <= NF; ++i)
                    {
                        if ($i ~ /^URIs:/) uris = substr($i, 6)
                        else if ($i ~ /^Suites:/) suites = substr($i, 8)
                        else if ($i ~ /^Enabled:[ \t]*no/) enabled = 0
                    }
                    if (! enabled || suites ~ /security/) next
                    n = split(uris, list, /[ \t]+/)
                    for (j = 1; j <= n; ++j)
                        if (list[j] ~ /^(https?|file):.*\/debian\/?$/) { print list[j]; exit }
                }' "$file")"
        else
            uri="$(awk '
                $1 ~ /^deb(-src)?$/ {
                    for (i = 2; i <= NF; ++i)
                    {
                        if ($i ~ /^\[/) { while ($i !~ /\]$/) ++i; continue }
                        if ($i ~ /^(https?|file):.*\/debian\/?$/ && $(i + 1) !~ /security/) { print $i; exit }
                        break
                    }
                }' "$file")"
        fi
        if [ -n "$uri" ]; then
            echo "${uri%/}"
            return 0
        fi
    done

    echo "No Debian archive found in apt's sources (/etc/apt/sources.list, /etc/apt/sources.list.d)" >&2
    return 1
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    debian_mirror
fi
