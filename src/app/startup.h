// Start-up, the run of the main menu, and shut-down.
//
// Before anything else the copy claims its station in the data folder (station_claim.h): a
// station number of a shared store, or the folder alone as its single counter. When that is
// refused the program ends at once with the reason (FatalStop), before any data file is opened
// or created.
//
// Then it sets up the printer ports LPT1 and LPT2 from STOCKHAND_LPT1 / STOCKHAND_LPT2
// (default: the files LPT1.PRN and LPT2.PRN in the data directory). Then it shows its units'
// lines in this order: "SCRUNIT VER-3.2.92" (at once cleared by the
// next unit), "Initializing INVEN_00 ", "INVEN_00 Initialized successfully ",
// "Initializing GEARIN1", "INVEN_01 initialized"; between them it chooses the colour scheme,
// takes Today from the system date (once: a run that passes midnight keeps its start date) and
// sets the version text. Then it starts the keyed-file engine ("ISAM error <code>  at location
// 310" and the end of the program if that fails), loads the function password, opens PARTS and
// REORDER (creating them after a question; "Inventory Files could not be opened. Program abort."
// when they cannot be opened) and reads the store settings from CLASS.KVX (a missing or corrupt
// file is only reported).
//
// Shut-down closes both files (a failed close is reported and waited on) and stops the engine.
// The program ends with exit code 0 on every path, the fatal stops included.
#pragma once

#include "app/app_context.h"

namespace stockhand {

inline constexpr char kVersionText[] = "1.1";

// Claims the station; on refusal FatalStop with the reason. False when that stop returned.
bool ClaimStation(AppContext& ctx);

// The units' start-up lines and state (steps before the engine starts).
void StartUnits(AppContext& ctx);

// Engine (with the claimed station's driver; the single-station driver when none is claimed),
// password, inventory files (opened under the station file's opening lock, "Another counter is
// opening the store files. Waiting for it..." while another station holds it), store settings.
// False when a stop returned (tests only).
bool OpenData(AppContext& ctx);

// Closes the inventory files, stops the engine and gives the station back.
void ShutDown(AppContext& ctx);

// The whole run: start-up, the main menu until Quit, shut-down. Returns the exit code (0).
int RunProgram(AppContext& ctx);

}  // namespace stockhand
