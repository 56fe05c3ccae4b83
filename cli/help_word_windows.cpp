/*
 * On Windows only the exact word "/?" counts as asking for help.
 */
#include "help_word.h"

bool IsSystemHelpWord(const std::string& word) { return word == "/?"; }
