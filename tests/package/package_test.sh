#!/usr/bin/env bash
# The Debian packages as a user gets them:
# 1. `cpack -G DEB` makes three (libkdvcl1-1, libkdvcl1-dev, ox) with the
#    fields, files and library names Debian asks for, and lintian finds no
#    error in them (its warnings are printed);
# 2. as root, under CI or with OX_PACKAGE_INSTALL=1 (it changes the system):
#    apt installs them, ox starts on a virtual screen and is closed from its
#    menu, a user who is not root converts the sample, the packages are
#    removed and purged, and no file of theirs is left.
#
#   package_test.sh CPACK BUILD_DIR SOURCE_DIR LIBDIR VERSION
set -euo pipefail
cpack=$1 bin=$2 src=$3 libdir=$4 version=$5
deb_version="$version-1"
work="$(mktemp -d "${TMPDIR:-/tmp}/ox-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }
need() {
  command -v "$1" >/dev/null && return 0
  echo "package: $1 is missing" >&2
  if [ -n "${CI:-}" ]; then exit 1; fi
  exit 77
}
need dpkg-deb
need dpkg-shlibdeps
need lintian

# --- 1. The packages -------------------------------------------------------
"$cpack" -G DEB -B "$work/debs" --config "$bin/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
arch="$(dpkg --print-architecture)"
declare -A deb
for p in ox libkdvcl1-1 libkdvcl1-dev; do
  deb[$p]="$work/debs/${p}_${deb_version}_${arch}.deb"
  [ -f "${deb[$p]}" ] || { ls "$work/debs"; fail "no package $p $deb_version"; }
done
[ "$(ls "$work"/debs/*.deb | wc -l)" = 3 ] || fail "more packages than three: $(ls "$work/debs")"

field() { dpkg-deb -f "${deb[$1]}" "$2"; }
has() { grep -qF -- "$2" <<<"$1" || fail "$3: no \"$2\" in: $1"; }
for p in ox libkdvcl1-1 libkdvcl1-dev; do
  [ "$(field $p Version)" = "$deb_version" ] || fail "$p: version $(field $p Version)"
  maint="$(field $p Maintainer)"
  [[ $maint =~ ^[^@]+\ \<[^@]+@[^@]+\.[a-z]+\>$ && $maint != *localhost* ]] || fail "$p: maintainer $maint"
done
kernel_dep="libkdvcl1-1 (= $deb_version)"
ox_deps="$(field ox Depends)"
for d in "$kernel_dep" fonts-ipafont-gothic fonts-ipafont-mincho; do has "$ox_deps" "$d" "ox Depends"; done
if [ -x "$bin/bin/ox" ]; then has "$ox_deps" libqt6widgets6 "ox Depends"; fi
# The platform library draws with Cairo and FreeType, in the kernel's package.
for d in libcairo2 libfreetype6 libfontconfig1 libpng16-16; do
  has "$(field libkdvcl1-1 Depends)" "$d" "libkdvcl1-1 Depends"
done
has "$(field libkdvcl1-dev Depends)" "$kernel_dep" "libkdvcl1-dev Depends"
[ "$(field libkdvcl1-1 Section)" = libs ] || fail "libkdvcl1-1: section $(field libkdvcl1-1 Section)"
[ "$(field libkdvcl1-dev Section)" = libdevel ] || fail "libkdvcl1-dev: section"

# Each file in one package, each package with what belongs to it.
for p in ox libkdvcl1-1 libkdvcl1-dev; do
  dpkg-deb -c "${deb[$p]}" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' >"$work/$p.files"
done
dup="$(sort "$work"/*.files | uniq -d)"
[ -z "$dup" ] || fail "files in two packages: $dup"
lib="usr/$libdir"
expect() {
  local p=$1; shift
  for f in "$@"; do grep -qx -- "$f" "$work/$p.files" || fail "$p lacks $f"; done
}
expect libkdvcl1-1 "$lib/libkdvcl1.so.1" "$lib/libkdvcl1.so.1.0.0" "$lib/ox/liboxplatform.so" \
  usr/share/ox/fonts/60-ox-ms-aliases.conf usr/share/doc/libkdvcl1-1/copyright \
  usr/share/doc/libkdvcl1-1/changelog.Debian.gz
expect libkdvcl1-dev "$lib/libkdvcl1.so" "$lib/pkgconfig/kdvcl1.pc" usr/include/kdvcl1/kdvcl1.h \
  usr/include/kdvcl1/kdvcl1_records.h usr/include/kdvcl1/kdvcl1_chunks.h usr/include/kdvcl1/kdvcl1_jww.h \
  usr/share/doc/libkdvcl1-dev/copyright
expect ox usr/bin/ox-convert usr/bin/ox-jwcinfo usr/bin/ox-jwcrender usr/bin/ox-emfplay \
  usr/share/ox/dxf/dxf_hdrs.dat usr/share/mime/packages/ox.xml usr/share/applications/ox.desktop \
  usr/share/thumbnailers/ox.thumbnailer usr/share/icons/hicolor/scalable/apps/ox.svg \
  usr/share/man/man1/ox-convert.1.gz usr/share/man/man1/ox-jwcinfo.1.gz usr/share/doc/ox/copyright \
  usr/share/doc/ox/changelog.Debian.gz
