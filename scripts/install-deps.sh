#!/bin/sh
# Installs the Debian packages that building, running and testing Pulmek need, only those that are
# missing. Run as root (or with sudo available) on Debian 12.
set -eu

# Further packages can be named as arguments.
packages="g++ make cmake ninja-build qt6-base-dev qt6-webengine-dev qt6-tools-dev qt6-l10n-tools
qt6-translations-l10n libqt6sql6-sqlite libsqlite3-dev rapidjson-dev libexpat1-dev
fonts-liberation $*"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing
