#!/usr/bin/env bash
# Builds the library and runs the demo session twice against the simulated host and price
# feed: the first run gets the full reference download and saves the data files, the second
# starts from them and asks for no full download (the simulator prints each logon's "Flg").
#
#   ./scripts/demo.sh [--tls]
#
# With --tls both links run over TLS, with certificates that the simulator makes for this run.
set -euo pipefail
tls=0
if [ "${1:-}" = "--tls" ]; then tls=1; fi
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 6 --target demo_session hostsim Corvalinx
source ./scripts/simulator.sh
dataFolder=$(mktemp -d)
simLog=$(mktemp)
certFolder=$(mktemp -d)
trap 'rm -rf "$dataFolder" "$simLog" "$certFolder"' EXIT
demoArgs=()
if [ "$tls" = 1 ]; then
  StartSimulator ./build/default/tools/hostsim/hostsim "$certFolder"
  demoArgs=(--tls "$caFile")
else
  StartSimulator ./build/default/tools/hostsim/hostsim
fi
echo "simulated host on port $hostPort, price feed on port $pricePort, data files in $dataFolder"
if [ "$tls" = 1 ]; then echo "both links over TLS, trusting $caFile"; fi
status=0
for run in 1 2; do
  echo "=== run $run"
  ./build/default/examples/demo_session "${demoArgs[@]}" "$hostPort" "$pricePort" demo "$dataFolder/" || status=$?
  ls "$dataFolder" | grep -E '^(NorqInfo|NorqCont|logon)\.dat$' | sed 's/^/saved: /'
done
StopSimulator "$simLog"
echo "=== simulator"
cat "$simLog"
grep -q "no full download" "$simLog" || { echo "the second run asked for a full download"; status=1; }
exit "$status"
