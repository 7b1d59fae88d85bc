#!/usr/bin/env bash
# Cross-builds static png and jpeg for Windows from Debian 13's source packages, into PREFIX.
# Runs inside the Debian 13 root (scripts/windows-root.sh), with its deb-src list.
#     build-windows-libs.sh PREFIX WORK_DIR
set -euo pipefail

prefix="$1"
work="$2"
host=x86_64-w64-mingw32
jobs=2

rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"
# Unpacked from the .dsc when the mirror serves it; some mirrors serve only the tarballs, which are
# then unpacked by hand: the upstream tarball, with Debian's patches applied when they came too.
unpack()
{
    local package="$1" dsc orig
    apt-get source -qq --download-only "$package" > "$package.log" 2>&1 || true
    dsc="$(ls "$package"_*.dsc 2> /dev/null | head -n 1 || true)"
    if [ -n "$dsc" ]; then
        dpkg-source --no-check -x "$dsc" "$package-src" > /dev/null
        return
    fi
    orig="$(ls "$package"_*.orig.tar.* 2> /dev/null | head -n 1 || true)"
    [ -n "$orig" ] || { cat "$package.log" >&2; return 1; }
    mkdir "$package-src"
    tar -xf "$orig" -C "$package-src" --strip-components=1
    if ls "$package"_*.debian.tar.* > /dev/null 2>&1; then
        tar -xf "$package"_*.debian.tar.* -C "$package-src"
        if [ -f "$package-src/debian/patches/series" ]; then
            grep -v '^\s*\(#\|$\)' "$package-src/debian/patches/series" | while read -r patch_name _; do
                patch -d "$package-src" -p1 --batch --quiet < "$package-src/debian/patches/$patch_name"
            done
        fi
    fi
}
unpack libpng1.6
unpack libjpeg-turbo

# zlib comes from libz-mingw-w64-dev, in the tool chain's own folders.
(cd libpng1.6-src \
    && ./configure -q --host="$host" CC="$host-gcc-posix" --prefix="$prefix" --disable-shared --enable-static \
        CPPFLAGS="-I/usr/$host/include" LDFLAGS="-L/usr/$host/lib" \
    && make -s -j"$jobs" && make -s install) > png.log 2>&1 || { tail -n 30 png.log >&2; exit 1; }

# SIMD off: it needs nasm, and the module decodes only a few small images.
(cmake -S libjpeg-turbo-src -B jpeg-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 -DCMAKE_C_COMPILER="$host-gcc-posix" \
        -DCMAKE_RC_COMPILER="$host-windres" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    && cmake --build jpeg-build --parallel "$jobs" && cmake --install jpeg-build) > jpeg.log 2>&1 \
    || { tail -n 30 jpeg.log >&2; exit 1; }
# Debian's JUCE includes the library's internal header as well.
cp libjpeg-turbo-src/jpegint.h "$prefix/include/"

rm -rf "$work"
