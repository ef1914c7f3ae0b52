#!/usr/bin/env bash
# Builds the library and runs the demo session against the simulated host and price feed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 6 --target demo_session hostsim Corvalinx
# A fresh password for this run, known to the simulator and the demo only.
password="Demo$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')9"
export HOSTSIM_PASSWORD="$password" RAZADUR_DEMO_PASSWORD="$password"
coproc SIM { ./build/default/tools/hostsim/hostsim --user demo --seconds 60; }
simPid=$SIM_PID
simOut=${SIM[0]}
read -r _ _ hostPort <&"$simOut"
read -r _ _ pricePort <&"$simOut"
unset HOSTSIM_PASSWORD
echo "simulated host on port $hostPort, price feed on port $pricePort"
status=0
./build/default/examples/demo_session "$hostPort" "$pricePort" demo || status=$?
kill "$simPid" 2>/dev/null || true
wait "$simPid" 2>/dev/null || true
exit "$status"
