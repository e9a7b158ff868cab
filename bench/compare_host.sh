#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Byte-for-byte comparison of two ormelcut-tool builds as a user runs them:
# for every cut job given and every cutter-family configuration, the export
# file (the preview text), the bytes --send delivers to a loopback cutter
# (framed device text, scan-and-cut parts), the exit codes, stderr and the
# log lines (times removed).
# Usage: bench/compare_host.sh OLD_TOOL NEW_TOOL JOB...
# (COMPARE_FAMILIES="brevan toleno" limits the configurations; "none" is the
# tool without a configuration file, whose sends pace 15 ms a packet.)
# Prints one line per difference and exits 1 when anything differs.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old=${1:?old ormelcut-tool}; new=${2:?new ormelcut-tool}; shift 2
[ $# -gt 0 ] || { echo "compare_host.sh: no jobs given" >&2; exit 2; }
tmp=$(mktemp -d); trap '[ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"' EXIT

# Receives one connection's bytes into $1; prints the port once listening.
cat >"$tmp/listen.py" <<'PY'
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
with open(sys.argv[1], "wb") as f:
    while True:
        b = c.recv(65536)
        if not b: break
        f.write(b)
PY

# One run of `tool` (a copy beside the family's configuration) in its own
# temp and config folders: outputs under $tmp/$side.
run() {  # side tool family job
  local side=$1 tool=$2 family=$3 job=$4 dir=$tmp/$1
  rm -rf "$dir"; mkdir -p "$dir/bin" "$dir/tmp" "$dir/cfg"
  cp "$tool" "$dir/bin/ormelcut-tool"
  # The pause between packets only paces the cutter; without it a large job
  # goes through loopback in seconds instead of minutes.
  [ "$family" != none ] &&
    sed 's/"interPacketDelayMs": *[0-9]*/"interPacketDelayMs": 0/' \
      "$root/examples/plugin_config/$family/plugin_config.json" >"$dir/bin/plugin_config.json"
  local env=(env TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$dir/cfg" ORMELCUT_MESSAGES=stderr)
  "${env[@]}" "$dir/bin/ormelcut-tool" --job "$job" --export-plt "$dir/export.plt" \
    >"$dir/export.out" 2>"$dir/export.err"
  echo "exit $?" >>"$dir/export.err"
  mkfifo "$dir/port"
  python3 "$tmp/listen.py" "$dir/sent.bin" >"$dir/port" &
  local listener=$! port; read -r port <"$dir/port"
  "${env[@]}" "$dir/bin/ormelcut-tool" --job "$job" --send "tcp:127.0.0.1:$port" \
    >"$dir/send.out" 2>"$dir/send.err"
  echo "exit $?" >>"$dir/send.err"
  wait "$listener"
  # Times, folders, ports and the build's revision vary from run to run; the
  # lines must not. The tool log keeps its order; the run logs, where the send
  # thread's lines interleave with the main thread's, are compared as sorted
  # lines (two runs in one second share a run log).
  normalise() {
    sed -E "s#$dir#DIR#g; s/[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9:.]+//g; s/(127\\.0\\.0\\.1|\\]):[0-9]+/\\1:PORT/g;
            s/(vexplot (git|full): .*)[0-9a-f]{12}(-dirty)?/\\1REV/" "$@"
  }
  { echo "== tool.log"; normalise "$dir/tmp/OrmelDesk/tool.log"
    echo "== run logs"; find "$dir/tmp" -type f -name 'cut-tool*.log' -exec cat {} + | normalise | sort
  } >"$dir/logs.txt" 2>&1
}

same=0; differ=0
for job in "$@"; do
  for family in ${COMPARE_FAMILIES:-none brevan dastrin pellori toleno}; do
    run old "$old" "$family" "$job"
    run new "$new" "$family" "$job"
    for f in export.plt export.out export.err sent.bin send.out send.err logs.txt; do
      if ! cmp -s "$tmp/old/$f" "$tmp/new/$f"; then
        echo "DIFFERS: $(basename "$job") $family $f"
        differ=$((differ + 1))
      else
        same=$((same + 1))
      fi
    done
  done
done
echo "identical: $same, different: $differ"
[ $differ -eq 0 ]
