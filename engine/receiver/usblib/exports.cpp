// The plain C names libtolvaneusb.so exports (tolvaneusb.h); everything else of the
// library stays hidden.

#include "engine/receiver/usblib/library.h"
#include "engine/receiver/usblib/stream_entries.h"
#include "engine/receiver/usblib/tolvaneusb.h"

extern "C" {

// LibraryInit gets default LibraryOptions here. Only in-process callers, such as the benchmark,
// set a backend or a table name.
int TolvaneLibInit(LibFunctionTable* table) { return tolvaneusb::LibraryInit({}, table); }
int TolvaneLibFree(void) { return tolvaneusb::LibraryFree(); }
const char* TolvaneLibInitError(void) { return tolvaneusb::InitErrorText(); }
const char* TolvaneLibFileError(void) { return tolvaneusb::FileErrorText(); }
// Each export passes its arguments and its result through unchanged to the tolvaneusb function of
// the same name, which holds all the checks and the locking.
int Open(void) { return tolvaneusb::Open(); }
int OpenById(int slot) { return tolvaneusb::OpenById(slot); }
int Close(void) { return tolvaneusb::Close(); }
int EnumDevices(TolvaneSlotRecord* records, int* count, int force) {
    return tolvaneusb::EnumDevices(records, count, force);
}
const char* GetDeviceName(void) { return tolvaneusb::GetDeviceName(); }
const char* GetFriendlyDeviceName(void) { return tolvaneusb::GetFriendlyDeviceName(); }
int FirmwareDownload(const char* hexPath) { return tolvaneusb::FirmwareDownload(hexPath); }
int FpgaConfig(const char* name, const unsigned char* keyRecord) {
    return tolvaneusb::FpgaConfig(name, keyRecord);
}
// The unsigned C types become the fixed-width address and length without any change in value.
int EepromRead(unsigned char* destination, unsigned short address, unsigned char length) {
    return tolvaneusb::EepromRead(destination, address, length);
}
int EepromWrite(unsigned char* source, unsigned short address, unsigned char length) {
    return tolvaneusb::EepromWrite(source, address, length);
}
int SetAttenuator(int code) { return tolvaneusb::SetAttenuator(code); }
int SetPreselector(int code) { return tolvaneusb::SetPreselector(code); }
int Sio(const unsigned char* bytes, int count) { return tolvaneusb::Sio(bytes, count); }
int RawCommand(unsigned char* reply, const unsigned char* command, int length) {
    return tolvaneusb::RawCommand(reply, command, length);
}
unsigned int GetDLLVersion(void) { return tolvaneusb::GetDLLVersion(); }
// The stream entries are forwarded as they are. Whatever checks the stream needs before it starts
// are done by the tolvaneusb function, not here.
int StartAsyncInput(int transferBytes, TolvaneStreamCallback callback, void* context) {
    return tolvaneusb::StartAsyncInput(transferBytes, callback, context);
}
int StopAsyncInput(void) { return tolvaneusb::StopAsyncInput(); }
int GetInputData(unsigned char* buffer, int length) { return tolvaneusb::GetInputData(buffer, length); }
int GetStreamStatus(TolvaneStreamStatus* status) { return tolvaneusb::GetStreamStatus(status); }

}  // extern "C"
