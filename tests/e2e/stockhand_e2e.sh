#!/usr/bin/env bash
# End-to-end checks of the real counter program in a tmux terminal.
#
#   stockhand_e2e.sh BINARY CASE [E2E_SALE_STORE STOCKHAND_DB]
#
# The sale cases make their store with E2E_SALE_STORE (e2e_sale_store.cpp) and check the files
# it leaves with STOCKHAND_DB.
#
# Each case starts the program in a fresh temporary data directory inside a private tmux server,
# types at it and reads the screen back with capture-pane. Waits are bounded polls for screen
# text, never fixed sleeps. Exit code 0: passed; 1: failed (a command the checks need that is
# missing is named, with the Debian package that brings it; .ci/run installs them all).
set -u
export LC_ALL=C.UTF-8  # columns are counted in characters, not bytes

BINARY=${1:?binary}
CASE=${2:?case}

missing=()
for need in tmux:tmux pgrep:procps stty:coreutils od:coreutils stat:coreutils mktemp:coreutils diff:diffutils \
  sed:sed grep:grep; do
  command -v "${need%%:*}" >/dev/null 2>&1 || missing+=("${need%%:*} (Debian package ${need#*:})")
done
if ((${#missing[@]})); then
  echo "FAIL ($CASE): the end-to-end tests need these commands: ${missing[*]}"
  exit 1
fi
[ -x "$BINARY" ] || { echo "no program at $BINARY"; exit 1; }
BINARY=$(cd "$(dirname "$BINARY")" && pwd)/$(basename "$BINARY")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/stockhand-e2e.XXXXXX")
DATA="$WORK/data"
mkdir -p "$DATA"
# Every start gets its own private tmux server, so a restart never meets the last one going.
RUN=0
SOCKET="stockhand-e2e-$$-$RUN"
SESSION=counter
tmx() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  local i
  for ((i = 0; i <= RUN; i++)); do tmux -L "stockhand-e2e-$$-$i" kill-server >/dev/null 2>&1; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($CASE): $*"
  echo "---- screen ----"
  tmx capture-pane -p -t "$SESSION" 2>/dev/null
  exit 1
}

# Starts the program in the data directory in an 80 x 25 (or the given size) terminal, with the
# environment assignments in START_ENV (if any). After it ends, the pane records its exit code
# and the terminal settings it left behind.
start() {
  local cols=${1:-80} rows=${2:-25}
  tmx kill-server >/dev/null 2>&1
  RUN=$((RUN + 1))
  SOCKET="stockhand-e2e-$$-$RUN"
  rm -f "$WORK/exit_code" "$WORK/stty_after"
  cat >"$WORK/pane.sh" <<EOF
cd "$DATA"
stty -a >"$WORK/stty_before"
env ${START_ENV:-} "$BINARY"
echo \$? >"$WORK/exit_code"
stty -a >"$WORK/stty_after"
while :; do sleep 1; done
EOF
  tmx new-session -d -s "$SESSION" -x "$cols" -y "$rows" "bash $WORK/pane.sh" ||
    fail "tmux would not start"
  tmx set-option -t "$SESSION" status off >/dev/null
}

screen_text() { tmx capture-pane -p -t "$SESSION"; }
# Line N (1-based) of the screen.
screen_line() { screen_text | sed -n "${1}p"; }

# Polls until the screen shows TEXT (a fixed string), for at most 10 seconds.
wait_for() {
  local text=$1 i
  for ((i = 0; i < 200; i++)); do
    screen_text | grep -qF -- "$text" && return 0
    [ -s "${EXIT_FILE:-$WORK/exit_code}" ] &&
      fail "the program ended (code $(cat "${EXIT_FILE:-$WORK/exit_code}")) before: $text"
    sleep 0.05
  done
  fail "never showed: $text"
}

# Polls until the program has ended and the pane has written its exit code.
wait_for_exit() {
  local i
  for ((i = 0; i < 200; i++)); do
    [ -s "${EXIT_FILE:-$WORK/exit_code}" ] && [ -s "${AFTER_FILE:-$WORK/stty_after}" ] && return 0
    sleep 0.05
  done
  fail "the program did not end"
}

keys() { tmx send-keys -t "$SESSION" "$@"; }

# On the sale form after the quantity: the retail price ("R"), the discount keys given (none for
# no discount), END, then the option key at the options prompt.
retail_discount_option() {
  local option=$1
  shift
  wait_for "Enter the unit price OR enter"
  keys C-y R Enter
  wait_for "Enter any percent discount"
  keys "$@" End
  wait_for "OPTIONS- Push:"
  keys "$option"
}

# From a fresh directory to the main menu: create both files, acknowledge the missing settings.
to_menu_in_new_directory() {
  wait_for "Parts file does not exist. Create new one? -Y/N"
  keys y
  wait_for "Reorder file does not exist. Create new one? -Y/N"
  keys y
  wait_for "ERROR.. Miscellaneous File not Found!"
  keys Space
  wait_for "Push F7 to assign/change passwords"
}

# Column (1-based) of TEXT on screen line N, or 0.
column_of() {
  local line prefix
  line=$(screen_line "$1")
  case $line in
    *"$2"*) prefix=${line%%"$2"*}; echo $((${#prefix} + 1)) ;;
    *) echo 0 ;;
  esac
}

expect_at() {
  local row=$1 col=$2 text=$3 got
  got=$(column_of "$row" "$text")
  [ "$got" = "$col" ] || fail "\"$text\" on row $row at column $got, wanted $col"
}

# The terminal modes after the program are those before it (the first line of stty -a holds the
# size, which a resize changes).
terminal_restored() {
  diff <(sed 1d "$WORK/stty_before") <(sed 1d "$WORK/stty_after") >/dev/null ||
    fail "terminal settings not restored: $(diff "$WORK/stty_before" "$WORK/stty_after")"
}

program_pid() {
  local pane
  pane=$(tmx display-message -p -t "$SESSION" '#{pane_pid}')
  pgrep -P "$pane" -x stockhand
}

case_main_menu() {
  start
  to_menu_in_new_directory
  expect_at 1 28 ">>>>   Stockhand(tm)   <<<<"
  expect_at 2 21 "Retail Sale and Inventory Control System"
  expect_at 7 23 "╔"
  local row=8 item
  for item in "Search for Parts" "Add or Edit Parts" "Delete Parts" "Reorder List" \
    "Inventory Printout" "Erased Items Printout" 'Ninety Day "NO-SALE" Printout' \
    "Miscellaneous Functions" "Typewriter Emulator Function" "Quit To DOS (Exit Program)"; do
    expect_at "$row" 25 "$item"
    expect_at "$row" 23 "║"
    row=$((row + 1))
  done
  expect_at 18 23 "╚"
  expect_at 24 1 "Allows operator to recall parts and produce receipts"
  expect_at 25 1 "Push F7 to assign/change passwords"
  # Title rows in a magenta background, whatever escape the terminal uses for it.
  tmx capture-pane -p -e -t "$SESSION" | sed -n 1p | grep -qE '\[(45|48;5;5)m|;45m' ||
    fail "row 1 is not on magenta"
  # The help row follows the current item.
  keys Down
  wait_for "Allows operator to add new parts or edit existing parts."
  # Esc keeps the program running; F5 without a bill says so.
  keys Escape
  keys F5
  wait_for "No bills on file"
  keys q
  wait_for_exit
}

case_quit() {
  start
  to_menu_in_new_directory
  keys Q
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "exit code $(cat "$WORK/exit_code")"
  terminal_restored
  # Both files were closed properly: a second run opens them without a question.
  start
  wait_for "ERROR.. Miscellaneous File not Found!"
  screen_text | grep -q "does not exist" && fail "files were not kept"
  keys Space
  wait_for "Push F7 to assign/change passwords"
  keys q
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "second run exit code $(cat "$WORK/exit_code")"
}

case_small_terminal() {
  start 60 20
  wait_for "This terminal is too small: 60 x 20."
  wait_for "Please make it at least 80 columns by 25 rows."
  tmx resize-window -t "$SESSION" -x 80 -y 25
  wait_for "Parts file does not exist. Create new one? -Y/N"
  to_menu_in_new_directory
  # Shrunk at the menu: a key typed at the hidden screen does nothing, and the menu comes back.
  local before
  before=$(tmx capture-pane -p -e -t "$SESSION")
  tmx resize-window -t "$SESSION" -x 70 -y 24
  wait_for "This terminal is too small: 70 x 24."
  keys q
  tmx resize-window -t "$SESSION" -x 80 -y 25
  wait_for "Push F7 to assign/change passwords"
  [ -s "$WORK/exit_code" ] && fail "a key typed while the screen was hidden ended the program"
  local i
  for ((i = 0; i < 200; i++)); do
    [ "$(tmx capture-pane -p -e -t "$SESSION")" = "$before" ] && break
    sleep 0.05
  done
  [ "$(tmx capture-pane -p -e -t "$SESSION")" = "$before" ] || fail "the menu did not come back as it was"
  keys q
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "exit code $(cat "$WORK/exit_code")"
  terminal_restored
}

# The terminal goes away (SIGHUP) or the program is told to end (SIGTERM) at the menu.
ends_by_signal() {
  local signal=$1 number=$2
  start
  to_menu_in_new_directory
  local pid
  pid=$(program_pid) || fail "program not found"
  kill -"$signal" "$pid"
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = $((128 + number)) ] || fail "exit code $(cat "$WORK/exit_code")"
  terminal_restored
  # No file was left marked as being updated: the next run opens both without a word.
  start
  wait_for "ERROR.. Miscellaneous File not Found!"
  screen_text | grep -qE "defective|Data error|does not exist" && fail "files left damaged"
  keys Space
  wait_for "Push F7 to assign/change passwords"
  keys q
  wait_for_exit
}

case_sighup() { ends_by_signal HUP 1; }
case_sigterm() { ends_by_signal TERM 15; }

# The program's own stops end it with exit code 0, their message standing on the restored
# terminal, and nothing created on disk.
stops_with() {
  local message=$1 i
  wait_for_exit
  # The message comes out as the program ends; the terminal may show it a moment later.
  for ((i = 0; i < 200; i++)); do
    screen_text | grep -qF -- "$message" && break
    sleep 0.05
  done
  screen_text | grep -qF -- "$message" || fail "never showed: $message"
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "exit code $(cat "$WORK/exit_code")"
  terminal_restored
  screen_text | grep -qF "Push F7" && fail "the main menu was reached"
  [ -e "$DATA/PARTS.DAT" ] && fail "PARTS was created"
  return 0
}

case_fatal_stop() {
  start
  wait_for "Parts file does not exist. Create new one? -Y/N"
  keys n
  stops_with "Inventory Files could not be opened. Program abort."
}

case_engine_stop() {
  START_ENV="STOCKHAND_CACHE_MB=0" start
  stops_with "ISAM error 10000  at location 310"
}

case_password() {
  start
  to_menu_in_new_directory
  keys F7
  wait_for "Enter the new password now (10 characters maximum)"
  keys -l "Secret"
  screen_text | grep -qi "secret" && fail "the password is visible while typed"
  keys Enter
  wait_for "The password has been updated DONT FORGET the new password"
  wait_for "Push F7 to assign/change passwords"
  [ -s "$DATA/WWX99.@@1" ] || fail "no password file"
  grep -aqi "secret" "$DATA/WWX99.@@1" && fail "the password file holds the password as text"
  [ "$(stat -c %a "$DATA/WWX99.@@1")" = 600 ] ||
    fail "the password file is mode $(stat -c %a "$DATA/WWX99.@@1"), not readable by its owner only"
  keys q
  wait_for_exit
  # The next run asks for it at a guarded item, in either case.
  start
  wait_for "ERROR.. Miscellaneous File not Found!"
  keys Space
  wait_for "Push F7 to assign/change passwords"
  keys d
  wait_for "Please enter the password to access this function"
  keys -l "SECRET"
  keys Enter
  wait_for "DELETE Parts & Supplies"
  keys Escape
  wait_for "Push F7 to assign/change passwords"
  keys q
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "exit code $(cat "$WORK/exit_code")"
}

# The terminal types a counter meets: the cursor shows at the field being edited, the numeric
# keypad types a quantity and a rate, Shift+Tab goes back a field, and the settings saved are
# the ones typed.
case_terminal_types() {
  local term
  for term in xterm-256color tmux-256color screen screen-256color linux; do
    rm -rf "$DATA" && mkdir -p "$DATA"
    START_ENV="TERM=$term" start
    to_menu_in_new_directory
    keys m
    wait_for "Receipt Print Control & Miscellaneous Assignments Screen"
    cursor_at "$term" 2 28
    keys C-End
    cursor_at "$term" 22 65
    keys KP7 KP. KP5 Up
    cursor_at "$term" 21 65
    keys KP1 KP2 KP0 BTab
    cursor_at "$term" 20 19
    keys End
    wait_for "Push F7 to assign/change passwords"
    keys q
    wait_for_exit
    [ "$(od -An -tx1 -j819 "$DATA/CLASS.KVX" | tr -d ' \n')" = 7840000000000000000075 ] ||
      fail "$term: width and tax saved as $(od -An -tx1 -j819 "$DATA/CLASS.KVX")"
  done
}

# Polls until the visible cursor of the pane stands at ROW, COL (1-based).
cursor_at() {
  local term=$1 row=$2 col=$3 i got
  for ((i = 0; i < 200; i++)); do
    got=$(tmx display-message -p -t "$SESSION" '#{cursor_flag} #{cursor_y} #{cursor_x}')
    [ "$got" = "1 $((row - 1)) $((col - 1))" ] && return 0
    sleep 0.05
  done
  fail "$term: cursor (shown, row-1, col-1) is \"$got\", wanted a cursor at row $row, column $col"
}

# A locale that is not UTF-8: the frames come from the terminal's line-drawing set (tmux keeps
# such cells as the set's letters, shown between shift-out and shift-in in a capture with
# escapes), the texts are plain.
case_ascii_locale() {
  START_ENV="LC_ALL=C" start
  to_menu_in_new_directory
  expect_at 8 25 "Search for Parts"
  local row
  row=$(tmx capture-pane -p -e -t "$SESSION" | sed -n 7p)
  [[ $row == *$'\016'lqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqk* ]] || fail "row 7 is not a frame: $row"
  row=$(tmx capture-pane -p -e -t "$SESSION" | sed -n 18p)
  [[ $row == *$'\016'mqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqj* ]] || fail "row 18 is not a frame: $row"
  screen_text | grep -q "╔" && fail "UTF-8 frame characters sent to a terminal that is not UTF-8"
  keys q
  wait_for_exit
}

# A terminal that cannot place the cursor: a clear message and exit code 1, at once.
case_dumb_terminal() {
  START_ENV="TERM=dumb" start
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 1 ] || fail "exit code $(cat "$WORK/exit_code")"
  wait_for 'stockhand: the terminal type "dumb" cannot place the cursor'
  [ -e "$DATA/PARTS.DAT" ] && fail "PARTS was created"
  return 0
}

# The typewriter: two lines, one with a tab and one with a bold stretch, printed on LPT1 (the
# default file in the data directory), then Esc back to the main menu.
case_typewriter() {
  START_ENV="-u STOCKHAND_LPT1 -u STOCKHAND_LPT2"
  start
  to_menu_in_new_directory
  keys t
  wait_for "Typewriter Emulator Function   Ver. 2.00"
  wait_for "At line-1"
  expect_at 3 2 "F1 -- Bold"
  expect_at 25 47 "Port- LPT1"
  keys -l "Qty"
  keys Tab
  keys -l "X"
  keys Enter
  wait_for "At line-2"
  keys -l "Bolt "
  keys F1
  keys -l "M8"
  keys F1
  keys -l " nut"
  wait_for "At column-12"
  expect_at 21 6 "^ ^"
  keys Enter
  wait_for "At line-3"
  expect_at 19 1 "Bolt M8 nut"
  keys Escape
  wait_for "Push F7 to assign/change passwords"
  expect_at 16 25 "Typewriter Emulator Function"
  {
    printf '\033@\000\0338\000'                       # printer reset, paper-end signal off
    printf 'Qty%75sX\r\n\0338\000' ''                 # the tab to offset 78
    printf 'Bolt \033E\000M8\033F\000 nut\r\n\0338\000'
    printf '\r\n\0338\000'                            # the empty line Esc printed
    printf '\033@\000'                                # reset on leaving
  } >"$WORK/expected.prn"
  cmp "$WORK/expected.prn" "$DATA/LPT1.PRN" ||
    fail "LPT1.PRN: $(od -An -c "$DATA/LPT1.PRN" | head -20)"
  [ ! -e "$DATA/LPT2.PRN" ] || fail "something went to LPT2"
  keys q
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "exit code $(cat "$WORK/exit_code")"
}

# The typewriter with a printer that cannot be reached: the STOP message at entry (a key retries,
# Esc goes back to the menu), then a line cancelled on LPT2 while LPT1 prints on.
case_typewriter_stop() {
  START_ENV="-u STOCKHAND_LPT2 STOCKHAND_LPT1=$WORK/gone/LPT1.PRN"
  start
  to_menu_in_new_directory
  keys t
  wait_for "STOP!!  The printer connected to port LPT1 is turned off, out of paper, etc."
  wait_for "Please correct the condition and push return or \`Esc\` to cancel"
  keys Space
  wait_for "STOP!!  The printer connected to port LPT1"
  keys Escape
  wait_for "Push F7 to assign/change passwords"
  keys q
  wait_for_exit

  START_ENV="-u STOCKHAND_LPT1 STOCKHAND_LPT2=$WORK/gone/LPT2.PRN"
  start
  wait_for "ERROR.. Miscellaneous File not Found!"
  keys Space
  wait_for "Push F7 to assign/change passwords"
  keys t
  wait_for "At line-1"
  keys C-l
  wait_for "Port- LPT2"
  keys -l "lost"
  keys Enter
  wait_for "STOP!!  The printer connected to port LPT2"
  keys Escape
  wait_for "At line-2"
  screen_text | grep -qF "STOP!!" && fail "the STOP message stayed"
  expect_at 19 1 "lost"
  keys C-l
  wait_for "Port- LPT1"
  keys -l "kept"
  keys Enter
  wait_for "At line-3"
  keys Escape
  wait_for "Push F7 to assign/change passwords"
  {
    printf '\033@\000\0338\000'
    printf 'kept\r\n\0338\000'
    printf '\r\n\0338\000\033@\000'
  } >"$WORK/expected.prn"
  cmp "$WORK/expected.prn" "$DATA/LPT1.PRN" ||
    fail "LPT1.PRN: $(od -An -c "$DATA/LPT1.PRN" | head -20)"
  keys q
  wait_for_exit
}

# TYPPARMS.DAT from the data directory: its codes (one length byte damaged in each sequence)
# are the ones printed; a file of another size leaves the built-in codes.
case_typewriter_codes() {
  START_ENV="-u STOCKHAND_LPT1 -u STOCKHAND_LPT2"
  local i
  for ((i = 0; i < 23; i++)); do printf '\001<\000\000\377>'; done >"$DATA/TYPPARMS.DAT"
  start
  to_menu_in_new_directory
  keys t
  wait_for "At line-1"
  keys Escape
  wait_for "Push F7 to assign/change passwords"
  printf '<><>\r\n<><>' >"$WORK/expected.prn"
  cmp "$WORK/expected.prn" "$DATA/LPT1.PRN" || fail "LPT1.PRN: $(od -An -c "$DATA/LPT1.PRN")"
  keys q
  wait_for_exit

  printf 'x' >>"$DATA/TYPPARMS.DAT"
  rm "$DATA/LPT1.PRN"
  start
  wait_for "ERROR.. Miscellaneous File not Found!"
  keys Space
  wait_for "Push F7 to assign/change passwords"
  keys t
  wait_for "At line-1"
  keys Escape
  wait_for "Push F7 to assign/change passwords"
  printf '\033@\000\0338\000\r\n\0338\000\033@\000' >"$WORK/expected.prn"
  cmp "$WORK/expected.prn" "$DATA/LPT1.PRN" || fail "LPT1.PRN: $(od -An -c "$DATA/LPT1.PRN")"
  keys q
  wait_for_exit
}

# A second copy of the program on the same data folder, in a second session of the same tmux
# server, with the environment assignments in START_ENV2. Its exit code goes to exit_code2.
start_second() {
  rm -f "$WORK/exit_code2" "$WORK/stty_after2"
  cat >"$WORK/pane2.sh" <<EOF2
cd "$DATA"
env ${START_ENV2:-} "$BINARY"
echo \$? >"$WORK/exit_code2"
stty -a >"$WORK/stty_after2"
while :; do sleep 1; done
EOF2
  tmx new-session -d -s counter2 -x 80 -y 25 "bash $WORK/pane2.sh" || fail "second copy would not start"
  tmx set-option -t counter2 status off >/dev/null
}

# Runs a command against the second copy's screen and exit code.
on_second() {
  local SESSION=counter2 EXIT_FILE="$WORK/exit_code2" AFTER_FILE="$WORK/stty_after2"
  "$@"
}

# stockhand-db check of both keyed files of the folder passes.
files_sound() {
  [ -x "${STOCKHAND_DB:-}" ] || fail "no stockhand-db (STOCKHAND_DB)"
  (cd "$DATA" && "$STOCKHAND_DB" check PARTS >"$WORK/check" 2>&1) || fail "PARTS: $(cat "$WORK/check")"
  (cd "$DATA" && "$STOCKHAND_DB" check REORDER >"$WORK/check" 2>&1) || fail "REORDER: $(cat "$WORK/check")"
}

# Two counters start together on a first morning: the one that asks makes the store, the other
# waits for it and opens that store without a question; both work, both quit, the files are
# sound and hold one store.
case_two_counters() {
  start
  wait_for "Parts file does not exist. Create new one? -Y/N"
  start_second
  on_second wait_for "Another counter is opening the store files. Waiting for it..."
  to_menu_in_new_directory
  on_second wait_for "ERROR.. Miscellaneous File not Found!"
  on_second screen_text | grep -q "does not exist" && fail "the second counter was asked to make the store again"
  on_second keys Space
  on_second wait_for "Push F7 to assign/change passwords"
  # Both at work on the same files at once.
  keys F5
  on_second keys F5
  wait_for "No bills on file"
  on_second wait_for "No bills on file"
  keys q
  wait_for_exit
  on_second keys q
  on_second wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "first exit code $(cat "$WORK/exit_code")"
  [ "$(cat "$WORK/exit_code2")" = 0 ] || fail "second exit code $(cat "$WORK/exit_code2")"
  files_sound
  [ "$(cd "$DATA" && "$STOCKHAND_DB" dump PARTS | grep -c "DO NOT DELETE ME")" = 9 ] ||
    fail "not one store: $(cd "$DATA" && "$STOCKHAND_DB" dump PARTS)"
  [ -e "$DATA/STATION.LCK" ] || fail "no station file beside the data"
}

# The copy's reason for not starting stands on its terminal; it ended with exit code 0 before
# the menu.
refused_with() {
  local message=$1 i
  for ((i = 0; i < 200; i++)); do
    screen_text | grep -qF -- "$message" && break
    sleep 0.05
  done
  screen_text | grep -qF -- "$message" || fail "never showed: $message"
  [ "$(cat "$EXIT_FILE")" = 0 ] || fail "exit code $(cat "$EXIT_FILE")"
  screen_text | grep -qF "Push F7" && fail "the main menu was reached"
  return 0
}

# With STOCKHAND_SINGLE_COUNTER set, a second copy on the folder (either setting) says why it
# will not start and ends; the first goes on working.
case_single_counter() {
  START_ENV="STOCKHAND_SINGLE_COUNTER=1" start
  to_menu_in_new_directory
  START_ENV2="STOCKHAND_SINGLE_COUNTER=1" start_second
  on_second wait_for_exit
  on_second refused_with "Another copy of Stockhand is using this data folder."
  tmx kill-session -t counter2
  START_ENV2="" start_second
  on_second wait_for_exit
  on_second refused_with "Stockhand is running on this data folder as the only counter"
  keys F5
  wait_for "No bills on file"
  keys q
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "exit code $(cat "$WORK/exit_code")"
  files_sound
}

# ---- The counter's sales (the store is made through the engine by e2e_sale_store) ----
SALE_STORE_TOOL=${3:-}
SALE_DB_TOOL=${4:-}

make_store() {
  [ -x "$SALE_STORE_TOOL" ] || fail "no store tool"
  "$SALE_STORE_TOOL" "$DATA" make <<'PARTS' || fail "store not made"
1-OF12|OIL FILTER|A1|12|10|5|6.00|10.00|4.00
1-OF20|OIL FILTER LARGE|A2|8|2|0|7.00|12.00|5.00
2-BP|BRAKE PAD|B4|30|5|0|9.00|15.00|7.00
PARTS
}

# "quantity=.. today=.. listed=.. reorder=.." of part $1 as it is on disk now.
part_on_disk() { "$SALE_STORE_TOOL" "$DATA" show "$1"; }

expect_part() {
  local got
  got=$(part_on_disk "$1") || fail "cannot read part $1"
  [ "$got" = "$2" ] || fail "part $1 on disk: $got, wanted $2"
}

sale_files_sound() {
  "$SALE_DB_TOOL" -d "$DATA" check >"$WORK/check.out" 2>&1 || fail "stockhand-db check: $(cat "$WORK/check.out")"
}

to_menu_in_store() {
  wait_for "ERROR.. Miscellaneous File not Found!"
  keys Space
  wait_for "Push F7 to assign/change passwords"
}

# Polls until the screen no longer shows TEXT.
wait_gone() {
  local text=$1 i
  for ((i = 0; i < 200; i++)); do
    screen_text | grep -qF -- "$text" || return 0
    sleep 0.05
  done
  fail "still showing: $text"
}

to_sell_form() {
  keys s
  wait_for "Search/Sell Parts & Supplies"
  wait_for "Enter the full part number"
}

case_sell_partial_number() {
  make_store
  start
  to_menu_in_store
  to_sell_form
  keys -l "1-OF"
  keys Enter
  wait_for "BROWSE For Parts Screen"
  wait_for "OIL FILTER LARGE"
  keys End
  wait_gone "BROWSE For Parts Screen"
  wait_for "Enter the quantity for this sale."
  expect_at 4 16 "1-OF12"
  keys 3 Enter
  retail_discount_option P 1 0
  wait_for "Bills waiting to print"
  wait_for "Push F5 to print sta"
  keys q
  wait_for_exit
  expect_part 1-OF12 "quantity=9 today=3 listed=1 reorder=1"
  sale_files_sound
  [ -s "$DATA/HELDBILL.001" ] || fail "the held bill was not kept"
  # Quitting kept the bill: the next start holds it again.
  start
  to_menu_in_store
  wait_for "Bills waiting to print"
  keys F8
  wait_gone "Bills waiting to print"
  [ -e "$DATA/HELDBILL.001" ] && fail "F8 left the held-bill file"
  keys q
  wait_for_exit
}

case_sell_description_special_return() {
  make_store
  start
  to_menu_in_store
  to_sell_form
  keys Enter  # no number: the description is searched
  wait_for "Enter the Description of the Part."
  keys -l "BRAKE"
  keys End
  wait_for "BROWSE For Parts Screen"
  keys End
  wait_gone "BROWSE For Parts Screen"
  wait_for "Enter the quantity for this sale."
  keys -l -- "-1"
  keys Enter C-y 5 End
  wait_for "OPTIONS- Push:"
  keys Up  # refused
  wait_for "You may not use arrow or function keys now."
  keys m
  wait_for "Enter the full part number"
  keys -l "1-OF"
  keys Enter
  wait_for "BROWSE For Parts Screen"
  keys s
  wait_for "Enter Part Description-"
  keys -l "CUSTOM HOSE"
  keys Enter
  wait_for "Enter the quantity for this sale."
  keys 1 Enter C-y
  keys -l "7,50"
  keys Enter
  wait_for "You entered an invalid price.  Try Again"
  keys C-y
  keys -l "7.50"
  keys End
  wait_for "OPTIONS- Push:"
  keys p
  wait_for "Bills waiting to print"
  keys q
  wait_for_exit
  expect_part 2-BP "quantity=31 today=-1 listed=0 reorder=0"
  expect_part 1-OF12 "quantity=12 today=0 listed=0 reorder=0"
  sale_files_sound
  [ "$(stat -c %s "$DATA/HELDBILL.001")" = $((14 + 2 * 79)) ] || fail "held bill not of two lines"
}

case_sell_killed() {
  make_store
  start
  to_menu_in_store
  to_sell_form
  keys -l "1-OF12"
  keys Enter
  wait_for "Enter the quantity for this sale."
  keys 2 Enter C-y R End
  wait_for "OPTIONS- Push:"
  keys M
  wait_for "Enter the full part number"
  local pid
  pid=$(program_pid) || fail "program not found"
  kill -KILL "$pid"
  wait_for_exit
  expect_part 1-OF12 "quantity=10 today=2 listed=1 reorder=1"
  start
  to_menu_in_store
  wait_for "Bills waiting to print"
  keys q
  wait_for_exit
  sale_files_sound
}

# The receipt of what the case below sells, as LPT1.PRN must hold it: no store settings (paper
# width 0, no tax rate), the customer BOB, today's date.
expected_receipt() {
  local i blank55
  blank55=$(printf '%55s' '')
  for ((i = 0; i < 4; i++)); do printf '\r\n'; done
  printf '  \r\n'
  for ((i = 0; i < 6; i++)); do printf '\r\n'; done
  printf 'Name: BOB           %32s%s\r\n' '' "$(date +%-m/%-d/%Y)"
  printf 'Address:         \r\n\r\n'
  printf '      CASH  PAID  CHARGE  RECD  RETD      SALES PERSON   TERMS\r\n'
  printf '        X%31s\r\n\r\n' ''
  printf -- '-QUAN- --------P/N--------- -------PART DESCRIPTION-------  UNIT    TOTAL\r\n'
  printf '   2   %-20s %-30s 10.00    20.00\r\n\r\n' 1-OF12 "OIL FILTER"
  printf '   1   %-20s %-30s 15.00    13.50\r\n\r\n' 2-BP "BRAKE PAD"
  for ((i = 0; i < 30; i++)); do printf '\r\n'; done
  printf '%sSubTotal:    33.50\r\n' "$blank55"
  printf '%sTax:          0.00\r\n\r\n' "$blank55"
  printf '%sTotal:       33.50\r\n' "$blank55"
  for ((i = 0; i < 10; i++)); do printf '\r\n'; done
}

# Two parts sold, F5, the header filled, END, "Y" at the question: the printer target holds
# exactly the receipt, the bill and its file are gone, and a second F5 has nothing to print.
# $1 is the file the receipt must reach (LPT1.PRN by default, or what a spooler pipe wrote).
sell_and_print_receipt() {
  local printed=$1
  make_store
  start
  to_menu_in_store
  to_sell_form
  keys -l "1-OF12"
  keys Enter
  wait_for "Enter the quantity for this sale."
  keys 2 Enter
  retail_discount_option M
  wait_for "Enter the full part number"
  keys -l "2-BP"
  keys Enter
  wait_for "Enter the quantity for this sale."
  keys 1 Enter
  retail_discount_option P 1 0
  wait_for "Bills waiting to print"
  [ -e "$DATA/LPT1.PRN" ] && fail "something was printed before F5"
  keys F5
  wait_for "Header Information"
  wait_for "Customer Name:"
  keys C-y
  keys -l "BOB"
  keys End
  wait_for "Did the receipt print OK"
  wait_for "Counting Down, Main menu will reappear at 0"
  keys y
  wait_for "Push F7 to assign/change passwords"
  wait_gone "Bills waiting to print"
  local i
  for ((i = 0; i < 200; i++)); do
    cmp -s "$printed" <(expected_receipt) && break
    sleep 0.05
  done
  cmp -s "$printed" <(expected_receipt) ||
    fail "not the receipt: $(diff <(od -c "$printed") <(expected_receipt | od -c) | head -20)"
  [ -e "$DATA/HELDBILL.001" ] && fail "the printed bill's file is still there"
  keys F5
  wait_for "No bills on file"
  keys q
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "exit code $(cat "$WORK/exit_code")"
}

case_sell_and_print_receipt() {
  sell_and_print_receipt "$DATA/LPT1.PRN"
}

# The same receipt through a spooler command, started once and kept running.
case_sell_and_print_receipt_pipe() {
  printf '#!/bin/sh\ncat >>"%s"\n' "$WORK/spooled" >"$WORK/spool.sh"
  chmod +x "$WORK/spool.sh"
  # The bar is escaped: the assignment is written into the pane's script.
  START_ENV="STOCKHAND_LPT1=\\|$WORK/spool.sh" sell_and_print_receipt "$WORK/spooled"
  [ -e "$DATA/LPT1.PRN" ] && fail "printed to LPT1.PRN instead of the pipe"
  return 0
}

case_"$CASE" || exit 1
echo "PASS ($CASE)"
