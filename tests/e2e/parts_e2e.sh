#!/usr/bin/env bash
# End-to-end checks of Add or Edit Parts and Delete Parts on the real program: a part added,
# its description edited, found by its new description in Search for Parts and one of it sold,
# then deleted, the program ended after each step and the files proved sound by stockhand-db;
# the deleted part's copy, as it was after the sale, is the 236 bytes of Deleted.dat.
#
#   parts_e2e.sh BINARY DB_TOOL CASE
#
# The tmux helpers (start, keys, wait_for ...) are those of stockhand_e2e.sh, which runs CASE.
DB_TOOL=${2:?stockhand-db}
set -- "$1" "$3"

MENU="Push F7 to assign/change passwords"

# Ends the program at the main menu and proves PARTS and REORDER sound.
quit_and_check() {
  keys q
  wait_for_exit
  [ "$(cat "$WORK/exit_code")" = 0 ] || fail "exit code $(cat "$WORK/exit_code")"
  "$DB_TOOL" -d "$DATA" check PARTS REORDER >"$WORK/check" 2>&1 ||
    fail "stockhand-db check after $1: $(cat "$WORK/check")"
}

restart() {
  start
  wait_for "ERROR.. Miscellaneous File not Found!"
  keys Space
  wait_for "$MENU"
}

# The exported CSV line of part NUMBER (empty when it is not on file).
exported() {
  "$DB_TOOL" -d "$DATA" export PARTS | grep -a "^\"\\?$1" || true
}

# Field 4 of the exported line of 1-E2E1: its quantity on hand.
quantity_on_file() { exported 1-E2E1 | cut -d, -f4 | tr -d '"'; }

# True when REORDER's index holds an entry for 1-E2E1.
on_reorder_file() { "$DB_TOOL" -d "$DATA" dump REORDER | grep -q "1-E2E1"; }

# The unsigned little-endian number of SIZE bytes at OFFSET of Deleted.dat.
le_number() { od -An --endian=little -tu"$2" -j"$1" -N"$2" "$DATA/Deleted.dat" | tr -d ' '; }

case_parts_add_edit_delete() {
  start
  to_menu_in_new_directory
  # Add: a number typed in lower case with a blank.
  keys a
  wait_for "Add/Edit Parts & Supplies"
  keys -l "1-e2e 1"
  keys Enter
  wait_for "NEW ENTRY"
  keys -l "SHELF 9"
  keys Enter
  keys -l "spark plug"
  keys Enter C-y
  keys -l "6"
  keys Enter C-y  # reorder level 5: the sale of one brings it onto the reorder list
  keys -l "5"
  keys End
  wait_for "OPTIONS- Push:"
  keys m
  wait_for "Enter the full part number"
  keys Escape
  wait_for "$MENU"
  quit_and_check "the add"
  exported 1-E2E1 | grep -q "SPARK PLUG" || fail "the new part was not saved: $(exported 1-E2E1)"
  [ "$(quantity_on_file)" = 6 ] || fail "the new part's quantity: $(exported 1-E2E1)"
  on_reorder_file && fail "a new part above its level is on the reorder list"

  # Edit: the description changes.
  restart
  keys a
  wait_for "Add/Edit Parts & Supplies"
  keys -l "1-E2E1"
  keys Enter
  wait_for "SHELF 9"
  keys Enter C-y
  keys -l "glow plug"
  keys End
  wait_for "OPTIONS- Push:"
  keys e
  wait_for "$MENU"
  quit_and_check "the edit"
  exported 1-E2E1 | grep -q "GLOW PLUG" || fail "the edit was not saved: $(exported 1-E2E1)"
  "$DB_TOOL" -d "$DATA" dump PARTS | grep -q '"GLOW PLUG' || fail "no description key GLOW PLUG"
  "$DB_TOOL" -d "$DATA" dump PARTS | grep -q '"SPARK PLUG' && fail "the old description key stayed"

  # Sell one, found by the new description: no number, the start of the description, END.
  restart
  keys s
  wait_for "Search/Sell Parts & Supplies"
  wait_for "Enter the full part number"
  keys Enter
  wait_for "Enter the Description of the Part."
  keys -l "GLOW"
  keys End
  wait_for "BROWSE For Parts Screen"
  wait_for "GLOW PLUG"
  keys End
  wait_for "Enter the quantity for this sale."
  screen_text | grep -qF "1-E2E1" || fail "the part picked is not 1-E2E1"
  keys 1 Enter C-y R End
  wait_for "OPTIONS- Push:"
  keys P
  wait_for "Bills waiting to print"
  quit_and_check "the sale"
  [ "$(quantity_on_file)" = 5 ] || fail "the sale did not take one from stock: $(exported 1-E2E1)"
  on_reorder_file || fail "the part fell to its level but is not on the reorder list"

  # Delete: the copy goes to Deleted.dat first.
  restart
  keys d
  wait_for "DELETE Parts & Supplies"
  keys -l "1-E2E1"
  keys End
  wait_for "GLOW PLUG"
  wait_for "OPTIONS- Push:"
  keys e
  wait_for "**  >> Data Record DELETED  <<  **"
  wait_for "$MENU"
  quit_and_check "the delete"
  [ -z "$(exported 1-E2E1)" ] || fail "the part is still on file"
  on_reorder_file && fail "the deleted part's reorder entry stayed"
  [ "$(stat -c %s "$DATA/Deleted.dat")" = 236 ] ||
    fail "Deleted.dat holds $(stat -c %s "$DATA/Deleted.dat") bytes, not one record"
  # The copy as the record was: number (length 20, blank-padded) at 5, description at 37.
  [ "$(dd if="$DATA/Deleted.dat" bs=1 skip=6 count=20 2>/dev/null)" = "1-E2E1              " ] ||
    fail "the copy's part number: $(od -c "$DATA/Deleted.dat" | head -5)"
  [ "$(dd if="$DATA/Deleted.dat" bs=1 skip=38 count=9 2>/dev/null)" = "GLOW PLUG" ] ||
    fail "the copy's description: $(od -c "$DATA/Deleted.dat" | head -5)"
  # As it was after the sale: listed for reorder (byte 4), quantity 5 (offset 68), today's slot
  # of the sales ring (the first, offset 166) holding the one sold.
  [ "$(le_number 4 1)" = 1 ] || fail "the copy is not flagged for reorder: $(od -An -tx1 "$DATA/Deleted.dat")"
  [ "$(le_number 68 2)" = 5 ] || fail "the copy's quantity: $(le_number 68 2)"
  [ "$(le_number 166 2)" = 1 ] || fail "the copy's sales today: $(le_number 166 2)"
}

source "$(dirname "${BASH_SOURCE[0]}")/stockhand_e2e.sh"
