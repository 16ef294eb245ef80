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

# The stand-in service on a free port of 127.0.0.1, with a demo account.
data=build-run/service-data
mkdir -p "$data"
exec 3< <(build-run/localservice/localservice --data "$data")
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true' EXIT
read -r -u 3 line
port=${line##*:}
curl -fsS -o /dev/null -d login=demo@example.com -d password=demo \
  "http://127.0.0.1:$port/admin/account" || true
echo "Demo service on 127.0.0.1:$port (login demo@example.com, password demo)"
# The client takes its API host from host.txt beside the program.
printf '127.0.0.1:%s\n' "$port" > build-run/app/host.txt
build-run/app/Vexil "$@"
