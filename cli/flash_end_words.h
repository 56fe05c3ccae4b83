// A flash's outcome in the tool's words: the exit code, the headline and the detail line.
// Every sentence says what was seen; nothing claims a request that did not go out.
#pragma once
#include <cstdint>
#include <string>

#include "flash_operation.h"
#include "port_probe.h"
#include "unit_flash.h"

// The end of a flash of `unit` at `speed` bit/s that ended as `outcome`.
FlashEnd FlashEndOf(const FlashOutcome& outcome, const PortReport& unit, int32_t speed);
// How the unit came back to 115200 bit/s, with what it came back from; empty when it
// never left.
std::string WayBackText(const FlashOutcome& outcome);
// The exit code of an outcome: 0 updated, 8 not confirmed, 7 stopped, else the failure's.
ExitCode ExitCodeOf(const FlashOutcome& outcome);
