#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the programs need.
# Idempotent: when everything is present it prints nothing and changes nothing.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev
  libsqlcipher-dev sqlcipher libssl-dev
  libusb-1.0-0-dev libxcb1-dev libxcb-xtest0-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb x11-utils openbox icewm
  fonts-noto-cjk qt6-translations-l10n
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  # apt's own progress shows while it downloads and installs (minutes on a fresh machine).
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
