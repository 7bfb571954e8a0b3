#!/usr/bin/env bash
# End-to-end checks of the printed lists on the real program: a store filled by e2e_store, each
# list run from the main menu, the printer file (LPT1.PRN in the data folder) compared byte for
# byte with the lines the list must print.
#
#   reports_e2e.sh BINARY STORE_TOOL CASE
#
# The tmux helpers (start, keys, wait_for ...) are those of stockhand_e2e.sh, which runs CASE.
STORE_TOOL=${2:?store tool}
set -- "$1" "$3"

# A part line of the inventory-style printouts: number (20), 2 blanks, description (30),
# 4 blanks, quantity (4), 10 blanks, cost.
part_line() { printf '%-20s  %-30s    %-4s          %s\r\n' "$1" "$2" "$3" "$4"; }
heading() {
  printf '  INVENTORY PRINT-OUT %s\r\n  %s\r\n\r\n' "$1" "$2"
  printf '  Part Number              Description              Quan on hand         Cost     \r\n\r\n'
}

# The printer file holds exactly the bytes on standard input; it is emptied for the next list.
printed_is() {
  cat >"$WORK/want"
  cmp -s "$WORK/want" "$DATA/LPT1.PRN" ||
    fail "printed: $(od -c "$DATA/LPT1.PRN" | head -40)"
  : >"$DATA/LPT1.PRN"
}

# A store with two named classes, three parts, one reorder entry and two erased parts.
store_with_lists() {
  start
  to_menu_in_new_directory
  keys q
  wait_for_exit
  "$STORE_TOOL" "$DATA" <<'LINES' || fail "the store could not be filled"
class 1 BRAKES
class 2 FILTERS
part 1-A100|BRAKE PAD|3|12.50|5
part 1-A200|BRAKE DISC|0|40.00|120
part 2-F100|OIL FILTER|7|3.25|200
reorder 1-A100|BRAKE PAD|33|2
deleted 1-OLD1|OLD PART ONE|1|1.00
deleted 1-OLD2|OLD PART TWO|2|2.00
LINES
  start
  wait_for "Push F7 to assign/change passwords"
}

case_reports_lists() {
  store_with_lists
  keys i
  wait_for "Print Selection Screen"
  wait_for "1-BRAKES"
  keys 1
  wait_for "Push F7 to assign/change passwords"
  {
    heading ' ******* BRAKES *******' 'Current Inventory'
    part_line 1-A100 'BRAKE PAD' 3 '  12.50'
    part_line 1-A200 'BRAKE DISC' 0 '  40.00'
    printf -- '-----------------    Total=$    37.50\r\n'
  } | printed_is || exit 1

  keys r
  wait_for "Send output to PRINTER (Y/N)?"
  keys y
  wait_for "Push F7 to assign/change passwords"
  printf '%-20s  %-18s           %-4s        %s\r\n' 1-A100 'BRAKE PAD' 2 3/2/1900 | printed_is || exit 1

  keys n
  wait_for "Print Selection Screen"
  keys 2
  wait_for "Push F7 to assign/change passwords"
  {
    heading ' ******* FILTERS *******' '90 day no-sale printout'
    part_line 1-A200 'BRAKE DISC' 0 '  40.00'
    part_line 2-F100 'OIL FILTER' 7 '   3.25'
  } | printed_is || exit 1

  keys e
  wait_for "All deleted items have been sent to the printer.  Push any key..."
  keys Space
  wait_for "Push F7 to assign/change passwords"
  {
    heading ' ' 'Deleted records printout'
    part_line 1-OLD1 'OLD PART ONE' 1 '   1.00'
    part_line 1-OLD2 'OLD PART TWO' 2 '   2.00'
  } | printed_is || exit 1
  [ -e "$DATA/Deleted.dat" ] && [ ! -s "$DATA/Deleted.dat" ] || fail "Deleted.dat was not emptied"
  keys q
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "exit code $(cat "$WORK/exit_code")"
}

# A printer that refuses every byte: each line is reported, the program goes on, and the erased
# parts are kept for the next run.
case_reports_printer_fails() {
  store_with_lists
  keys q
  wait_for_exit
  START_ENV="STOCKHAND_LPT1=/dev/full" start
  wait_for "Push F7 to assign/change passwords"
  keys e
  local i
  for ((i = 0; i < 10; i++)); do
    screen_text | grep -qF "Printer trouble: the list is not complete." && break
    wait_for "Printer not responding!!! ... "
    keys Space
    sleep 0.2
  done
  wait_for "Printer trouble: the list is not complete. Deleted items kept.  Push any key..."
  keys Space
  wait_for "Push F7 to assign/change passwords"
  [ "$(stat -c %s "$DATA/Deleted.dat")" = 472 ] || fail "Deleted.dat changed"
  keys q
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "exit code $(cat "$WORK/exit_code")"
}

source "$(dirname "${BASH_SOURCE[0]}")/stockhand_e2e.sh"
