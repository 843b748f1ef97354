#!/usr/bin/env bash
# Installs the Debian packages Lexora Reader needs, only those that are missing.
# Usage: scripts/install-deps.sh [--test]   (--test adds what the test suite needs: Xvfb, xdotool and a
# small window manager for the whole-program tests, opusinfo for the exported files, and the style checkers
# of scripts/check-style.sh)
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config
          qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6svg6 libqt6svg6-dev
          libespeak-ng-dev espeak-ng-data libuchardet-dev libflite1 flite1-dev libsndfile1-dev libsoxr-dev libopusenc-dev fonts-liberation
          fonts-dejavu-core)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(xvfb xauth xdotool x11-utils python3 desktop-file-utils appstream openbox
               clang-format clang-tidy shellcheck git at-spi2-core python3-pyatspi dbus opus-tools)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
