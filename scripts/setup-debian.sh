#!/usr/bin/env bash
# Installs what the project needs to build, run and test on Debian (as root).
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  libfreetype-dev libfontconfig-dev libjpeg62-turbo-dev libpng-dev libdeflate-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  libgtest-dev libbenchmark-dev libcairo2-dev
  # the Qt application, its Japanese standard dialogs, and the real program under a virtual screen
  qt6-base-dev qt6-translations-l10n xvfb xauth xdotool xclip
  # independent readers used by the tests as oracles, each with what it needs to work (packages
  # go in without their recommendations): wmf2svg's fonts are fonts-urw-base35, SVG becomes pixels
  # through rsvg-convert (librsvg2-bin), ImageMagick's identify checks pictures, pdftoppm reads PDF
  python3-ezdxf libwmf-bin fonts-urw-base35 libemf2svg-dev imagemagick librsvg2-bin poppler-utils
  # the office suite's drawing program reads our EMF and DXF as a user's documents do
  libreoffice-core libreoffice-draw
  # installing into the desktop: the desktop-entry checker, the MIME database and its
  # lookups (gio, xdg-mime), and what `cpack -G DEB` calls (dpkg-shlibdeps)
  desktop-file-utils shared-mime-info libglib2.0-bin xdg-utils dpkg-dev
  # fuzzing: clang with libFuzzer and the sanitizer runtimes, llvm-symbolizer
  clang libclang-rt-dev llvm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
