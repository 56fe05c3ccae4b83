// Whether standard output is a terminal (a progress bar) or a pipe or file (lines), and
// what the live table of several units needs of it.
#pragma once

bool StdoutIsTerminal();
bool StdinIsTerminal();
// Makes the terminal take cursor movements (VT sequences); false when it cannot, and the
// live table then falls back to plain lines.
bool PrepareTerminalRedraw();
// The terminal's width in characters; 80 when it cannot be told.
int TerminalColumns();
// The width to break the tool's lines at: one less than the terminal's (a line that
// fills the last column makes some terminals wrap on their own), when standard output
// (or error) is a terminal whose width is known; 0 (lines left whole) otherwise, so a
// file or a pipe gets each sentence on one line.
int WrapColumns(bool standardError);
