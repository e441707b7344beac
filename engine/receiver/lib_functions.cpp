/*
 * LibTable's table is a function-local static, so it is zero-filled on its first call. A wrapper
 * called before LibInit, or after a LibInit that failed, finds its entry empty and returns its
 * fixed value without calling the library. The two constants below give the lengths the library is
 * told, and they equal the fixed extents of the spans the callers pass.
 */
#include "engine/receiver/lib_functions.h"

namespace {

constexpr unsigned short kEepromBlockAddress = 8;
constexpr unsigned char kEepromBlockBytes = 12;
constexpr int kControlBlockBytes = 5;

}  // namespace

// Built on the first call, not at static initialisation, so it is ready even for callers that run
// during static initialisation.
LibFunctionTable& LibTable() {
    static LibFunctionTable table{};
    return table;
}

int LibInit() { return TolvaneLibInit(&LibTable()); }

unsigned LibGetDLLVersion() { return LibTable().GetDLLVersion ? LibTable().GetDLLVersion() : 0; }

int LibOpen() { return LibTable().Open ? LibTable().Open() : 0; }

int LibClose() { return LibTable().Close ? LibTable().Close() : 0; }

int LibFirmwareDownload() { return LibTable().FirmwareDownload ? LibTable().FirmwareDownload(nullptr) : -1; }

int LibFpgaConfig(const char* bitstreamName, const std::uint8_t* keyRecord) {
    return LibTable().FpgaConfig ? LibTable().FpgaConfig(bitstreamName, keyRecord) : -1;
}

// A null from the library becomes an empty string, because building a std::string from a null
// pointer is undefined.
std::string LibFileError() {
    const char* why = TolvaneLibFileError();
    return why != nullptr ? why : "";
}

int LibSetAttenuator(int code) { return LibTable().SetAttenuator ? LibTable().SetAttenuator(code) : 0; }

int LibSetPreselector(int code) { return LibTable().SetPreselector ? LibTable().SetPreselector(code) : 0; }

int LibSio(std::span<const std::uint8_t, 5> controlBlock) {
    return LibTable().Sio ? LibTable().Sio(controlBlock.data(), kControlBlockBytes) : -1;
}

int LibEepromRead(std::span<std::uint8_t, 12> buffer) {
    return LibTable().EepromRead ? LibTable().EepromRead(buffer.data(), kEepromBlockAddress, kEepromBlockBytes)
                                 : 0;
}

int LibStartAsyncInput(int transferBytes, TolvaneStreamCallback callback, void* context) {
    return LibTable().StartAsyncInput ? LibTable().StartAsyncInput(transferBytes, callback, context) : 0;
}

int LibStopAsyncInput() { return LibTable().StopAsyncInput ? LibTable().StopAsyncInput() : 0; }
