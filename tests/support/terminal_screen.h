// What a terminal shows after a program's output: the few VT sequences the tool writes
// (cursor up, erase line, erase below) played on a grid of lines, with the terminal's own
// wrap at its width. Tests of redrawn text compare the screen, not the bytes.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The lines on screen (history included), trailing blanks of each line removed. A
// character is a UTF-8 sequence and takes one column.
std::vector<std::string> ScreenOf(const std::string& output, size_t columns);
