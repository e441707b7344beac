#pragma once

// The sample stream's entries (tolvaneusb.h says what each returns) and the hook through
// which the library stops the stream before the receiver it reads is closed or replaced.
//
// Locks: the library's lock is taken before the stream's, never after; StopAsyncInput and
// GetStreamStatus take only the stream's (GetStreamStatus not even that), so neither waits
// for a library entry.

#include "engine/receiver/usblib/tolvaneusb.h"
#include "platform/usb/usb_backend.h"

namespace tolvaneusb {

int StartAsyncInput(int transferBytes, TolvaneStreamCallback callback, void* context);
int StopAsyncInput();
int GetInputData(unsigned char* buffer, int length);
int GetStreamStatus(TolvaneStreamStatus* status);

// Called by the library with its lock held.
// Starts a stream on `device` (the opened receiver).
int StartStreamOn(platform::UsbDeviceHandle& device, int transferBytes, TolvaneStreamCallback callback,
                  void* context);
// Stops a running stream: the receiver is about to be closed or re-opened.
void StopStreamForDeviceChange();
// True while a stream runs.
bool StreamRunning();

}  // namespace tolvaneusb
