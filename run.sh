#!/usr/bin/env bash
# Installs what is missing, builds, starts the local stand-in service with a
# demo account and runs the client against it until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXIL_SANITIZE=none >/dev/null
cmake --build build-run --parallel "$(nproc)"

run=$PWD/build-run/demo
data=$run/service-data
mkdir -p "$data"
exec 3< <(build-run/localservice/localservice --data "$data")
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true' EXIT
read -r -u 3 line
port=${line##*:}
curl -fsS -o /dev/null -d login=demo@example.com -d password=demo \
  "http://127.0.0.1:$port/admin/account" || true

# The demo user's folders stay under build-run, away from the real ones.
export HOME=$run/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME"
sync_folder=$HOME/Vexil

# The client takes the service's address (host and port: the history
# requests use it too) from host.txt and its switches from params.txt, both
# beside the program.
printf '127.0.0.1:%s\n' "$port" > build-run/app/host.txt
(umask 077 && printf '%s\n' -test -login=demo@example.com -password=demo \
  "-sync_folder=$sync_folder" > build-run/app/params.txt)
chmod 600 build-run/app/params.txt

echo "Demo service on 127.0.0.1:$port (login demo@example.com, password demo)"
echo "Local sync folder:          $sync_folder"
echo "The service keeps files in: $data"
echo "Client log:                 $XDG_DATA_HOME/Vexil/errors.log"
echo "Press Ctrl+C to stop."
build-run/app/Vexil "$@" || true
