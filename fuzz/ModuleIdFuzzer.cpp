// The boards' identifier read and command report over a device that answers with fuzz bytes:
// any report length the device claims (negative, zero, past the buffer), any answer, any
// outcome. The identifier must be the answer's bytes as characters, trimmed; the requests
// must stay inside the length the device gives, clamped to the buffer.
//
// Input: report length (4 bytes), report ID (4), channel (4), command (4), flags (1: get
// fails, set fails), then the answer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "fuzz/FuzzSupport.h"
#include "relay/BoardTypes.h"
#include "relay/RelayProtocol.h"
#include "relay/hid/THidDeviceController.h"
#include "relay/hid/THidDeviceSource.h"
#include "tests/support/EventLoop.h"

namespace {

class TFuzzDevice : public THidDevice {
public:
    using THidDevice::THidDevice;

    int Length = 0;
    QByteArray Answer;
    bool FailGet = false;
    bool FailSet = false;
    std::vector<QByteArray> Gets; // as asked, before the answer
    std::vector<QByteArray> Sets;

    int FeatureReportByteLength() override { return Length; }

protected:
    bool DoGetFeature(std::span<std::uint8_t> _Report) override {
        Gets.emplace_back(reinterpret_cast<const char*>(_Report.data()),
                          static_cast<qsizetype>(_Report.size()));
        // A failing device may still have scribbled on the buffer.
        for (std::size_t i = 0; i < _Report.size(); ++i) {
            _Report[i] = i < static_cast<std::size_t>(Answer.size())
                             ? static_cast<std::uint8_t>(Answer[static_cast<qsizetype>(i)])
                             : 0;
        }
        return !FailGet;
    }
    bool DoSetFeature(std::span<const std::uint8_t> _Report) override {
        Sets.emplace_back(reinterpret_cast<const char*>(_Report.data()),
                          static_cast<qsizetype>(_Report.size()));
        return !FailSet;
    }
};

class TFuzzSource : public THidDeviceSource {
public:
    TFuzzSource() {
        FInfo.Path = "fuzz:0";
        FInfo.VendorID = RelayVendorID;
        FInfo.ProductID = RelayProductID;
        FDevice = std::make_unique<TFuzzDevice>(FInfo);
    }
    bool Start() override { return true; }
    std::optional<std::vector<THidDeviceInfo>> Enumerate() override {
        return std::vector<THidDeviceInfo>{FInfo};
    }
    THidDevice* Acquire(const THidDeviceInfo&) override { return FDevice.get(); }
    void Release(THidDevice*) override {}
    TFuzzDevice* Device() const { return FDevice.get(); }

private:
    THidDeviceInfo FInfo;
    std::unique_ptr<TFuzzDevice> FDevice;
};

TFuzzDevice* Board = nullptr;

std::int32_t Int32(const std::uint8_t* _Data) {
    std::uint32_t v = 0;
    std::memcpy(&v, _Data, sizeof v);
    return static_cast<std::int32_t>(v);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartQt();
    // One claimed board for the whole run, plugged in the way the relay list finds boards.
    auto source = std::make_unique<TFuzzSource>();
    TFuzzSource* s = source.get();
    std::vector<std::unique_ptr<THidDeviceSource>> sources;
    sources.push_back(std::move(source));
    static THidDeviceController controller(std::move(sources));
    Pump();
    FUZZ_CHECK(controller.Devices().size() == 1);
    FUZZ_CHECK(controller.CheckOut(s->Device()));
    FUZZ_CHECK(RelayTypeOf(s->Device()->Info()).has_value());
    Board = s->Device();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _Data, std::size_t _Size) {
    if (_Size < 17) {
        return 0;
    }
    TFuzzDevice& board = *Board;
    board.Length = Int32(_Data);
    const int reportId = Int32(_Data + 4);
    const int numCanal = Int32(_Data + 8);
    const int command = Int32(_Data + 12);
    board.FailGet = (_Data[16] & 1) != 0;
    board.FailSet = (_Data[16] & 2) != 0;
    board.Answer =
        QByteArray(reinterpret_cast<const char*>(_Data + 17), static_cast<qsizetype>(_Size - 17));
    board.Gets.clear();
    board.Sets.clear();

    const qsizetype length = std::clamp(board.Length, 0, RelayReportBufferSize);

    const QString id = ReadModuleId(&board, reportId);
    if (length == 0) {
        FUZZ_CHECK(board.Gets.empty()); // nothing to ask for
    } else {
        FUZZ_CHECK(board.Gets.size() == 1);
        QByteArray asked(length, '\0');
        asked[0] = static_cast<char>(reportId & 0xFF);
        FUZZ_CHECK(board.Gets[0] == asked);
    }
    if (length == 0 || board.FailGet) {
        FUZZ_CHECK(id.isEmpty());
    } else {
        QByteArray report = board.Answer.left(length);
        report.append(QByteArray(length - report.size(), '\0'));
        qsizetype b = 0;
        qsizetype e = report.size();
        while (b < e && static_cast<unsigned char>(report[b]) <= 0x20) {
            ++b;
        }
        while (e > b && static_cast<unsigned char>(report[e - 1]) <= 0x20) {
            --e;
        }
        FUZZ_CHECK(id == QString::fromLatin1(report.mid(b, e - b)));
    }

    SendRelayCommand(&board, numCanal, command);
    if (length == 0) {
        FUZZ_CHECK(board.Sets.empty());
    } else {
        FUZZ_CHECK(board.Sets.size() == 1);
        QByteArray sent(std::max<qsizetype>(length, 3), '\0');
        sent[1] = static_cast<char>(command & 0xFF);
        sent[2] = static_cast<char>(numCanal & 0xFF);
        FUZZ_CHECK(board.Sets[0] == sent.left(length));
    }
    return 0;
}
