#!/usr/bin/env bash
# Installs the Debian packages that building and running the two programs need.
#   scripts/install-deps.sh          the programs alone (what run.sh uses)
#   scripts/install-deps.sh --all    also what the tests and benchmarks use (what test.sh uses)
# Safe to run again: only missing packages are installed.
set -euo pipefail

# Building KestrovaHub, Kestrova and kestrova-initdb, and what they load at run time: the
# GStreamer elements of the capture and viewer pipelines (x264enc from ugly, h264parse and
# srtsink from bad, avdec_h264 and avenc_aac from libav, ximagesrc, v4l2src and matroskamux
# from good, the sound outputs from pulseaudio and base) and a font for the windows. Help
# opens its pages with the desktop's web browser, which this does not install.
PROGRAM_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libxcb1-dev
    libsqlite3-dev libzip-dev zlib1g-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pulseaudio
    fonts-dejavu-core
)

# What test.sh adds (--all):
# - GoogleTest, for every test program;
# - Xvfb and xauth (xvfb-run), xsetroot and the X utilities, for the tests on X11 displays;
# - ffmpeg (ffprobe reads the served streams), unzip and zip (the archive tests);
# - gst-launch-1.0, for stream_bench's plain pipeline;
# - git, Qt's OpenGL module headers and GStreamer's X11 sinks, which no build or test needs
#   today; they stay here so a development machine keeps them;
# - sqlite3, the reference of engine_bench; PostgreSQL and libpq, of request_bench; Redis,
#   of fanout_bench; clang with its runtime, for the middleware's fuzzer.
TEST_PACKAGES=(
    git libgtest-dev libgmock-dev libqt6opengl6-dev
    xvfb xauth x11-utils x11-xserver-utils
    ffmpeg zip unzip sqlite3
    gstreamer1.0-tools gstreamer1.0-x
    libpq-dev postgresql redis-server
    clang libclang-rt-14-dev
)

PACKAGES=("${PROGRAM_PACKAGES[@]}")
case "${1:-}" in
    "") ;;
    --all) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
    *)
        echo "usage: $0 [--all]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
