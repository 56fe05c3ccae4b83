// Standard output that is closed when the tool starts (`>&-`).
//
// A closed descriptor 0, 1 or 2 would be the next one the system hands out: the serial
// port would become "standard output", and text meant for a person would go to the unit.
// So each closed one is held by the null device before anything is opened, and a closed
// standard output is remembered, since what the tool writes there is lost.
#pragma once

// Call first in main. True when standard output was closed.
bool HoldClosedStandardStreams();
