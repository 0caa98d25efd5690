#!/usr/bin/env bash
# Sets up this machine, builds the suite and starts it on its embedded default:
# the server KestrovaHub on port 9000 over the office database in its program folder.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --parallel "$(nproc)"

if [ -x build/server/kestrova-initdb ]; then
    build/server/kestrova-initdb build/server/
fi
exec build/server/KestrovaHub "$@"
