/*
 * Maps each UsbStatus to the short English text used in messages and logs.
 */
#include "platform/usb/usb_backend.h"

namespace platform {

const char* UsbStatusText(UsbStatus status) {
    switch (status) {
    case UsbStatus::kOk: return "ok";
    case UsbStatus::kTimeout: return "timeout";
    case UsbStatus::kStall: return "stall";
    case UsbStatus::kOverflow: return "overflow";
    case UsbStatus::kNoDevice: return "no device";
    case UsbStatus::kBusy: return "busy";
    case UsbStatus::kNotFound: return "not found";
    case UsbStatus::kCancelled: return "cancelled";
    case UsbStatus::kInvalid: return "invalid request";
    case UsbStatus::kError: return "I/O error";
    }
    // Reached only by a value outside the enumerators, such as an integer cast to UsbStatus.
    return "unknown";
}

}  // namespace platform
