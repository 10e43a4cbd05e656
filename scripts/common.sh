# Sourced by the scripts: where the tree is and how to configure and build it.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

# kest_build DIR [cmake options...]: configure and build the tree into DIR. KEST_TARGETS, when set,
# names the targets to build (a pattern for grep over ninja's target list) instead of everything.
kest_build() {
  local dir=$1
  shift
  # Installed under /usr, as the Debian packages built from the tree lay it out.
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
  local targets=()
  if [[ -n "${KEST_TARGETS:-}" ]]; then
    mapfile -t targets < <(ninja -C "$dir" -t targets all | cut -d: -f1 | grep -xE "$KEST_TARGETS")
    ((${#targets[@]})) || return 0
  fi
  cmake --build "$dir" -j "$jobs" ${targets:+--target "${targets[@]}"}
}
