// The first line of a failed flash in the tool's own words: the unit named by the model
// it was identified as, and "did not answer" kept apart from a wrong answer. The dialog
// keeps its own fixed texts (report/result_table.h); these are the command line's.
#pragma once
#include <string>

#include "device_types.h"
#include "flash_operation.h"

// "the Grist & Pell", "the Kestrale USB"; "the unit" for a kind without a model.
std::string TheModel(DeviceKind kind);
// The headline of a flash of a unit of `kind` that ended as `outcome` without success.
std::string FailureHeadline(const FlashOutcome& outcome, DeviceKind kind);
// The headline of a speed switch that did not happen; nothing of the image was sent.
std::string SwitchFailureHeadline(const FlashOutcome& outcome, DeviceKind kind);
