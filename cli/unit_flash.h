// One unit's flash as the command-line tool runs it: the device link's flash operation
// (flash_operation.h) with a FlashObserver of the tool's own (the single flash's bar and
// lines, or one row of flash --all's table), and the outcome put into words and JSON
// fields (flash_end_words.h). A single flash and each unit of flash --all run this.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "device_link.h"
#include "exit_codes.h"
#include "flash_operation.h"
#include "image_summary.h"
#include "interrupt_control.h"
#include "json_line.h"
#include "port_probe.h"

// What Ctrl-C means during each step: uploading while the image goes out, guarded
// (stop after the current step) everywhere else.
InterruptPhase InterruptPhaseOf(FlashPhase phase);

// How a run on a unit ends: the exit code and the two lines of the final report.
struct FlashEnd {
    FlashEnd() = default;
    FlashEnd(ExitCode exit_, std::string headline_, std::string detail_, std::string newVersion_ = std::string())
        : exit(exit_), headline(std::move(headline_)), detail(std::move(detail_)), newVersion(std::move(newVersion_)) {}

    ExitCode exit = ExitCode::Success;
    std::string headline;
    std::string detail;
    std::string newVersion;  // as the unit said after an update; empty when it was not read
};

// Lets the unit's port go once, on every way out of its flash: closed (back at 115200
// where possible) unless the flash let it go already.
class UnitRelease {
public:
    explicit UnitRelease(DeviceLink& link) : link_(link) {}
    ~UnitRelease() { Now(); }
    UnitRelease(const UnitRelease&) = delete;
    UnitRelease& operator=(const UnitRelease&) = delete;

    void Now();

private:
    DeviceLink& link_;
    bool done_ = false;
};

struct UnitFlash {
    DeviceLink& link;
    const std::atomic<bool>* stopRequested;  // looked at before each step
    FlashObserver& observer;
    const ImageSummary& image;               // checked; its bytes are what is sent
    const PortReport& unit;
    int32_t speed;
    JsonLine& extra;                         // the fields of the final report
};

// The flash of a unit that was found and can take firmware.
FlashEnd FlashOneUnit(const UnitFlash& run);
