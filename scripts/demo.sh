#!/usr/bin/env bash
# Builds the library and runs the demo session against the simulated host and price feed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target demo_session
./build/default/examples/demo_session
