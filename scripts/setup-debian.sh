#!/usr/bin/env bash
# Installs what the project needs on Debian (as root).
#
#   scripts/setup-debian.sh --main   what the programs need to build and run
#   scripts/setup-debian.sh          that and everything the tests, benchmarks
#                                    and fuzzers use (independent readers, Xvfb,
#                                    clang, lintian...)
set -euo pipefail
main=(
  cmake g++ make pkg-config ccache
  libfreetype-dev libfontconfig-dev libjpeg62-turbo-dev libpng-dev libcairo2-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  # the Qt application, its Japanese standard dialogs and its translations (lrelease)
  qt6-base-dev qt6-translations-l10n qt6-tools-dev qt6-l10n-tools
)
tests=(
  libgtest-dev libbenchmark-dev
  # the real program under a virtual screen
  xvfb xauth xdotool xclip
  # independent readers used by the tests as oracles, each with what it needs to work (packages
  # go in without their recommendations): wmf2svg's fonts are fonts-urw-base35, SVG becomes pixels
  # through rsvg-convert (librsvg2-bin), ImageMagick's identify checks pictures, pdftoppm reads PDF
  python3-ezdxf libwmf-bin fonts-urw-base35 libemf2svg-dev imagemagick librsvg2-bin poppler-utils
  # the office suite's drawing program reads our EMF and DXF as a user's documents do
  libreoffice-core libreoffice-draw
  # a scheduler running ox-convert batches (tests/cli_tools, docs/batch.md)
  parallel
  # installing into the desktop: the desktop-entry checker, the MIME database and its
  # lookups (gio, xdg-mime); the Debian packages: what `cpack -G DEB` calls (dpkg-shlibdeps)
  # and the checker of packages
  desktop-file-utils shared-mime-info libglib2.0-bin xdg-utils dpkg-dev lintian
  # fuzzing: clang with libFuzzer and the sanitizer runtimes, llvm-symbolizer
  clang libclang-rt-dev llvm
)
case "${1:-}" in
  --main) packages=("${main[@]}") ;;
  "") packages=("${main[@]}" "${tests[@]}") ;;
  *) sed -n 2,8p "$0"; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
