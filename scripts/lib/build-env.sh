# Sourced by the scripts that build: installs what is missing and sets up
# the compiler cache, the build folder and the configure step they share, so
# every script reuses one build and one cache.
#   root   the repository (set by the caller)
#   jobs   parallel build jobs
#   build  the build folder: $ZUVRA_BUILD_DIR, or build/ in the repository
#   zuvra_configure  configures $build for the normal build

"$root/scripts/install-deps"

# The compiler cache lives outside the clone so fresh clones reuse it.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zuvra-ccache}
export CCACHE_BASEDIR=$root
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-25G}
export CCACHE_NOHASHDIR=1
jobs=$(nproc)
build=${ZUVRA_BUILD_DIR:-$root/build}

zuvra_configure() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUVRA_WERROR=ON
}
