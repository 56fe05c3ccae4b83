/*
 * Turns the way the unit came back to 115200 bit/s into one sentence, one case per SpeedReturnWay.
 * The fast speed and the caller's `when` words go in where a case names them.
 */
#include "speed_return_text.h"

std::string SpeedReturnText(const SpeedReturn& back, const std::string& when) {
    const std::string fast = std::to_string(back.fastSpeed) + " bit/s";
    switch (back.way) {
    case SpeedReturnWay::NotNeeded: return "";
    case SpeedReturnWay::SwitchedBackAfterProgramming:
        // `when` follows the speed, so the default reads "went on at 921600 bit/s after
        // programming and was switched back".
        return "The unit went on at " + fast + " " + when + " and was switched back to 115200 bit/s.";
    case SpeedReturnWay::AcceptedSwitchBack: return "The unit was asked back to 115200 bit/s and accepted.";
    case SpeedReturnWay::RestartedAtBase: return "The unit restarted at 115200 bit/s " + when + ".";
    case SpeedReturnWay::AnswersAtBaseDespiteSwitch:
        return "The unit did not accept the switch back at " + fast + " but answers at 115200 bit/s.";
    case SpeedReturnWay::NoAnswerAfterSwitch:
        return "The unit was asked back to 115200 bit/s but answered neither at " + fast + " nor at 115200 bit/s.";
    case SpeedReturnWay::RefusedSwitchBack:
        return "The unit refused the switch back to 115200 bit/s: it stays at " + fast +
               " until it is power-cycled, and drusel-update --port finds it there.";
    case SpeedReturnWay::NoAnswerAfterProgramming:
        return "The unit answered neither at " + fast + " nor at 115200 bit/s " + when + ".";
    case SpeedReturnWay::StaysAtFastSpeed:
        return "The unit answers at " + fast + " " + when + " but did not take the switch back to 115200 bit/s: "
               "it stays at " + fast + " until it is power-cycled, and drusel-update --port finds it there.";
    }
    // Reached only for a value outside the listed ways; it gives the same empty text as NotNeeded.
    return "";
}
