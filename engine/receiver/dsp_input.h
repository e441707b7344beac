// The head of a DSP chain: the one source of complex samples below which a DSP controller
// builds its chain. The receiver (`CAcqBoard`, which also plays recordings back), the
// network client's input and the server's acquisition implement it; controllers, the main
// window and the command table use only this interface, so nothing here names a transport.
//
// As a block it has no upstream: it writes its own input buffer and pushes each full block
// down the chain on its delivering thread, holding the chain's lock, which it owns and
// returns from GetLock. The operations follow the block operations in a fixed order; the
// comment of each starts with its slot number. Unless a line says otherwise an operation
// returns 1 when it was applied. Frequencies are whole hertz as the user sees them (the LO
// offset of a down-converter included), positions and lengths of recordings are bytes of
// sample data counted from the data's start.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/dsp/framework/dsp_block.h"
#include "engine/receiver/wave_out.h"

class CDspRecorder;
class CStatus;

// The sound output tells the input its latency through CWaveOutListener::SetPlaybackPreBuffer
// (slot 43): an input is the listener the output stage hands to the sound output.
class CDspInput : public CDsp, public CWaveOutListener {
public:
    // The receiver's EEPROM identity block (read from address 8): serial number in bytes 0-1,
    // bytes 4-5 both 0xFF on receivers with inverted attenuator codes, device name in 6-11.
    static constexpr int kEepromBlockBytes = 12;
    using EepromBlock = std::array<std::uint8_t, kEepromBlockBytes>;

    // The block's input buffer: element type, history and block length (1024 samples for the
    // receiver, 512 for the network input).
    CDspInput(int type, int historyLength, int blockLength)
        : CDsp(type, historyLength, blockLength) {}

    // ---- Start and stop ----
    // 10. Starts delivering samples; `argument` is the server's dotted IPv4 address for the
    // network input and ignored by the others. 1 when started (or already running), else 0.
    virtual int Start(const std::string& argument) = 0;
    // 11. Stops delivering; the delivering thread has left the chain when it returns. 1.
    virtual int Stop() = 0;
    // 12. 1 while samples are delivered (stream running or session established), else 0.
    virtual int IsRunning() = 0;

    // ---- What is received ----
    // 13. Centre frequency in Hz of the recording played (or being recorded); 0 when none.
    virtual int GetCenterFrequency() = 0;
    // 14. Sample rate in S/s of the recording played (or the live rate while recording).
    virtual int GetSampleRate() = 0;
    // 15. The band a recording shows, in Hz: lowHz and highHz, 0.8 of its rate wide around
    // its centre (0 and 80 000 000 for the network input); returns highHz.
    virtual int GetSpan(int& lowHz, int& highHz) = 0;

    // ---- Receiver front end ----
    // 16. Reads the EEPROM identity block into `block` and notes whether the attenuator codes
    // are inverted. 1 when read, 0 when the input has no EEPROM.
    virtual int ReadEeprom(EepromBlock& block) = 0;
    // 17. Stops the stream and loads the converter's configuration for rate index 0..4
    // (125 x 2^index kS/s). The loader's code: 0 loaded, 1 file missing or refused
    // (BitstreamFileError, below, names a refused one), other codes the loader's errors, -1 no
    // loader; 0 with nothing loaded while a recording holds the front end, and from inputs
    // without a converter of their own (the network input).
    virtual int ConfigureFpga(int rateIndex) = 0;
    // 18. Tunes the receiver to the settings' CenterFreq (Hz). 1.
    virtual int ApplyFrequency() = 0;
    // 19. Clamps hz so that the receiver frequency lies in 0..40 000 000 Hz, stores it as
    // CenterFreq and returns it (Hz). Does not tune.
    virtual int ClampFrequency(int hz) = 0;
    // 20. 1 when hz (Hz) can be received now: within the live tuning range, or within the
    // band of the recording played or being recorded; else 0.
    virtual int IsFrequencyInRange(int hz) = 0;
    // 21. ADC preamplifier and dither, each 1 on and 0 off. 1.
    virtual int SetAdcFlags(int preamplifier, int dither) = 0;
    // 22. Attenuator index 0..3 (0, 10, 20, 30 dB). 1.
    virtual int SetAttenuator(int index) = 0;
    // 23. Preselector on (1) or bypassed (0); the band follows CenterFreq. 1.
    virtual int SetPreselector(int on) = 0;
    // 24. 1 when the converter overloaded since the last ResetOverload, else 0.
    virtual int GetOverload() = 0;
    // 25. Clears the overload flag. 1.
    virtual int ResetOverload() = 0;
    // 26. Stores a value for the input (no receiver uses it). 1, or 0 where nothing is stored.
    virtual int SetInputValue(int value) = 0;

