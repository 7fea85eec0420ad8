#!/usr/bin/env bash
# Starts the card manager on the default device (VELNOR_DEVICE, else ~/.local/share/velnor).
set -euo pipefail
bin=$(realpath "${1:-build/bin}")
if [ ! -x "$bin/velnor" ]; then
  echo "The card manager is not built in $bin." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${VELNOR_DISPLAY:-}" != "headless" ]; then
  echo "No display here (DISPLAY is not set): the card manager runs on its headless screen" >&2
  echo "(VELNOR_DISPLAY=headless; with a display it opens a window)." >&2
  echo "Drive it from another terminal, for example:" >&2
  echo "  $bin/uictl --title Velnor tree" >&2
  echo "  $bin/uictl --title Velnor shot velnor.png" >&2
  export VELNOR_DISPLAY=headless VELNOR_AUTOMATION=1
fi
exec "$bin/velnor"
