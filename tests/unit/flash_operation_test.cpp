// The flash operation in-process: the emulator's model as the unit over the scripted fake
// serial layer. Which steps are told, where a stop lands, what is sent after a failure,
// and the verdict, one row per situation.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "device_model.h"
#include "flash_operation.h"
#include "serial_fake.h"
#include "upload_oracle.h"

namespace {

// Tells each step, and raises the stop request when the chosen one is told.
class RecordingObserver : public FlashObserver {
public:
    RecordingObserver(std::atomic<bool>& stop, int stopAt) : stop_(stop), stopAt_(stopAt) {}
    void OnPhase(FlashPhase phase) override {
        phases.push_back(phase);
        if (static_cast<int>(phase) == stopAt_) stop_ = true;
    }
    ProgressTarget OnUploadStart(const UploadStart& start) override {
        started = start;
        return {};
    }
    std::vector<FlashPhase> phases;
    UploadStart started;

private:
    std::atomic<bool>& stop_;
    int stopAt_;
};

struct OperationCase {
    const char* name;
    std::vector<Fault> faults;
    int stopAt;  // the FlashPhase whose telling raises the stop, -1 for none
    UpdateVerdict verdict;
    Doubt doubt;
    bool unitAsked;
    size_t writes;  // header and blocks of the upload, the version queries after it
    std::vector<FlashPhase> phases;
};

using P = FlashPhase;
constexpr int NO_STOP = -1;
const Fault FINAL_W{FaultStep::UploadFinal, -1, FaultAction::AnswerByte, 'W', 0};
const Fault FINAL_UNLISTED{FaultStep::UploadFinal, -1, FaultAction::AnswerByte, 0x00, 0};
const Fault BLOCK_1_SILENT{FaultStep::UploadBlock, 1, FaultAction::Silence, 0, 0};
const Fault BLOCK_1_REFUSED{FaultStep::UploadBlock, 1, FaultAction::AnswerByte, '?', 0};

class FlashOperationTest : public ::testing::TestWithParam<OperationCase> {};

TEST_P(FlashOperationTest, TellsTheStepsAndEstablishesTheVerdict) {
    const OperationCase& c = GetParam();
    FakeSerial& fake = FakeSerial::Get();
    fake.Reset();
    DeviceLink link;
    ASSERT_EQ(link.OpenPort("COM1", 115200), RESULT_OK);
    link.protocolFlags = 2;
    UnitConfig config = UnitConfig::Kestrale('U');
    config.faults = c.faults;
    auto model = std::make_shared<DeviceModel>(config);
    fake.SetPeer([model](const uint8_t* data, size_t n) {
        std::vector<ModelAction> actions;
        model->Feed(data, n, &actions);
        std::vector<uint8_t> reply;
        for (const ModelAction& a : actions)
            if (a.kind == ModelAction::Kind::Send) reply.insert(reply.end(), a.bytes.begin(), a.bytes.end());
        return reply;
    });
    fake.ClearCalls();

    const ImageSource image = ImageSourceOf(MakeValidImage(1000, 5));  // four blocks
    std::atomic<bool> stop{false};
    link.cancelRequested = &stop;
    RecordingObserver observer(stop, c.stopAt);
    FlashRequest request;
    request.image = &image;
    request.kindBefore = 1;
    request.versionBefore = {1, 5, 'A'};
    request.stopRequested = &stop;
    const FlashOutcome outcome = RunFlashOperation(link, request, observer);

    EXPECT_EQ(outcome.verdict, c.verdict);
    EXPECT_EQ(outcome.doubt, c.doubt);
    EXPECT_EQ(outcome.unitAsked, c.unitAsked);
    EXPECT_EQ(observer.phases, c.phases);
    EXPECT_EQ(fake.CountCalls("write"), c.writes);
    // Nothing goes out once the unit may take bytes as image data, and the port is let go.
    EXPECT_EQ(outcome.nothingMoreSent, !c.unitAsked && c.writes > 0);
    if (outcome.uploadRan) {
        EXPECT_EQ(observer.started.blockWrites, 4u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Situations, FlashOperationTest,
    ::testing::Values(
        OperationCase{"updated", {}, NO_STOP, UpdateVerdict::Updated, Doubt::None, true, 6,
                      {P::Check, P::Upload, P::Reidentify, P::Verdict}},
        OperationCase{"stop_at_check", {}, static_cast<int>(P::Check), UpdateVerdict::Stopped, Doubt::None, false, 0,
                      {P::Check, P::Verdict}},
        OperationCase{"stop_before_the_header", {}, static_cast<int>(P::Upload), UpdateVerdict::Stopped, Doubt::None,
                      false, 0, {P::Check, P::Upload, P::Verdict}},
        // After the last byte a stop changes nothing: the unit is still asked.
        OperationCase{"stop_after_the_last_byte", {}, static_cast<int>(P::Reidentify), UpdateVerdict::Updated,
                      Doubt::None, true, 6, {P::Check, P::Upload, P::Reidentify, P::Verdict}},
        OperationCase{"final_W_asked", {FINAL_W}, NO_STOP, UpdateVerdict::Failed, Doubt::None, true, 6,
                      {P::Check, P::Upload, P::Reidentify, P::Verdict}},
        OperationCase{"final_unlisted_same_version", {FINAL_UNLISTED}, NO_STOP, UpdateVerdict::NotConfirmed,
                      Doubt::UnlistedFinalSameVersion, true, 6, {P::Check, P::Upload, P::Reidentify, P::Verdict}},
        // Silent part-way: the unit may still take bytes as image data, so nothing more goes out.
        OperationCase{"block_silent", {BLOCK_1_SILENT}, NO_STOP, UpdateVerdict::Failed, Doubt::None, false, 3,
                      {P::Check, P::Upload, P::Verdict}},
        // A '?' ends the upload on the unit's side: it can be asked.
        OperationCase{"block_refused_asked", {BLOCK_1_REFUSED}, NO_STOP, UpdateVerdict::Failed, Doubt::None, true, 4,
                      {P::Check, P::Upload, P::Reidentify, P::Verdict}}),
    [](const ::testing::TestParamInfo<OperationCase>& param) { return std::string(param.param.name); });

// Where a unit can be asked after an upload ended, from the account alone.
TEST(FlashOperationRules, TheUnitIsAskedOnlyWhereItCannotWaitForImageBytes) {
    struct Row {
        UploadStep endedAt;
        ResultCode result;
        uint32_t block, answered, written;
        bool stopped;
        bool askable;
    };
    const Row rows[] = {
        {UploadStep::FinalStatus, RESULT_FLASH_FAILED, 4, 4, 4, false, true},
        {UploadStep::FinalStatus, RESULT_BAD_RESPONSE, 4, 4, 4, false, true},
        {UploadStep::Block, RESULT_BAD_RESPONSE, 4, 3, 4, false, true},   // the last block written, unanswered
        {UploadStep::Block, RESULT_BAD_RESPONSE, 2, 1, 2, false, false},  // silent part-way
        {UploadStep::Block, RESULT_REFUSED, 2, 2, 2, false, true},
        {UploadStep::Block, RESULT_FAILED, 3, 2, 2, true, false},         // stopped between blocks
        {UploadStep::Block, RESULT_READ_FAILED, 4, 3, 4, false, false},   // the port failed
        {UploadStep::Header, RESULT_BAD_RESPONSE, 0, 0, 0, false, false},
    };
    for (const Row& r : rows) {
        UploadAccount a;
        a.endedAt = r.endedAt;
        a.result = r.result;
        a.block = r.block;
        a.blocksTotal = 4;
        a.blocksAnswered = r.answered;
        a.blocksWritten = r.written;
        a.stoppedOnRequest = r.stopped;
        EXPECT_EQ(UnitCanBeAskedAfter(a), r.askable) << static_cast<int>(r.endedAt) << " " << r.result << " " << r.block;
    }
}

}  // namespace
