/*
 * Keeps the updater dialog's state: the current DialogState, the state a closed report returns to
 * (readyState), whether a flashable unit is known, whether a file picker is open, whether a worker
 * runs and whether a rescan is owed after the report. Each event method updates that state and
 * returns a view with the text, caption and icon the window shows. Discovery sets readyState;
 * BeginUpdate moves to Busy; a finished or failed update moves to Reporting, and OnReportClosed
 * goes back to readyState. A result that arrives while the picker is open is held until EndBrowse
 * hands it back.
 */
#include "dialog_model.h"

#include <cstdio>

#include "path_text.h"

namespace {

// snprintf into the fixed buffer cuts an overlong message and still ends it with a NUL.
ReportView FailureReport(ResultCode result) {
    const ResultMessage message = LookupResultMessage(result);
    ReportView view{};
    std::snprintf(view.text, sizeof view.text, "%s", message.text);
    view.caption = message.caption;
    view.icon = message.icon;
    return view;
}

}  // namespace

StartupView UpdaterDialogModel::ApplyDiscovery(DeviceKind kind, const VersionTriple& version,
                                               const char* description) {
    StartupView view{};
    // Any bit in KIND_FLASHABLE_MASK counts as found; a kind of 0, or one with only other bits
    // set, does not.
    view.deviceFound = (kind & KIND_FLASHABLE_MASK) != 0;
    flashableUnit = view.deviceFound;
    if (view.deviceFound) {
        FormatVersionText(version, view.firmwareVersion, sizeof view.firmwareVersion);
        EscapeAmpersands(description, view.hardwareDescription, sizeof view.hardwareDescription);
        readyState = DialogState::Ready;
    } else {
        std::snprintf(view.firmwareVersion, sizeof view.firmwareVersion, "%s", VERSION_NOT_FOUND_TEXT);
        std::snprintf(view.hardwareDescription, sizeof view.hardwareDescription, "%s", DESCRIPTION_NOT_FOUND_TEXT);
        readyState = DialogState::ReadyWithoutDevice;
    }
    return view;
}

StartupView UpdaterDialogModel::OnStartupDiscovery(DeviceKind kind, const VersionTriple& version,
                                                   const char* description) {
    // Only startup moves state; OnRescan updates readyState and flashableUnit but leaves the
    // current state, such as Busy, as it is.
    const StartupView view = ApplyDiscovery(kind, version, description);
    state = readyState;
    return view;
}

StartupView UpdaterDialogModel::OnRescan(DeviceKind kind, const VersionTriple& version, const char* description) {
    return ApplyDiscovery(kind, version, description);
}

bool UpdaterDialogModel::BeginUpdate() {
    if (pickerOpen) return false;
    // Also refused during Busy, Reporting, Searching and Ended, so a second click while an update
    // runs starts nothing.
    if (state != DialogState::Ready && state != DialogState::ReadyWithoutDevice) return false;
    state = DialogState::Busy;
    return true;
}

bool UpdaterDialogModel::NeedsRescanBeforeUpdate(bool portOpen) const {
    // Meaningful only after BeginUpdate has set Busy: true when the last discovery found no
    // flashable unit or the port is closed.
    return state == DialogState::Busy && (!flashableUnit || !portOpen);
}

ReportView UpdaterDialogModel::OnNoUnitForUpdate() {
    state = DialogState::Reporting;
    rescanAfterReport = false;  // the rescan has just been made
    return FailureReport(RESULT_NO_APPROVED_DEVICE);
}

bool UpdaterDialogModel::RequestClose() {
    if (UpdateInProgress() || pickerOpen) return false;
    state = DialogState::Ended;
    return true;
}

bool UpdaterDialogModel::BeginBrowse() {
    if (pickerOpen || state == DialogState::Reporting || state == DialogState::Searching ||
        state == DialogState::Ended) {
        return false;
    }
    pickerOpen = true;
    return true;
}

bool UpdaterDialogModel::OnResultArrived(ResultCode result) {
    workerRunning = false;
    // True means show the result now; while the picker is open the result is stored instead, and a
    // second one overwrites the first.
    if (!pickerOpen) return true;
    resultHeld = true;
    heldResult = result;
    return false;
}

bool UpdaterDialogModel::EndBrowse(ResultCode* result) {
    pickerOpen = false;
    if (!resultHeld) return false;
    resultHeld = false;
    // A null result pointer still clears the held flag and reports true.
    if (result != nullptr) *result = heldResult;
    return true;
}

ReportView UpdaterDialogModel::OnWorkerNotStarted() {
    state = DialogState::Reporting;
    workerRunning = false;
    rescanAfterReport = false;
    // A code no row names: the last row, "Update Failed!" / "Error!".
    return FailureReport(RESULT_FAILED);
}

bool UpdaterDialogModel::NeedsRescanAfter(ResultCode result, DeviceKind kindAfter) {
    if (IsPortFailure(result)) return true;  // the port (or the unit behind it) may be gone
    // After a success, a rescan is owed only when no unit answers at all.
    if (result == RESULT_OK) return kindAfter == 0;
    return false;  // the unit answered: it is still there
}

ReportView UpdaterDialogModel::OnUpdateDone(ResultCode result, int32_t protocolFlags, DeviceKind kindAfter,
                                            const VersionTriple& versionAfter) {
    state = DialogState::Reporting;
    workerRunning = false;
    rescanAfterReport = NeedsRescanAfter(result, kindAfter);
    // On failure flashableUnit keeps its earlier value, and protocolFlags may change which
    // result's message is shown.
    if (result != RESULT_OK) return FailureReport(ResultForDisplay(result, protocolFlags));

    // What answers now is what the link holds: a Tamberlin after the update cannot take
    // the next one without a rescan.
    flashableUnit = (kindAfter & KIND_FLASHABLE_MASK) != 0;
    ReportView view{};
    FormatSuccessMessage(kindAfter, versionAfter, view.text, sizeof view.text);
    view.caption = SUCCESS_CAPTION;
    view.icon = MESSAGE_ICON_INFORMATION;
    // Any unit that answers counts here; with none, the version shown before stays.
    view.updateFirmwareVersion = kindAfter != 0;
    if (view.updateFirmwareVersion) FormatVersionText(versionAfter, view.firmwareVersion, sizeof view.firmwareVersion);
    return view;
}

void UpdaterDialogModel::OnReportClosed() {
    rescanAfterReport = false;
    // Only Reporting returns to readyState; Busy, Ended and the other states are left as they are.
    if (state == DialogState::Reporting) state = readyState;
}
