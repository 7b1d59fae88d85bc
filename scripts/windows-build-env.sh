#!/usr/bin/env bash
# The Windows cross build's steps, shared by build-windows.sh and scripts/run-windows-tests.sh:
# the Debian 13 root, the static libraries, configuring and building, each timed.
# Expects `root` (the repository) to be set.

# shellcheck source=windows-root.sh
source "$root/scripts/windows-root.sh"

windows_prefix="$root/build/windows/mingw-prefix"

_windows_time()
{
    local label="$1" start="$SECONDS"
    shift
    "$@"
    echo "[windows] $label: $((SECONDS - start)) s"
}

_windows_libs()
{
    local stamp="$windows_prefix/.zozaruvi-libs"
    local want
    want="$(sha256sum "$root/scripts/build-windows-libs.sh" | cut -d' ' -f1)"
    [ "$(cat "$stamp" 2> /dev/null)" = "$want" ] && return 0
    windows_root_run "$root/scripts/build-windows-libs.sh" "$windows_prefix" "$root/build/windows/libs-work"
    echo "$want" > "$stamp"
}

_windows_in_build_env()
{
    windows_root_run env CCACHE_DIR="$root/build/windows/ccache" CCACHE_BASEDIR="$root" "$@"
}

# windows_build_configure BUILD_DIR [CMAKE_ARGS...]: the root, the libraries, then CMake, every
# time, so that a folder configured by the other script takes this one's options too.
windows_build_configure()
{
    local build_dir="$1"
    shift
    windows_root_ensure
    _windows_time "static png and jpeg" _windows_libs
    mkdir -p "$build_dir"
    _windows_time "configure" _windows_in_build_env cmake -S "$root" -B "$build_dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/packaging/mingw/toolchain.cmake" \
        -DZOZARUVI_MINGW_PREFIX="$windows_prefix" "$@" > "$build_dir.configure.log" 2>&1 \
        || { tail -n 40 "$build_dir.configure.log" >&2; return 1; }
}

# windows_build_targets BUILD_DIR TARGET...
windows_build_targets()
{
    local build_dir="$1"
    shift
    _windows_time "build ($*)" _windows_in_build_env cmake --build "$build_dir" --parallel 2 --target "$@"
}

# windows_aax_setup: with ZOZARUVI_AAX_SDK_PATH set (the AAX SDK folder of upstream JUCE 8.0.6, or
# a .tar.xz of it), prepares that SDK and sets windows_aax_option and windows_aax_targets for the
# AAX module; without it, both leave AAX out (also from a folder configured with it before).
windows_aax_setup()
{
    windows_aax_targets=()
    windows_aax_option=(-DZOZARUVI_AAX_SDK_PATH=)
    [ -n "${ZOZARUVI_AAX_SDK_PATH:-}" ] || return 0
    local sdk
    sdk="$("$root/scripts/prepare-aax-sdk.sh" "$ZOZARUVI_AAX_SDK_PATH")"
    windows_aax_option=(-DZOZARUVI_AAX_SDK_PATH="$sdk")
    windows_aax_targets=(Zozaruvi_AAX)
}
