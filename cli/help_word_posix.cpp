/*
 * Outside Windows there is no system help word, so every word gives false.
 */
#include "help_word.h"

bool IsSystemHelpWord(const std::string&) { return false; }
