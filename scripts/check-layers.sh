#!/usr/bin/env bash
# Fails when a source file reaches a layer above its own, or when the global Session() is
# called below the session. The layers, lowest first:
#   platform < base < model < link < session < api
# A layer includes only itself and the layers below it. tools/, tests/, bench/, fuzz/ and
# examples/ may use any layer and are not checked.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(platform base model link session api)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

failures=0
report() {
  echo "$1"
  failures=$((failures + 1))
}

while IFS= read -r file; do
  own="${file#src/}"
  own="${own%%/*}"
  [[ -n "${rank[$own]+set}" ]] || { report "$file: not in a layer folder (src/{${layers[*]}})"; continue; }
  while IFS=: read -r line target; do
    reached="${target%%/*}"
    [[ -n "${rank[$reached]+set}" ]] || continue
    if ((rank[$reached] > rank[$own])); then
      report "$file:$line: $own includes $target of the higher layer $reached"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/' || true)
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) | sort)

# The global session is looked up only by the session and the exports; every layer below
# is handed what it needs.
while IFS= read -r hit; do
  report "$hit: Session() called below the session (take the session or an interface as a parameter)"
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) -not -path 'src/session/*' -not -path 'src/api/*' |
           sort | xargs grep -nE '(^|[^A-Za-z0-9_])Session\(\)' /dev/null |
           grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' | cut -d: -f1,2 || true)

if ((failures > 0)); then
  echo "check-layers: $failures finding(s)"
  exit 1
fi
echo "check-layers: every include reaches down, no Session() below the session"
