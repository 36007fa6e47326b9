# Shared set-up of ./run and ./test (sourced, not run): installs the Debian
# packages that are missing, then configures and builds into build/.
# Usage: vx_setup <build targets...>

VX_PACKAGES_BUILD="cmake make g++ pkg-config libsdl2-dev libx11-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri nlohmann-json3-dev libgtest-dev libbenchmark-dev libfreetype-dev fonts-dejavu-core"
VX_PACKAGES_TEST="xvfb xdotool x11-apps python3"

vx_install_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing Debian packages: ${missing[*]}" >&2
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo="sudo"
        else
            echo "error: these packages are missing and this user is not root and has no sudo: ${missing[*]}" >&2
            return 1
        fi
    fi
    $sudo apt-get update -qq >&2 &&
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

vx_build() {
    local jobs
    jobs=$(nproc 2>/dev/null || echo 2)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
        cmake --build build -j"$jobs" --target "$@"
}
