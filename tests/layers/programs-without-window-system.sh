#!/usr/bin/env bash
# The programs that work without a screen load no part of the window system: their whole
# library closure (ldd) holds neither the window system, GDI, nor the libraries GDI draws with.
# The card manager is checked the other way round, so a broken ldd cannot pass the test.
set -euo pipefail
bin="$1"
window_system='libvelnor_platform_(ui|gdi|display|controls|menus|shell|framework)\.so|libfreetype|libpng|libSDL2'

closure() { ldd "$1" | awk '{print $1}'; }

status=0
for program in velnorctl devhost dismount cryptdisk.so; do
  if found=$(closure "$bin/$program" | grep -E "$window_system"); then
    echo "$program loads the window system: $(echo "$found" | tr '\n' ' ')"
    status=1
  fi
done
if ! closure "$bin/velnor" | grep -qE 'libvelnor_platform_gdi\.so'; then
  echo "the card manager's closure lacks GDI: the check itself is broken"
  status=1
fi
exit $status
