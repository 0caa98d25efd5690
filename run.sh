#!/usr/bin/env bash
# Sets up this machine for the two programs, builds them and starts the suite on its embedded
# default: the server KestrovaHub on port 9000 over the office database in its program folder
# (created where missing, with the built-in Administrator, password "tulip"), then a client
# Kestrova that connects to it. Closing the client ends the server too. Extra arguments go to
# the server. Only the programs are built; ./test.sh builds and runs the tests.
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of build jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")"

# Both programs open windows on an X display; without one they could only fail after the
# build. Say so at once.
if [ -z "${DISPLAY:-}" ]; then
    echo "run.sh: Kestrova needs a desktop session (no DISPLAY is set): run it from a desktop's terminal, or on a virtual display with 'xvfb-run -a ./run.sh' (package xvfb)." >&2
    exit 1
fi

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF
cmake --build build --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target KestrovaHub Kestrova kestrova-initdb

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
