#!/usr/bin/env bash
# Installs what is missing, builds the client and the local stand-in service,
# starts the service with a demo account and runs the client against it until
# Ctrl+C. The tests are not built here: ./test.sh builds and runs them.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXIL_SANITIZE=none >/dev/null
echo "Building the client and the stand-in service (the first build takes a while)..."
cmake --build build-run --parallel "$(nproc)" --target Vexil localservice

login=demo@example.com
run=$PWD/build-run/demo
data=$run/service-data
mkdir -p "$data"
exec 3< <(exec build-run/localservice/localservice --data "$data")
service_pid=$!
watcher_pid=
trap 'kill $watcher_pid "$service_pid" 2>/dev/null || true' EXIT
read -r -u 3 line
port=${line##*:}
service=http://127.0.0.1:$port
# The service keeps its accounts in its data folder: a later run finds the
# demo account there.
if ! curl -fsS -o /dev/null -d "login=$login" "$service/admin/tree" 2>/dev/null; then
  curl -fsS -o /dev/null -d "login=$login" -d password=demo "$service/admin/account"
fi

# The demo user's folders stay under build-run, away from the real ones; so
# does the runtime folder, so that the demo runs beside an installed client.
export HOME=$run/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
if [[ -n "${WAYLAND_DISPLAY:-}" && "$WAYLAND_DISPLAY" != /* && -n "${XDG_RUNTIME_DIR:-}" ]]; then
  # The display's socket stays where the session has it.
  export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
fi
export XDG_RUNTIME_DIR=$run/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
sync_folder=$HOME/Vexil

# The client takes the service's address (host and port: the history
# requests use it too) from host.txt and its switches from params.txt, both
# beside the program.
printf '127.0.0.1:%s\n' "$port" > build-run/app/host.txt
(umask 077 && printf '%s\n' -test "-login=$login" -password=demo \
  "-sync_folder=$sync_folder" > build-run/app/params.txt)
chmod 600 build-run/app/params.txt

# The client reports its sync passes through its test interface while a
# driver announces itself there; this script is that driver.
client_data=$XDG_DATA_HOME/Vexil
events=$client_data/SyncTester
mkdir -p -m 700 "$client_data" "$events"
rm -f "$events"/*.event
touch "$events/SyncTester.pid"
log=$client_data/errors.log
# Signed in: the client fetches the account's data, the step after a sign-in
# the service accepted (the service's request log is this run's own).
(
  signed_in= synced=
  while [[ -z "$signed_in" || -z "$synced" ]]; do
    if [[ -z "$signed_in" ]] && curl -fsS "$service/admin/requests" 2>/dev/null |
      grep -qF $'\tgetAccountInfo\t'"$login||"; then
      signed_in=1
      echo "Signed in as $login."
    fi
    if [[ -n "$signed_in" && -z "$synced" ]] &&
      grep -qs STATUS_SYNC_FINISH "$events"/*.event; then
      synced=1
      echo "The first sync has ended ($sync_folder)."
    fi
    sleep 0.5
  done
) &
watcher_pid=$!

echo "Demo service on 127.0.0.1:$port (login $login, password demo)"
echo "Local sync folder:          $sync_folder"
echo "The account's files:        curl -s -d login=$login $service/admin/tree | cut -f1-4"
echo "Client log:                 $log"
echo "Press Ctrl+C to stop."
build-run/app/Vexil "$@" || true
