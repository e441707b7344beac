#pragma once

// The programs' side of the receiver library: the table of entry points that LibInit has
// the library fill, and one wrapper per entry the programs use. Every wrapper returns at
// once with a fixed value when its entry is empty (the library is missing, or the entry
// is not in this build), so callers never test the table themselves.

#include <cstdint>
#include <span>
#include <string>

#include "engine/receiver/usblib/tolvaneusb.h"

// The program's table (zeroed until LibInit fills it).
LibFunctionTable& LibTable();

// TolvaneLibInit with the program's table: 1 success, 0 failure.
int LibInit();

unsigned LibGetDLLVersion();                 // 0 when empty
int LibOpen();                               // 0 when empty
int LibClose();                              // 0 when empty
int LibFirmwareDownload();                   // the built-in image; -1 when empty
int LibFpgaConfig(const char* bitstreamName, const std::uint8_t* keyRecord);  // -1 when empty
// After a LibFirmwareDownload or LibFpgaConfig that gave 1: the refused file named, with what
// it is; empty when the file was missing (TolvaneLibFileError).
std::string LibFileError();
int LibSetAttenuator(int code);              // 0 when empty
int LibSetPreselector(int code);             // 0 when empty
// Sends the 5-byte control block (flags, 32-bit tuning word little-endian); -1 when empty.
int LibSio(std::span<const std::uint8_t, 5> controlBlock);
// Reads the 12-byte EEPROM identity block at address 8; 0 when empty.
int LibEepromRead(std::span<std::uint8_t, 12> buffer);
// Starts the sample stream with the acquisition object's callback and the object as its
// context; 0 when empty.
int LibStartAsyncInput(int transferBytes, TolvaneStreamCallback callback, void* context);
int LibStopAsyncInput();                     // 0 when empty
