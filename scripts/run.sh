#!/usr/bin/env bash
# Starts the card manager; until it is built, the command-line companion's overview of the
# device stands in for it.
set -euo pipefail
bin=${1:-build/bin}
if [ -x "$bin/velnor" ]; then
  exec "$bin/velnor"
elif [ -x "$bin/velnorctl" ]; then
  exec "$bin/velnorctl" list
else
  echo "Built into $bin; no card manager or companion program is built yet." >&2
fi
