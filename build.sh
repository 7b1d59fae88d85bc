#!/usr/bin/env bash
# Installs what is missing, builds the plug-in in every format this machine can build, and
# says where the results are.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="$root/build/release"
jobs="$(nproc)"

"$root/scripts/install-deps.sh"

export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --parallel "$jobs"

artefacts="$build_dir/Zozaruvi_artefacts/Release"
echo
echo "Built:"
echo "  VST3 bundle:    $artefacts/VST3/Zozaruvi.vst3"
echo "  LV2 bundle:     $artefacts/LV2/Zozaruvi.lv2"
echo "  Standalone app: $artefacts/Standalone/Zozaruvi"
echo "  Renderer:       $build_dir/tools/render/zozaruvi-render"
echo
echo "To install for this user (~/.vst3, ~/.lv2, ~/.local/bin):  cmake --install \"$build_dir\""
echo

# Hear the effect without a host: the built-in loop, dry and processed.
render_dir="$build_dir/render"
mkdir -p "$render_dir"
"$build_dir/tools/render/zozaruvi-render" --quiet --out-dir "$render_dir"
echo "Built-in loop rendered:"
echo "  Dry:       $render_dir/zozaruvi-loop-dry.wav"
echo "  Processed: $render_dir/zozaruvi-loop-processed.wav"
