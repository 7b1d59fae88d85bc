#!/usr/bin/env bash
# A Debian 13 root for the Windows build: MinGW-w64 (gcc 14, headers 12) and Wine 10, which
# Debian 12 has too old for JUCE 8's Direct2D and DirectWrite code. Sourced by build-windows.sh
# and scripts/run-windows-tests.sh; needs root (debootstrap, chroot, bind mounts).
#
#     windows_root_ensure            create or complete the root (a second call only checks)
#     windows_root_run CMD...        run CMD inside it, with the repository at the same path

windows_root_dir="$root/third_party/debian-trixie"
# shellcheck source=apt-wait.sh
source "$root/scripts/apt-wait.sh"

windows_root_packages=(
  # The cross tool chain, the POSIX thread model for std::thread, and zlib built for Windows.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev libz-mingw-w64-dev
  # JUCE builds its native juceaide during configure, against Debian's JUCE's system libraries.
  g++ make cmake ninja-build ccache pkg-config libfreetype-dev libfontconfig1-dev libx11-dev
  libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxrender-dev
  libpng-dev libjpeg-dev zlib1g-dev
  # Source packages of png and jpeg, cross-built as static libraries.
  dpkg-dev xz-utils
  # Runs the VST3 helper that writes moduleinfo.json, and the tests (GoogleTest from its sources).
  wine64 xvfb xauth googletest
)

_windows_root_mounts=()

windows_root_unmount()
{
    local i
    for ((i = ${#_windows_root_mounts[@]} - 1; i >= 0; --i)); do
        umount -R "${_windows_root_mounts[i]}" 2> /dev/null || umount -R -l "${_windows_root_mounts[i]}" || true
    done
    _windows_root_mounts=()
}

# /proc, /sys and /dev only while in use, and always unmounted again, also when a step fails.
windows_root_mount()
{
    [ "${#_windows_root_mounts[@]}" -eq 0 ] || return 0
    trap windows_root_unmount EXIT
    trap 'windows_root_unmount; exit 130' INT TERM

    local r="$windows_root_dir"
    mount -t proc proc "$r/proc" && _windows_root_mounts+=("$r/proc")
    mount --rbind /sys "$r/sys" && mount --make-rslave "$r/sys" && _windows_root_mounts+=("$r/sys")
    mount --rbind /dev "$r/dev" && mount --make-rslave "$r/dev" && _windows_root_mounts+=("$r/dev")
    if [ -d "$r/usr" ]; then
        mkdir -p "$r$root"
        mount --bind "$root" "$r$root" && _windows_root_mounts+=("$r$root")
    fi
}

windows_root_run()
{
    windows_root_mount
    cp -L /etc/resolv.conf "$windows_root_dir/etc/resolv.conf" 2> /dev/null || true
    chroot "$windows_root_dir" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        ${http_proxy:+http_proxy="$http_proxy"} ${https_proxy:+https_proxy="$https_proxy"} \
        DEBIAN_FRONTEND=noninteractive "$@"
}

_windows_root_time()
{
    local label="$1" start="$SECONDS"
    shift
    "$@"
    echo "[windows] $label: $((SECONDS - start)) s"
}

_windows_root_bootstrap()
{
    # shellcheck source=debian-mirror.sh
    source "$root/scripts/debian-mirror.sh"
    local mirror
    mirror="$(debian_mirror)"
    rm -rf "$windows_root_dir.part"
    mkdir -p "$windows_root_dir.part"
    debootstrap --variant=minbase trixie "$windows_root_dir.part" "$mirror" > "$windows_root_dir.log" 2>&1 \
        || { tail -n 20 "$windows_root_dir.log" >&2; return 1; }
    echo "deb-src $mirror trixie main" >> "$windows_root_dir.part/etc/apt/sources.list"
    mv "$windows_root_dir.part" "$windows_root_dir"
}

_windows_root_install()
{
    apt_wait windows_root_run apt-get update -qq
    apt_wait windows_root_run apt-get install -y -qq --no-install-recommends "${windows_root_packages[@]}" > /dev/null
    printf '%s\n' "${windows_root_packages[@]}" > "$windows_root_dir/.zozaruvi-packages"
}

windows_root_ensure()
{
    if [ "$(id -u)" -ne 0 ]; then
        echo "The Windows build needs root for debootstrap, chroot and bind mounts" >&2
        return 1
    fi
    if ! command -v debootstrap > /dev/null; then
        apt_wait apt-get update -qq
        apt_wait env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap > /dev/null
    fi
    if [ ! -x "$windows_root_dir/usr/bin/apt-get" ]; then
        _windows_root_time debootstrap _windows_root_bootstrap
    fi
    if [ "$(cat "$windows_root_dir/.zozaruvi-packages" 2> /dev/null)" != "$(printf '%s\n' "${windows_root_packages[@]}")" ]; then
        _windows_root_time "apt in the root" _windows_root_install
    fi
}
