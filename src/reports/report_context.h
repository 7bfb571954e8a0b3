// What every printed list is given: the operator's shell, the printer stream, the store's
// settings (class names), the open inventory files, the data directory and Today.
//
// The main menu builds one from the program context for each run of a list; a test builds one
// over a headless shell, a fake printer and files made in a temporary directory.
#pragma once

#include "inventory/data_directory.h"
#include "inventory/day_numbers.h"
#include "inventory/inventory_files.h"
#include "inventory/misc_constants.h"
#include "kit/printer_stream.h"
#include "shell/shell.h"

namespace stockhand {

struct ReportContext {
  Shell& shell;
  PrinterStream& printer;
  const MiscConstants& misc;
  InventoryFiles& files;
  const DataDirectory& data;
  DayNumber today = 0;
};

}  // namespace stockhand
