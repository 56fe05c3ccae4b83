// The system's own way to ask a program for its help, besides -h and --help: "/?" on
// Windows, nothing more elsewhere (there "/?" is a path like any other).
#pragma once
#include <string>

bool IsSystemHelpWord(const std::string& word);
