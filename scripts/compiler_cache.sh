# Sourced by the scripts that build (from the repository's root, after scripts/setup): sets
# `launcher` to the options that make ccache, when present, the compiler launcher of a
# configuration, unless the caller chose a launcher. The cache takes paths below the clone as
# relative and leaves the build folder out of its keys, so another clone of the tree, or a fresh
# one, finds what this one compiled.
compiler_cache() {
  launcher=()
  if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  fi
}
