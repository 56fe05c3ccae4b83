// A failed flash in words a person can act on: what failed, at which step, what the unit
// holds now, and what to do next. Result-code names stay out of it (they go to --json and
// --log); the words come from the upload's account, not from the result code alone.
#pragma once
#include <string>

#include "upload_account.h"

// What failed and at which step: "the unit did not answer block 7 of 32 within 6 s".
// osErrorText (may be empty) is the system's word for a port failure.
std::string FlashFailureWhat(const UploadAccount& account, const std::string& osErrorText);
// What the account alone tells of the unit's firmware, and the next step; for a unit that
// was not asked afterwards. "The unit holds no complete firmware. Power-cycle it, ..."
std::string FlashFailureStateAndNext(const UploadAccount& account);
// A byte as the unit sent it: "'W'", or "0x00" when not printable.
std::string QuotedByte(uint8_t byte);
