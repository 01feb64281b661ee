# shellcheck shell=bash
# Sourced by the scripts that build (run.sh, test.sh, release.sh, bench/figures.sh and the
# release check): the one way to set the machine up and to build.
#
#   set_up_once           runs scripts/setup.sh, once in a run: the scripts started from this
#                         one (QUORVANE_SET_UP=done in their environment) skip it
#   build_preset PRESET [TARGET...]
#                         configures PRESET and builds it, all or the targets named, with
#                         QUORVANE_JOBS jobs (one a core unless set)
_build_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

set_up_once() {
  [ "${QUORVANE_SET_UP:-}" = done ] && return 0
  bash "$_build_root/scripts/setup.sh"
  export QUORVANE_SET_UP=done
}

build_preset() {
  local preset=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  (cd "$_build_root" && cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j "${QUORVANE_JOBS:-$(nproc)}" "${targets[@]}")
}
