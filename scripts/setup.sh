#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running test_qvx need.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libmimalloc-dev libpixman-1-dev
  libcli11-dev nlohmann-json3-dev libboost-math-dev libssl-dev
  xvfb xauth xdotool xclip x11-utils x11-apps imagemagick
  desktop-file-utils libxml2-utils
  help2man man-db python3-jsonschema
  fonts-liberation fonts-dejavu-core
  chromium-headless-shell
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
