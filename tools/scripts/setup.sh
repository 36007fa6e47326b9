# Shared set-up of ./run and ./test (sourced, not run): installs the Debian
# packages that are missing, then configures and builds into build/ (and, for
# ./test, the sanitizer build in build-asan/).
# Usage: vx_install_packages <packages...>; vx_build <targets...>;
#        vx_build_asan

VX_PACKAGES_BUILD="cmake make g++ pkg-config libsdl2-dev libx11-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri nlohmann-json3-dev libassimp-dev libstb-dev libgtest-dev libbenchmark-dev libembree-dev libfreetype-dev fonts-dejavu-core xfonts-base"
VX_PACKAGES_TEST="xvfb xdotool x11-apps x11-utils python3"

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

# The unit and tool test programs (and vxtool, which the tool tests run) with
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, in
# build-asan/. Every report stops the program with a non-zero status (see
# VX_SANITIZER_ENV for the run-time options ./test sets).
VX_SANITIZER_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
VX_SANITIZER_ENV="ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 LSAN_OPTIONS=report_objects=1"

vx_build_asan() {
    local jobs targets="vxtool" d
    jobs=$(nproc 2>/dev/null || echo 2)
    for d in tests/unit/*/; do
        compgen -G "$d*.cpp" >/dev/null && targets="$targets test_$(basename "$d")"
    done
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$VX_SANITIZER_FLAGS" \
        -DCMAKE_EXE_LINKER_FLAGS="$VX_SANITIZER_FLAGS" >/dev/null &&
        cmake --build build-asan -j"$jobs" --target $targets
}
