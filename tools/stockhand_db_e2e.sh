#!/usr/bin/env bash
# End-to-end checks of the maintenance commands as a technician runs them: the real binaries
# stockhand-demo and stockhand-db on a store in a temporary directory, and (when tmux is there)
# the counter program in an 80 x 25 terminal before and after a rebuild.
#
#   stockhand_db_e2e.sh DIR_OF_TOOLS PROGRAM CASE
#
# Exit code 0: passed; 1: failed; 77: skipped (no tmux for a case that needs it).
set -u
export LC_ALL=C.UTF-8
TOOLS=$(cd "${1:?tools dir}" && pwd)
PROGRAM=${2:?program}
CASE=${3:?case}
DB="$TOOLS/stockhand-db"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/stockhand-db-e2e.XXXXXX")
SOCKET="stockhand-db-e2e-$$"
tmx() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  command -v tmux >/dev/null 2>&1 && tmx kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($CASE): $*"
  if [ -n "${PANE:-}" ]; then echo "---- screen ----"; tmx capture-pane -p -t counter 2>/dev/null; fi
  exit 1
}

demo() { "$TOOLS/stockhand-demo" "$WORK/store" >"$WORK/demo.out" || fail "demo: $(cat "$WORK/demo.out")"; }

# The exported CSV taken into an empty store gives the same data files' records.
case_round_trip() {
  demo
  "$DB" -d "$WORK/store" check >"$WORK/check.out" || fail "the demo store is not sound: $(cat "$WORK/check.out")"
  "$DB" -d "$WORK/store" export PARTS >"$WORK/parts.csv" || fail "export failed"
  head -1 "$WORK/parts.csv" | grep -q '^PartNumber,Description,Location,' || fail "no header row"
  [ "$(wc -l <"$WORK/parts.csv")" -ge 300 ] || fail "too few rows"
  mkdir "$WORK/empty"
  "$DB" -d "$WORK/empty" import PARTS <"$WORK/parts.csv" >"$WORK/import.out" ||
    fail "import failed: $(cat "$WORK/import.out")"
  "$DB" -d "$WORK/empty" export PARTS >"$WORK/again.csv" || fail "second export failed"
  cmp -s "$WORK/parts.csv" "$WORK/again.csv" || fail "the second export differs from the first"
  "$DB" -d "$WORK/empty" check >"$WORK/check2.out" || fail "imported store: $(cat "$WORK/check2.out")"
  "$DB" -d "$WORK/store" backup "$WORK/copy" >"$WORK/backup.out" || fail "backup: $(cat "$WORK/backup.out")"
  "$DB" -d "$WORK/copy" check >/dev/null || fail "the backup does not check sound"
  "$DB" --help | grep -q 'rebuild \[PARTS|REORDER\]' || fail "--help does not describe rebuild"
  "$DB" frobnicate 2>/dev/null; [ $? = 2 ] || fail "wrong usage did not exit 2"
}

# The program refuses a store whose companion file was zeroed, names the command on the line
# above its message; after stockhand-db rebuild it opens at the main menu.
case_program_after_rebuild() {
  command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }
  demo
  printf '\0\0\0\0' >"$WORK/store/PARTS.DIA"
  "$DB" -d "$WORK/store" check >"$WORK/check.out"; [ $? = 1 ] || fail "check passed a zeroed PARTS.DIA"
  grep -q 'PARTS: the companion file has no consistent marker' "$WORK/check.out" || fail "check: $(cat "$WORK/check.out")"
  start_program
  wait_for 'Data error (PARTS)10180. Rebuild it. Aborting.'
  wait_for 'To rebuild them: stockhand-db rebuild PARTS'
  tmx send-keys -t counter Space
  wait_for 'Inventory Files could not be opened. Program abort.'
  tmx kill-server >/dev/null 2>&1
  "$DB" -d "$WORK/store" rebuild >"$WORK/rebuild.out" || fail "rebuild: $(cat "$WORK/rebuild.out")"
  grep -q 'check: PARTS and REORDER are sound' "$WORK/rebuild.out" || fail "rebuild: $(cat "$WORK/rebuild.out")"
  start_program
  wait_for 'Push F7 to assign/change passwords'
}

start_program() {
  PANE=1
  tmx kill-server >/dev/null 2>&1
  tmx new-session -d -s counter -x 80 -y 25 "cd '$WORK/store' && '$PROGRAM'; sleep 30" ||
    fail "tmux would not start"
}

wait_for() {
  local i
  for ((i = 0; i < 200; i++)); do
    tmx capture-pane -p -t counter | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "never showed: $1"
}

"case_$CASE"
echo "ok ($CASE)"
