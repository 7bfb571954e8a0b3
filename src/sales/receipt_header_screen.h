// The receipt header screen: the customer and payment details printed on the receipt.
//
// Starts from the defaults every time (name "CASH", cash mark "X", taxable "Y", the rest
// empty): nothing of an earlier bill's header is kept. Nine free-text fields, drawn like the
// part form (white prompts, fields in brackets in the colour scheme's colours), under the title
// " Receipt Print Screen and Part Class Assignments " and "Header Information". END (or the
// kit's accept key) finishes the screen; Esc leaves it.
#pragma once

#include "sales/bill.h"
#include "shell/shell.h"

namespace stockhand {

inline constexpr char kReceiptScreenTitle[] = " Receipt Print Screen and Part Class Assignments ";
inline constexpr char kReceiptScreenSubtitle[] = "Header Information";

// Fills `header`; `escaped` is true when the operator left the screen with Esc.
void ReceiptHeaderScreen(Shell& shell, BillHeader& header, bool& escaped);

}  // namespace stockhand
