/*
 * Adapts the shared simulated bus to the USB backend interface. SimReceiver owns a SimBus and
 * forwards every set-up and query call to it by device number. Open wraps the bus's per-handle
 * state in a SimHandle, whose destructor closes that state on the bus.
 */
#include "platform/usb/sim_receiver.h"

#include "platform/usb/sim_bus.h"

namespace platform {
namespace {

// Forwards each handle call to the bus with this handle's state. The timeout arguments of
// ControlOut and BulkWrite are dropped, so the bus never sees them.
class SimHandle final : public UsbDeviceHandle {
public:
    SimHandle(std::shared_ptr<SimBus> bus, std::shared_ptr<SimHandleState> state)
        : bus_(std::move(bus)), state_(std::move(state)) {}
    // Destroying the handle is what closes its state on the bus; each handle holds its own shared
    // pointer to the bus, so the bus outlives the receiver while a handle stays open.
    ~SimHandle() override { bus_->Close(state_); }

    // ReadString's flag picks the string: true for the product, false for the manufacturer.
    UsbStatus ProductString(std::string& out) override { return bus_->ReadString(*state_, true, out); }
    UsbStatus ManufacturerString(std::string& out) override {
        return bus_->ReadString(*state_, false, out);
    }
    UsbStatus ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, std::span<const std::uint8_t> data, int) override {
        return bus_->Control(*state_, requestType, request, value, index, data);
    }
    UsbStatus BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data, int,
                        std::size_t& transferred) override {
        return bus_->BulkWrite(*state_, endpoint, data, transferred);
    }
    // Both stream reads, synchronous and submitted, hand the bus the shared state pointer itself,
    // while the other calls pass only a reference.
    UsbStatus BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> buffer, int timeoutMs,
                       std::size_t& transferred) override {
        return bus_->BulkRead(state_, endpoint, buffer, timeoutMs, transferred);
    }
    UsbStatus ClearHalt(std::uint8_t endpoint) override { return bus_->ClearHalt(*state_, endpoint); }
    void SetCompletionHandler(UsbCompletionHandler handler) override {
        bus_->SetCompletionHandler(*state_, std::move(handler));
    }
    UsbStatus SubmitBulkRead(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                             std::uint64_t tag) override {
        return bus_->Submit(state_, endpoint, buffer, tag);
    }
    void CancelReads() override { bus_->Cancel(*state_); }

private:
    std::shared_ptr<SimBus> bus_;
    std::shared_ptr<SimHandleState> state_;
};

}  // namespace

SimReceiver::SimReceiver(SimReceiverOptions options) : bus_(std::make_shared<SimBus>(options)) {}

// Shutdown runs on the bus before bus_ is released, even if open handles still keep the bus object
// alive.
SimReceiver::~SimReceiver() { bus_->Shutdown(); }

std::vector<UsbDeviceInfo> SimReceiver::ListReceivers() { return bus_->List(); }

// out is written only when the bus opens the path; on any other status it keeps what it held.
UsbStatus SimReceiver::Open(const std::string& path, std::unique_ptr<UsbDeviceHandle>& out) {
    std::shared_ptr<SimHandleState> state;
    const UsbStatus status = bus_->Open(path, state);
    if (status == UsbStatus::kOk) out = std::make_unique<SimHandle>(bus_, std::move(state));
    return status;
}

void SimReceiver::SetHotplugHandler(UsbHotplugHandler handler) { bus_->SetHotplugHandler(std::move(handler)); }

void SimReceiver::WriteEeprom(int device, std::uint16_t address, std::span<const std::uint8_t> bytes) {
    bus_->WriteEeprom(device, address, bytes);
}
void SimReceiver::UseCounter(int device) { bus_->UseCounter(device); }
void SimReceiver::UseScene(int device, const SimScene& scene) { bus_->UseScene(device, scene); }
void SimReceiver::SetAdcHz(int device, double hz) { bus_->SetAdcHz(device, hz); }
void SimReceiver::Inject(int device, SimFault fault, int value) { bus_->Inject(device, fault, value); }
void SimReceiver::Unplug(int device) { bus_->Unplug(device); }
void SimReceiver::Plug(int device) { bus_->Plug(device); }
void SimReceiver::AdvanceTime(std::chrono::nanoseconds step) { bus_->AdvanceTime(step); }
std::chrono::nanoseconds SimReceiver::Now() const { return bus_->Now(); }
SimDeviceState SimReceiver::State(int device) const { return bus_->State(device); }
std::uint64_t SimReceiver::EventWakeUps() const { return bus_->WakeUps(); }
// Log and Ram return vectors by value, so the caller holds a snapshot that later bus activity does
// not change.
std::vector<SimLogEntry> SimReceiver::Log(int device) const { return bus_->Log(device); }
std::vector<std::uint8_t> SimReceiver::Ram(int device) const { return bus_->Ram(device); }

}  // namespace platform
