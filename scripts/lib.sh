# What the scripts share. Source it; it leaves the shell in the project's root.

cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_packages=(g++ cmake ninja-build libgtest-dev libgmock-dev)

# Other tools, which make the tests' streams (scripts/make-fixtures) and judge what we write.
fixture_packages=(ffmpeg mjpegtools mpeg2dec dvdauthor gstreamer1.0-tools gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good gstreamer1.0-plugins-bad)

# need PACKAGE...: installs those of the Debian packages that are missing.
need() {
    local package missing=() sudo=()
    for package; do
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    ((EUID == 0)) || sudo=(sudo)
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# build [-DNAME=VALUE...] PRESET [TARGET...]: configures and builds into build/PRESET. The settings
# stay in that folder's cache, as do those of any configuration before.
build() {
    local settings=()
    while [[ $1 == -D* ]]; do
        settings+=("$1")
        shift
    done
    local preset=$1
    shift
    cmake --preset "$preset" "${settings[@]}" --log-level=WARNING >/dev/null
    cmake --build --preset "$preset" ${1:+--target "$@"}
}