if [ -x "$bin/bin/ox" ]; then expect ox usr/bin/ox usr/share/ox/help/ox.html usr/share/man/man1/ox.1.gz; fi
# The library by its interface's name; the copyright in Debian's machine-readable form.
dpkg-deb -x "${deb[libkdvcl1-1]}" "$work/x"
soname="$(readelf -d "$work/x/$lib/libkdvcl1.so.1.0.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
[ "$soname" = libkdvcl1.so.1 ] || fail "SONAME $soname"
head -n 1 "$work/x/usr/share/doc/libkdvcl1-1/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"

# lintian: no error; the warnings and notes are shown.
lintian_rc=0
lintian --tag-display-limit 0 --fail-on error "${deb[@]}" >"$work/lintian.log" 2>&1 || lintian_rc=$?
cat "$work/lintian.log"
[ $lintian_rc = 0 ] || fail "lintian finds errors (exit $lintian_rc)"
echo "package: three packages, $(grep -c '^W:' "$work/lintian.log" || true) lintian warnings, no error"

# --- 2. Installed, used and purged -----------------------------------------
if [ "$(id -u)" != 0 ] || { [ -z "${CI:-}" ] && [ -z "${OX_PACKAGE_INSTALL:-}" ]; }; then
  echo "package: installing skipped (as root with CI or OX_PACKAGE_INSTALL=1)"
  exit 0
fi
need apt-get
need xvfb-run
need xdotool
need runuser
ours=(ox libkdvcl1-dev libkdvcl1-1)
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@"; }
for p in "${ours[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed; then apt_get purge "$p" >/dev/null; fi
done
places=(/usr /etc /opt /var/lib/ox /root/.config/ox)
snapshot() { { find "${places[@]}" -xdev 2>/dev/null || true; } | sort; }  # some places may not exist
snapshot >"$work/before"
apt_get install --no-install-recommends "${deb[@]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt cannot install the packages"; }

# A user who is not root converts the sample (the DXF through the installed template).
chmod 755 "$work"
mkdir -p "$work/user"
cp "$src/examples/sample.jwc" "$work/user/"
chown -R nobody "$work/user"
as_user() { runuser -u nobody -- env HOME="$work/user" XDG_CONFIG_HOME="$work/user/config" "$@"; }
for kind in png emf dxf; do
  as_user ox-convert "$work/user/sample.jwc" "$work/user/sample.$kind" || fail "ox-convert to $kind as a user"
done
[ "$(head -c 4 "$work/user/sample.png" | tail -c 3)" = PNG ] || fail "the PNG is none"
grep -q HEADER "$work/user/sample.dxf" || fail "the DXF has no header"
as_user ox-jwcinfo "$work/user/sample.jwc" >/dev/null 2>&1 || fail "ox-jwcinfo as a user"

# ox on a virtual screen, as root, closed from its File menu: its settings go to
# root's configuration folder, never beside the installed program.
if [ -x "$bin/bin/ox" ]; then
  cat >"$work/ox-run.sh" <<'RUN'
set -euo pipefail
QT_QPA_PLATFORM=xcb ox "$1" >"$2/ox.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  wid="$(xdotool search --onlyvisible --name '(^| — )ox$' 2>/dev/null | head -n 1 || true)"
  [ -n "$wid" ] && break
  kill -0 $pid 2>/dev/null || { cat "$2/ox.log"; echo "ox ended at once" >&2; exit 1; }
  sleep 0.2
done
[ -n "$wid" ] || { kill $pid; echo "ox shows no window" >&2; exit 1; }
sleep 1.5
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
xdotool key alt+f
sleep 0.5
xdotool key x
for _ in $(seq 75); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
if kill -0 $pid 2>/dev/null; then kill $pid; echo "ox did not end from its menu" >&2; exit 1; fi
wait $pid
RUN
  XDG_CONFIG_HOME="$work/rootconfig" xvfb-run -a -s "-screen 0 1024x768x24" \
    bash "$work/ox-run.sh" "$work/user/sample.jwc" "$work" || fail "ox under Xvfb"
  [ -f "$work/rootconfig/ox/ox.ini" ] || fail "ox kept no settings in the configuration folder"
  [ ! -e /usr/bin/ox.ini ] || fail "ox wrote its settings beside the installed program"
fi

apt_get remove "${ours[@]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt remove"; }
# A package without configuration files is gone once removed: purge the rest.
known=()
for p in "${ours[@]}"; do dpkg-query -W "$p" >/dev/null 2>&1 && known+=("$p"); done
if [ ${#known[@]} -gt 0 ]; then
  apt_get purge "${known[@]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt purge"; }
fi
for p in "${ours[@]}"; do
  ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed || fail "$p is still installed"
done
snapshot >"$work/after"
# What is new and belongs to no package (a dependency the install brought
# is the system's), leaving out the caches the desktop's triggers rebuild.
left=()
while IFS= read -r f; do
  case "$f" in
    */icon-theme.cache | */mimeinfo.cache | /usr/share/mime/* | /etc/ld.so.cache) continue ;;
  esac
  dpkg -S "$f" >/dev/null 2>&1 || left+=("$f")
done < <(comm -13 "$work/before" "$work/after")
[ ${#left[@]} = 0 ] || fail "left after the purge: ${left[*]}"
for f in /usr/share/mime/application/x-jwc.xml /usr/share/mime/application/x-jww.xml; do
  [ ! -e "$f" ] || fail "left after the purge: $f"
done
gone="$(comm -23 "$work/before" "$work/after" | grep -v -e '/icon-theme.cache$' -e '^/usr/share/mime/' || true)"
[ -z "$gone" ] || fail "gone after the purge, though there before: $gone"
echo "package: installed, used as root and as a user, purged, nothing left"
