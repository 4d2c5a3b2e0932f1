# Shared set-up of scripts/test and scripts/run: installs what is missing, configures and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 4)}"
# ccache keys paths relative to the checkout, so two checkouts of the project share cached objects.
export CCACHE_BASEDIR="$ROOT"

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev libtiff-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  imagemagick python3 python3-pil python3-numpy netpbm libtiff-tools giflib-tools libgif-dev gifsicle pngcheck
  libjpeg-turbo-progs poppler-utils gdk-pixbuf-tests icoutils ccache xclip
  openbox xdotool x11-utils xterm libxcb-xtest0-dev libxcb-xfixes0-dev libxcb-shm0-dev libxcb-xkb-dev
  libxcb-keysyms1-dev libxkbcommon-dev x11-xkb-utils
  desktop-file-utils
  scrot maim
  wmctrl libxcb1-dev
  trayer
  python3-tk python3-gi gir1.2-gtk-3.0
  adwaita-icon-theme shared-mime-info
  xdg-utils libglib2.0-bin
  fonts-dejavu-core
  libcups2-dev cups cups-client cups-daemon
  parcellite
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure_build DIR [cmake options...]: configures once (again only when options change), then builds
# (only the targets in BUILD_TARGETS when that is set).
configure_build() {
  local dir="$1"; shift
  local opts=("$@")
  if [ "${CI:-}" = "true" ]; then opts+=(-DQUOREL_WERROR=ON); fi
  # Rebuilds of unchanged sources (a second tree, a fresh checkout on the same machine) come from the cache.
  if command -v ccache >/dev/null; then opts+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  local stamp="$dir/.quorel-options"
  local want="${opts[*]}"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
    echo "$want" > "$stamp"
  fi
  cmake --build "$dir" -j "$JOBS" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
}

# The build trees, by folder name under the checkout, with their CMake options. A new tree is one more
# entry here, built with build_tree.
declare -A TREE_OPTIONS=(
  [build]="-DCMAKE_BUILD_TYPE=RelWithDebInfo"
  [build-asan]="-DCMAKE_BUILD_TYPE=Debug -DQUOREL_SANITIZE=ON -DQUOREL_GUI=OFF -DQUOREL_BENCH=OFF"
  [build-tsan]="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOREL_TSAN=ON -DQUOREL_GUI=OFF -DQUOREL_BENCH=OFF"
  [build-fuzz]="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUOREL_FUZZ=ON -DQUOREL_GUI=OFF -DQUOREL_TESTS=OFF -DQUOREL_BENCH=OFF"
  # The program alone under AddressSanitizer and UndefinedBehaviorSanitizer, for the soak run.
  [build-soak]="-DCMAKE_BUILD_TYPE=Debug -DQUOREL_SANITIZE=ON -DQUOREL_TESTS=OFF -DQUOREL_BENCH=OFF"
)

# What the program needs to start and run: the program, the editor on its own, and the help pages they
# open (pictures, cursors and icons are compiled into both).
PROGRAM_TARGETS="quorel quoreledit help_pages"

# build_tree NAME [TARGET...]: configures the tree NAME (once; again when its options change) and builds
# the targets named, or all of it when none is named.
build_tree() {
  local name="$1"; shift
  if [ -z "${TREE_OPTIONS[$name]+set}" ]; then
    echo "no build tree named $name (see TREE_OPTIONS in scripts/common.sh)" >&2
    return 1
  fi
  local opts
  read -ra opts <<< "${TREE_OPTIONS[$name]}"
  BUILD_TARGETS="$*" configure_build "$ROOT/$name" "${opts[@]}"
}
