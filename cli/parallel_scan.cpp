/*
 * Probes several ports at once. PortScan gives each port its own DeviceLink, runs one probe per
 * port through UnitThreads and keeps the reports in the order the ports were given. With more than
 * one port, a PortLog puts the port's name before each log line and passes it on to the shared
 * sink.
 */
#include "parallel_scan.h"

#include "unit_threads.h"

PortLog::PortLog(const LogSink* base, std::string portName) : base_(base), prefix_(std::move(portName) + ": ") {
    sink_.callback = Forward;
    sink_.context = this;
}

void PortLog::Forward(void* context, const char* line) {
    const auto* self = static_cast<const PortLog*>(context);
    // e.g. "COM3: " plus the line. Passing it through "%s" keeps a % in the name or line from
    // being read as a format.
    const std::string text = self->prefix_ + line;
    WriteLog(self->base_, "%s", text.c_str());
}

PortScan::PortScan(const std::vector<PortCandidate>& ports, SpeedSearchRule rule, LogSink* logSink) {
    ports_.resize(ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        ScannedPort& scanned = ports_[i];
        scanned.link = std::make_unique<DeviceLink>();
        // A single port logs straight to the caller's sink, without a prefix.
        if (ports.size() > 1) {
            scanned.log = std::make_unique<PortLog>(logSink, ports[i].name);
            scanned.link->logSink = scanned.log->Sink();
        } else {
            scanned.link->logSink = logSink;
        }
    }
    // Each thread touches only its own entry; the vector is not resized while they run.
    UnitThreads threads;
    for (size_t i = 0; i < ports.size(); ++i)
        threads.Add([this, &ports, rule, i] { ports_[i].report = ProbePort(*ports_[i].link, ports[i], rule); });
    threads.RunRestAndJoin();
}

bool CanTakeFirmware(const ScannedPort& scanned) {
    return scanned.report.Flashable() && (scanned.link->protocolFlags & PROTOCOL_FLAG_TAKES_FIRMWARE) != 0;
}

std::vector<PortReport> PortScan::Reports() const {
    std::vector<PortReport> reports;
    for (const ScannedPort& scanned : ports_) reports.push_back(scanned.report);
    return reports;
}

int PortScan::FirstAnswered() const {
    for (size_t i = 0; i < ports_.size(); ++i)
        if (ports_[i].report.Answered()) return static_cast<int>(i);
    return -1;
}

// A keep of -1, which FirstAnswered returns when no port answered, releases every port. Only links
// that still hold a port are closed.
void PortScan::ReleaseAllBut(int keep) {
    for (size_t i = 0; i < ports_.size(); ++i) {
        if (static_cast<int>(i) == keep) continue;
        DeviceLink& link = *ports_[i].link;
        if (link.HoldsPort()) link.ClosePort();
    }
}
