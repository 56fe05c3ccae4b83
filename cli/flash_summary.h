// The end of flash --all: one result per unit, the summary table, the JSON line of each
// unit, and the verdict over all of them. Pure functions of the results, tested as such.
#pragma once
#include <string>
#include <vector>

#include "json_line.h"
#include "port_probe.h"
#include "unit_flash.h"

struct UnitResult {
    PortReport report;   // the unit as found before the flash
    FlashEnd end;
    JsonLine extra;      // the fields a single flash would report
    double seconds = 0;  // from the start of all uploads to this unit's end
    size_t order = 0;    // the port's place in port order
};

// A port named with --port that had no unit to flash: absent, silent, or a unit that
// cannot take firmware. Named ports are expected to be flashed, so it counts as a failure.
struct MissedPort {
    PortReport report;
    ExitCode exit;      // 5 when the port could not be opened, else 3
    std::string words;  // "no such port", "Tamberlin I v2.3.1 cannot take firmware"
    size_t order = 0;
};
// The missed port of a report, with its code and words.
MissedPort MissedPortOf(const PortReport& report, size_t order);
// {"event":"port","report":{...},"will_flash":false}: what became of a named port.
JsonLine MissedPortJson(const MissedPort& missed);

// "updated", "updated, version unchanged", or the failure's headline.
std::string ResultWords(const UnitResult& result);
// Port | Unit | Version | Time | Result, then the detail of each unit that failed. Every
// cell is one line (names spelled out, a message's lines joined), the columns as wide as
// their widest cell; with columns (the widest line the terminal takes, 0: unknown) a Result too long
// for the line goes on under its own column, when that column can be 20 wide, and on
// indented lines below its row when it cannot.
std::string SummaryTable(const std::vector<UnitResult>& results, size_t columns = 0);
// {"event":"unit_result","port":...,"exit":...,"message":...,"detail":...,<the single flash's fields>}
JsonLine UnitResultJson(const UnitResult& result);

struct FlashVerdict {
    ExitCode exit;
    std::string headline;
    std::string detail;
    size_t updated = 0;
};
// Exit 0 only when every unit succeeded and no named port was missed, otherwise the code
// of the first failure in port order, a missed port's included.
FlashVerdict VerdictOf(const std::vector<UnitResult>& results, const std::vector<MissedPort>& missed = {});