    // ---- ADC clock (nominal 80 MHz) ----
    // 27. The ADC clock in kHz.
    virtual double GetAdcClockKHz() = 0;
    // 28. The ADC clock relative to 80 MHz (1.0 at nominal).
    virtual double GetAdcClockRatio() = 0;
    // 29. Sets the ADC clock to kHz x 1000 Hz, truncated. 1.
    virtual int SetAdcClock(double kHz) = 0;
    // 30. Sets the ADC clock back to 80 000 000 Hz. 1.
    virtual int ResetAdcClock() = 0;

    // ---- Recording playback (positions in bytes of sample data, 64-bit: files pass 2 GiB) ----
    // 31. Plays [startBytes, endBytes) repeatedly, both aligned down to whole sample pairs;
    // equal positions end the loop. 1, or 0 where there is no playback.
    virtual int SetPlaybackLoop(std::int64_t startBytes, std::int64_t endBytes) = 0;
    // 32. Continues at positionBytes (aligned down, at most the data length) and ends a loop.
    // 1, or 0 where there is no playback.
    virtual int SeekPlayback(std::int64_t positionBytes) = 0;
    // 33. Bytes of sample data in the open file; 0 without one.
    virtual std::int64_t GetPlaybackLength() = 0;
    // 34. Bytes of sample data read so far; 0 without a file.
    virtual std::int64_t GetPlaybackPosition() = 0;
    // 35. Opens a recording and copies its receiver state into `settings`; failures are told
    // to the notifier. 1, or 0 when a file is already open or this one cannot be played.
    virtual int OpenPlayback(const std::filesystem::path& path, CStatus* settings) = 0;
    // 36. Closes the file (nothing when none is open). 1.
    virtual int ClosePlayback() = 0;
    // 37. Starts playing the open file. 1, or 0 when it cannot start.
    virtual int StartPlayback() = 0;
    // 38. Stops playing; the playback threads have ended when it returns. 1.
    virtual int StopPlayback() = 0;
    // 39. The file played now (it changes as a split recording moves on); empty without one.
    virtual std::filesystem::path GetPlaybackFileName() = 0;
    // 40. 1 after playback moved on to the next file of a split recording, else 0.
    virtual int GetPlaybackFileChanged() = 0;
    // 41. Sets or clears that flag. 1.
    virtual int SetPlaybackFileChanged(int changed) = 0;

    // ---- Recorder and hold ----
    // 42. The recorder fed with every raw receiver block (null: none). 1, or 0 where the input
    // has no raw blocks.
    virtual int SetRecorder(CDspRecorder* recorder) = 0;
    // 43. Seconds of samples read ahead of real time before playback starts (the sound
    // output's latency, told as its listener). 1.
    int SetPlaybackPreBuffer(double seconds) override = 0;
    // 44. Holds the input around a change of block lengths: takes the chain's lock and makes
    // the delivering thread drop whole transfers instead of waiting for it.
    virtual void Lock() = 0;
    // 45. Releases the hold taken by Lock.
    virtual void Unlock() = 0;

    // ---- After the numbered operations, which keep their places ----
    // Why the last ConfigureFpga (17) that gave 1 refused a bitstream file that is there (a
    // FIFO, a folder, a device, too large, unreadable), naming the file and what it is; empty
    // when the file was missing, after any other result, and from inputs without a converter
    // of their own.
    virtual std::string BitstreamFileError() { return {}; }
    // 1 once playback has ended by itself (the file played lost its last whole block to
    // another program and no part follows it), until playback starts again; 0 from inputs
    // that play no recordings.
    virtual int GetPlaybackEnded() { return 0; }
};
