#!/usr/bin/env bash
# Installs what is missing, builds, and runs the client's main job against
# the local stand-in service.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXIL_SANITIZE=none >/dev/null
cmake --build build-run --parallel "$(nproc)"
if [[ ! -x build-run/app/Vexil ]]; then
  echo "The client program is not built yet; nothing to run."
  exit 0
fi
exec build-run/app/Vexil "$@"
