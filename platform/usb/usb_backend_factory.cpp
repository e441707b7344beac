#include "platform/usb/usb_backend_factory.h"

#include <cstdlib>
#include <cstring>

#include "platform/usb/sim_receiver.h"

namespace platform {

bool ParseUsbBackendChoice(const char* value, UsbBackendKind& kind, std::string& error) {
    if (value == nullptr || *value == '\0' || std::strcmp(value, "auto") == 0 ||
        std::strcmp(value, "sim") == 0) {
        kind = UsbBackendKind::kSim;
        return true;
    }
    if (std::strcmp(value, "libusb") == 0) {
        kind = UsbBackendKind::kLibusb;
        return true;
    }
    error = std::string("TOLVANE_USB=") + value + " is not understood: use sim, libusb or auto";
    return false;
}

std::unique_ptr<UsbBackend> CreateUsbBackendFor(const char* choice, const SimFirmwareImage& firmware,
                                                std::string& error) {
    UsbBackendKind kind;
    if (!ParseUsbBackendChoice(choice, kind, error)) return nullptr;
    if (kind == UsbBackendKind::kLibusb) {
        error = "TOLVANE_USB=libusb: this build has no libusb backend yet; "
                "use TOLVANE_USB=sim for the simulated receiver";
        return nullptr;
    }
    SimReceiverOptions options;
    options.firmware = firmware;
    auto sim = std::make_unique<SimReceiver>(std::move(options));
    sim->UseScene(0, DefaultSimScene());
    return sim;
}

std::unique_ptr<UsbBackend> CreateUsbBackend(const SimFirmwareImage& firmware, std::string& error) {
    return CreateUsbBackendFor(std::getenv("TOLVANE_USB"), firmware, error);
}

}  // namespace platform
