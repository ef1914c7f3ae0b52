# Sourced by the scripts that run the demo session: starts and stops the simulated host and
# price feed with a fresh password known to the simulator and the demo only.
#
#   StartSimulator PROGRAM [TLS_FOLDER]
#                            sets hostPort and pricePort and exports RAZADUR_DEMO_PASSWORD;
#                            with TLS_FOLDER both servers speak TLS, with certificates made
#                            there, and caFile names the CA file a client must trust
#   StopSimulator LOG        closes the simulator's input and writes what it saw into LOG

StartSimulator() {
  local password
  password="Demo$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')9"
  export RAZADUR_DEMO_PASSWORD="$password"
  local arguments=(--user demo --seconds 120)
  if [ -n "${2:-}" ]; then arguments+=(--tls "$2"); fi
  coproc SIM { HOSTSIM_PASSWORD="$password" "$1" "${arguments[@]}"; }
  simPid=$SIM_PID
  simOut=${SIM[0]}
  simIn=${SIM[1]}
  read -r _ _ hostPort <&"$simOut"
  read -r _ _ pricePort <&"$simOut"
  caFile=""
  if [ -n "${2:-}" ]; then read -r _ caFile <&"$simOut"; fi
}

StopSimulator() {
  # Closing its input ends the simulator, which prints what it saw.
  exec {simIn}>&-
  cat <&"$simOut" >"$1" || true
  wait "$simPid" 2>/dev/null || true
}
