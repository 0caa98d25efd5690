#!/usr/bin/env bash
# Sets up this machine, builds the suite and starts it on its embedded default: the server
# KestrovaHub on port 9000 over the office database in its program folder (created where
# missing, with the built-in Administrator, password "tulip"), then a client Kestrova that
# connects to it. Closing the client ends the server too. Extra arguments go to the server.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --parallel "$(nproc)"

build/server/kestrova-initdb build/server/

build/server/KestrovaHub "$@" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT

# Wait (up to 15 s) until the server listens before the client connects.
for _ in $(seq 1 150); do
    if (exec 3<>/dev/tcp/127.0.0.1/9000) 2>/dev/null; then
        break
    fi
    kill -0 "$server_pid" 2>/dev/null || { echo "KestrovaHub did not start" >&2; exit 1; }
    sleep 0.1
done

build/client/Kestrova
