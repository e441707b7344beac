#pragma once

// The backend a program uses, chosen by the environment variable TOLVANE_USB:
//   sim     the simulated receiver, playing the default scene in real time;
//   libusb  the real receivers whose identities the settings list (receiver_identities.h),
//           through the operating system's USB stack, also while none of them is attached
//           (the program then starts without a receiver, and one plugged in later is
//           found); refused with a message when no identity is listed or the USB stack
//           does not start;
//   auto    (or unset, or empty) a real receiver when a listed one is attached, else the
//           simulator.

#include <memory>
#include <string>

#include "platform/usb/sim_device.h"
#include "platform/usb/usb_backend.h"

namespace platform {

enum class UsbBackendKind { kSim, kLibusb, kAuto };

// Parses a TOLVANE_USB value (null counts as unset). False, with `error` set, for anything
// but the three names.
bool ParseUsbBackendChoice(const char* value, UsbBackendKind& kind, std::string& error);

// The backend that `choice` names. The simulator made here starts `firmware` (the image the
// receiver library loads) after a release. Null, with `error` set for the user, when the
// choice is not understood or its backend is not available.
std::unique_ptr<UsbBackend> CreateUsbBackendFor(const char* choice, const SimFirmwareImage& firmware,
                                                std::string& error);

// The same for the value of TOLVANE_USB in this process's environment.
std::unique_ptr<UsbBackend> CreateUsbBackend(const SimFirmwareImage& firmware, std::string& error);

}  // namespace platform
