# Sourced by the build scripts: compiler cache settings shared by every build
# folder of the checkout (the top CMakeLists.txt uses ccache when installed).
# Paths under the checkout are hashed relative to it, so build/, build-asan/
# and another clone of the project share their results.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
