#!/usr/bin/env bash
# Builds the library and runs the demo session twice against the simulated host and price
# feed: the first run gets the full reference download and saves the data files, the second
# starts from them and asks for no full download (the simulator prints each logon's "Flg").
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 6 --target demo_session hostsim Corvalinx
# A fresh password for this run, known to the simulator and the demo only.
password="Demo$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')9"
export HOSTSIM_PASSWORD="$password" RAZADUR_DEMO_PASSWORD="$password"
dataFolder=$(mktemp -d)
simLog=$(mktemp)
trap 'rm -rf "$dataFolder" "$simLog"' EXIT
coproc SIM { ./build/default/tools/hostsim/hostsim --user demo --seconds 120; }
simPid=$SIM_PID
simOut=${SIM[0]}
simIn=${SIM[1]}
read -r _ _ hostPort <&"$simOut"
read -r _ _ pricePort <&"$simOut"
unset HOSTSIM_PASSWORD
echo "simulated host on port $hostPort, price feed on port $pricePort, data files in $dataFolder"
status=0
for run in 1 2; do
  echo "=== run $run"
  ./build/default/examples/demo_session "$hostPort" "$pricePort" demo "$dataFolder/" || status=$?
  ls "$dataFolder" | grep -E '^(NorqInfo|NorqCont|logon)\.dat$' | sed 's/^/saved: /'
done
# Closing its input ends the simulator, which prints what it saw.
exec {simIn}>&-
cat <&"$simOut" >"$simLog" || true
wait "$simPid" 2>/dev/null || true
echo "=== simulator"
cat "$simLog"
grep -q "no full download" "$simLog" || { echo "the second run asked for a full download"; status=1; }
exit "$status"
