/*
 * Turns a TOLVANE_USB value into a backend. The value is parsed into a kind, and any kind but sim
 * tries a libusb backend built from the configured identities. Auto falls back to the simulator
 * when that backend is missing or finds no receiver; libusb reports an error instead.
 */
#include "platform/usb/usb_backend_factory.h"

#include <cstdlib>
#include <cstring>

#include "platform/profile_store.h"
#include "platform/usb/libusb_backend.h"
#include "platform/usb/receiver_identities.h"
#include "platform/usb/sim_receiver.h"

namespace platform {

// Null, empty and "auto" all mean kAuto. Comparison is exact, so "Auto" is refused, and `error` is
// written only on failure.
bool ParseUsbBackendChoice(const char* value, UsbBackendKind& kind, std::string& error) {
    if (value == nullptr || *value == '\0' || std::strcmp(value, "auto") == 0) {
        kind = UsbBackendKind::kAuto;
        return true;
    }
    if (std::strcmp(value, "sim") == 0) {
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
    if (kind != UsbBackendKind::kSim) {
        // With no identity listed, no libusb backend is made, so `real` stays null and `why` stays
        // empty.
        const std::vector<UsbIdentity> identities = ConfiguredUsbIdentities();
        std::string why;
        std::unique_ptr<LibusbBackend> real;
        if (!identities.empty()) real = LibusbBackend::Create(identities, why);
        // Asked for real receivers only, the backend serves even with none attached: the
        // library starts, and its open finds no receiver until one is plugged in.
        if (real && (kind == UsbBackendKind::kLibusb || !real->ListReceivers().empty())) return real;
        // Auto reaches this point with no usable real backend and takes the simulator below; any
        // unused `real` is destroyed at the end of this scope.
        if (kind == UsbBackendKind::kLibusb) {
            if (identities.empty()) {
                // Without a settings path, the message names the settings file in general terms.
                const auto file = ProfilePath(kUsbSettingsCompany, kUsbSettingsTitle);
                error = std::string("TOLVANE_USB=libusb: no receiver identity is listed; add its "
                                    "vendor:product pairs as ") + kUsbReceiversEntry + "= in section [" +
                        kUsbSettingsSection + "] of " + (file ? file->string() : "the settings file") +
                        ", or use TOLVANE_USB=sim for the simulated receiver";
            } else {
                error = "TOLVANE_USB=libusb: " + why;
            }
            return nullptr;
        }
    }
    SimReceiverOptions options;
    options.firmware = firmware;
    auto sim = std::make_unique<SimReceiver>(std::move(options));
    sim->UseScene(0, DefaultSimScene());
    return sim;
}

// An unset variable gives null, which the parser treats as auto.
std::unique_ptr<UsbBackend> CreateUsbBackend(const SimFirmwareImage& firmware, std::string& error) {
    return CreateUsbBackendFor(std::getenv("TOLVANE_USB"), firmware, error);
}

}  // namespace platform
