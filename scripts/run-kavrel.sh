#!/usr/bin/env bash
# Installs what is needed, builds the programs, makes an installation in the program
# folder when there is none, and starts Kavrel on the simulated bench.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVREL_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
# The program folder lives outside the build tree: removing build/ never removes records
# or the bench's state.
export KAVREL_HOME="${KAVREL_HOME:-$HOME/kavrel}"
mkdir -p "$KAVREL_HOME"
bin=build/release/bin
if [ ! -f "$KAVREL_HOME/settings.ini" ]; then
  "$bin/kavrel-setup" --home "$KAVREL_HOME"
  echo "kavrel: the new installation holds the public default database password, service and expert codes (README.md); change them with $bin/kavrel-setup --home $KAVREL_HOME --database-password, --service-code, --expert-code"
fi
exec "$bin/kavrel"
