/*
 * Tests for the acquisition board, in five groups: its fixed tables (preselector bands, rates and
 * key records, and the mapping between shown and receiver frequencies), the conversion of raw
 * 24-bit frames into complex samples, the commands the simulated receiver gets, the two ways a
 * stream is delivered, and a board used without Init. Conversion tests swap the global library
 * table for an empty one, so any front-end call does nothing, and restore it afterwards.
 * SimBoardTest tests read the byte log of sent commands: they take a mark with Commands().size()
 * and compare only what CommandsSince(mark) returns.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <future>
#include <thread>

#include "engine/receiver/acq_board.h"
#include "engine/receiver/tests/acq_board_fixture.h"

namespace {

using acq_test::Bytes;
using acq_test::CCapture;
using acq_test::Raw24;
using acq_test::SimBoardTest;

// A block whose frame f holds I = base + f and Q = -(base + f), as 24-bit values.
std::vector<std::uint8_t> CountingBlock(std::int32_t base) {
    std::vector<std::uint8_t> block(kAcqBlockBytes);
    for (int f = 0; f < 1024; ++f) {
        const std::int32_t values[2] = {base + f, -(base + f)};
        for (int v = 0; v < 2; ++v)
            for (int b = 0; b < 3; ++b) block[6 * f + 3 * v + b] = static_cast<std::uint8_t>(values[v] >> (8 * b));
    }
    return block;
}

// ---- Tables ----

TEST(AcqBoardTables, PreselectorBandsChangeExactlyAtTheirEdges) {
    // Band b covers the range from edges[b-1] up to edges[b], not including edges[b]. Anything
    // below 1.7 MHz is band 0, and anything from 32 MHz up is band 10. With the preselector off,
    // every frequency gives kPreselectorBypass.
    const std::int64_t edges[] = {1700000, 2100000, 3000000, 4200000, 6000000, 8400000, 12000000, 17000000, 24000000, 32000000};
    for (int band = 0; band < 10; ++band) {
        const std::int64_t e = edges[band];
        EXPECT_EQ(PreselectorBand(e - 1, true), band) << e;
        EXPECT_EQ(PreselectorBand(e, true), band + 1) << e;
        EXPECT_EQ(PreselectorBand(e + 1, true), band + 1) << e;
        EXPECT_EQ(PreselectorBand(e, false), kPreselectorBypass) << e;
    }
    EXPECT_EQ(PreselectorBand(0, true), 0);
    EXPECT_EQ(PreselectorBand(40000000, true), 10);
}

TEST(AcqBoardTables, RatesBitstreamsAndKeyRecordsByRateIndex) {
    const char* names[] = {"tolvane125k24v21", "tolvane250k24v21", "tolvane500k24v21", "tolvane1m24v21", "tolvane2m24v21"};
    const std::uint64_t keys[] = {0x1f75d7f34b0f6924, 0xe35c58c1140a2611, 0x79d6a82c6df24987, 0xf6225c0b86049853,
                                  0x2df5192fa7582568};
    CStatus settings;
    SetFpgaKeyRecords(settings);
    for (int r = 0; r < kAcqRateCount; ++r) {
        // Rate r is 125 kS/s times 2^r, so the rates are 125, 250, 500, 1000 and 2000 kS/s. A
        // transfer is 6144 << r bytes, which is 2^r blocks.
        EXPECT_EQ(kAcqRatesKsps[r], 125.0 * (1 << r));
        EXPECT_EQ(AcqTransferBytes(r), 6144 << r);
        EXPECT_STREQ(AcqBitstreamName(r).data(), names[r]);
        std::uint64_t stored = 0;
        // The stored record is read with its first byte as the most significant one.
        for (int b = 0; b < 8; ++b) stored = (stored << 8) | settings.FpgaKeyRecords[r][b];
        EXPECT_EQ(stored, keys[r]) << r;
    }
}

TEST(AcqBoardTables, FrequenciesMapThroughTheDownConverterBothWays) {
    struct Case {
        std::int64_t shown, offset, receiver;
    };
    // These cases show receiver = shown - offset for a zero or positive offset. For a negative
    // offset they show receiver = -(shown + offset): 49 MHz with -50 MHz gives -1 MHz, which is
    // mirrored to 1 MHz.
    const Case cases[] = {
        {7100000, 0, 7100000},
        {116000000, 106000000, 10000000},
        {49000000, -50000000, 1000000},  // mirrored
        {10000000, -30000000, 20000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToTunerFrequency(c.shown, c.offset), c.receiver) << c.shown;
        EXPECT_EQ(ToDisplayFrequency(c.receiver, c.offset), c.shown) << c.shown;
    }
    // The word is frequency x 2^32 / clock, truncated. 7.1e6 x 4294967296 / 80e6 = 381178347.3
    // gives 381178347, and -1 MHz gives -53687091, wrapped to unsigned.
    EXPECT_EQ(TuningWord(7100000, 80e6), 381178347u);
    EXPECT_EQ(TuningWord(-1000000, 80e6), static_cast<std::uint32_t>(-53687091));
    EXPECT_EQ(TuningWord(7100000, 0.0), 0u) << "no clock, no word";
    // 40e6 x 2^32 / 1e-3 is about 1.7e20, which is past 2^64. The test expects a word of 0.
    EXPECT_EQ(TuningWord(40000000, 1e-3), static_cast<std::uint32_t>(0)) << "a word past 64 bits keeps its low bits";
}

// ---- Conversion ----

class AcqBoardConversion : public ::testing::Test {
protected:
    // The real table is saved so that TearDown can put it back for later tests. The board is
    // connected to the capture sink, which records every block it pushes.
    void SetUp() override {
        saved_ = LibTable();
        LibTable() = LibFunctionTable{};  // no library: the front-end calls go nowhere
        board_.Init(NullNotifier(), &settings_);
        board_.Connect(&capture_);
    }
    void TearDown() override { LibTable() = saved_; }
    void Convert(const std::vector<std::uint8_t>& block) {
        // ConvertBlock is called with the board's lock held, as the stream callback holds it.
        CDspLockGuard hold(board_.GetLock());
        board_.ConvertBlock(block.data());
    }

    LibFunctionTable saved_{};
    CStatus settings_;
    CCapture capture_;
    CAcqBoard board_;
};

TEST_F(AcqBoardConversion, ScalesFullScaleMirrorsAndMarksOverload) {
    struct Case {
        std::array<std::uint8_t, 6> firstFrame;
        int converterOffsetHz;
        double i, q;
        bool overload;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, 0, -8388608 * 256 * kUsbSampleScale, 8388607 * 256 * kUsbSampleScale, false},
        {{0x01, 0x00, 0x00, 0x02, 0x00, 0x00}, 0, 256 * kUsbSampleScale, 512 * kUsbSampleScale, true},
        {{0x02, 0x00, 0x00, 0x02, 0x00, 0x00}, -50000000, 512 * kUsbSampleScale, -512 * kUsbSampleScale, false},
        {{0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, 106000000, 0.0, -256 * kUsbSampleScale, false},
    };
    for (const auto& c : cases) {
        // ApplyFrequency makes the board take up the new offset, which decides whether Q is
        // mirrored. Overload stays set until it is reset, so it is cleared before each case.
        settings_.ConverterOffset = c.converterOffsetHz;
        board_.ApplyFrequency();
        board_.ResetOverload();
        auto block = CountingBlock(0);
        std::copy(c.firstFrame.begin(), c.firstFrame.end(), block.begin());
        const std::size_t before = capture_.Count();
        Convert(block);
        ASSERT_EQ(capture_.Count(), before + 1);
        const auto got = capture_.Blocks().back();
        EXPECT_EQ(got[0].real(), c.i);
        EXPECT_EQ(got[0].imag(), c.q);
        EXPECT_EQ(Raw24(got[5].real()), 5);
        // Frame 5 of the counting block holds I = 5 and Q = -5. Q turns positive only when the
        // offset is negative.
        EXPECT_EQ(Raw24(got[5].imag()), c.converterOffsetHz < 0 ? 5 : -5);
        EXPECT_EQ(board_.GetOverload(), c.overload ? 1 : 0);
    }
    EXPECT_NEAR(capture_.Blocks()[0][0].real(), -1.9995, 1e-4);
}

// Overload set by one block survives a following clean block. ResetOverload returns the flag it
// clears.
TEST_F(AcqBoardConversion, OverloadStaysUntilReset) {
    auto marked = CountingBlock(0);
    marked[0] |= 1;
    Convert(marked);
    Convert(CountingBlock(0));
    EXPECT_EQ(board_.GetOverload(), 1);
    EXPECT_EQ(board_.ResetOverload(), 1);
    EXPECT_EQ(board_.GetOverload(), 0);
}

TEST_F(AcqBoardConversion, FillsAShorterInputBlockInPieces) {
    {
        CDspLockGuard hold(board_.GetLock());
        ASSERT_EQ(board_.SetBlockLength(512), 0);
        capture_.GetInputBuffer()->SetBlockLength(512);
    }
    Convert(CountingBlock(100));
    const auto blocks = capture_.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(Raw24(blocks[0][0].real()), 100);
    EXPECT_EQ(Raw24(blocks[1][0].real()), 612);
    EXPECT_EQ(Raw24(blocks[1][511].imag()), -1123);
}

// ---- Front end, as the simulated receiver sees it ----

TEST_F(SimBoardTest, InitSetsTheFrontEndOnceAndTunes) {
    // Only the commands sent from here on are compared. They show the order Init sends them in.
    const std::size_t mark = Commands().size();
    ASSERT_EQ(board_->Init(notifier_, &settings_), 1);
    // Defaults: 14 MHz, preselector on, 80 MHz clock. 14e6 x 2^32 / 80e6 = 0x2CCCCCCC.
    const std::vector<Bytes> expected = {
        {0x53, 0x02, 0x00, 0x00, 0x00, 0x00},  // dither on, not streaming
        {0x64, 0x0A},                          // attenuator code 0 (beside the bypass the library starts with)
        {0x64, 0x0A},                          // preselector bypassed
        {0x53, 0x02, 0xCC, 0xCC, 0xCC, 0x2C},  // tuned
        {0x64, 0x07},                          // band 7 for 14 MHz
    };
    EXPECT_EQ(CommandsSince(mark), expected);
    // Init also fills the FPGA key records in the settings.
    for (const std::uint8_t* key : settings_.FpgaKeyRecords) EXPECT_NE(key, nullptr);
    const std::size_t after = Commands().size();
    // A second Init still returns 1 but sends nothing.
    EXPECT_EQ(board_->Init(notifier_, &settings_), 1);
    EXPECT_EQ(Commands().size(), after) << "a second Init leaves the receiver alone";
}

TEST_F(SimBoardTest, TunesTheReceiverFrequencyOfTheShownOne) {
    board_->Init(notifier_, &settings_);
    struct Case {
        int centreHz, offsetHz, adcHz;
        std::uint32_t word;
    };
    // 0 Hz gives word 0. A clock of 80001000 Hz changes the word, because the clock is the
    // divisor.
    const Case cases[] = {
        {7100000, 0, 80000000, 381178347u},          // EB 51 B8 16
        {49000000, -50000000, 80000000, 53687091u},  // receiver 1 MHz, mirrored
        {10000000, 0, 80001000, 536864201u},         // a calibrated clock
        {0, 0, 80000000, 0u},
    };
    for (const auto& c : cases) {
        settings_.CenterFreq = c.centreHz;
        settings_.ConverterOffset = c.offsetHz;
        settings_.AdcSamplingRate = c.adcHz;
        EXPECT_EQ(board_->ApplyFrequency(), 1);
        // The word reaches both the simulator and the board's own control block.
        EXPECT_EQ(sim_->State(0).tuningWord, c.word) << c.centreHz;
        EXPECT_EQ(board_->GetControlBlock().tuningWord, c.word);
    }
    settings_.CenterFreq = 7100000;
    settings_.ConverterOffset = 0;
    settings_.AdcSamplingRate = 80000000;
    board_->ApplyFrequency();
    const auto commands = Commands();
    // The search runs backwards for the most recent command starting with 0x53. Its last four
    // bytes are the word, least significant byte first: 381178347 is 0x16B851EB.
    const Bytes lastSio = *std::find_if(commands.rbegin(), commands.rend(), [](const Bytes& b) { return b[0] == 0x53; });
    EXPECT_EQ(lastSio, (Bytes{0x53, 0x02, 0xEB, 0x51, 0xB8, 0x16}));

    // The simulator shows flags 0x04 after SetAdcFlags(1, 0) and 0x02 after SetAdcFlags(0, 1).
    // Each call replaces the previous flags.
    EXPECT_EQ(board_->SetAdcFlags(1, 0), 1);
    EXPECT_EQ(sim_->State(0).flags, 0x04);
    EXPECT_EQ(board_->SetAdcFlags(0, 1), 1);
    EXPECT_EQ(sim_->State(0).flags, 0x02);
}

TEST_F(SimBoardTest, ClampsAndJudgesFrequenciesByTheReceiversRange) {
    board_->Init(notifier_, &settings_);
    struct Case {
        int hz, offsetHz, clamped, inRange;
    };
    // Range is judged on the receiver frequency, from 0 to 40 MHz. Clamping keeps the receiver
    // within that range and maps it back to a shown value. With offset -50 MHz, 5 MHz puts the
    // receiver at 45 MHz, which is held at 40 MHz and shown as 10 MHz. With offset 106 MHz, 200
    // MHz is clamped to 146 MHz.
    const Case cases[] = {
        {45000000, 0, 40000000, 0},
        {40000000, 0, 40000000, 1},
        {-5, 0, 0, 0},
        {5000000, -50000000, 10000000, 0},  // receiver 45 MHz: held at 40, shown 10
        {49000000, -50000000, 49000000, 1},
        {111000000, 106000000, 111000000, 1},
        {200000000, 106000000, 146000000, 0},
    };
    for (const auto& c : cases) {
        settings_.ConverterOffset = c.offsetHz;
        EXPECT_EQ(board_->IsFrequencyInRange(c.hz), c.inRange) << c.hz;
        const std::size_t mark = Commands().size();
        // ClampFrequency writes the clamped value into CenterFreq.
        EXPECT_EQ(board_->ClampFrequency(c.hz), c.clamped) << c.hz;
        EXPECT_EQ(settings_.CenterFreq, c.clamped);
        EXPECT_EQ(Commands().size(), mark) << "clamping does not tune";
    }
}

TEST_F(SimBoardTest, SendsThePreselectorBandOnlyWhenItChanges) {
    board_->Init(notifier_, &settings_);
    // Only commands starting 0x64 are collected, and only their low nibble, which holds the band.
    // The high nibble holds the attenuator code (see the attenuator test).
    auto frontEnds = [&](std::size_t mark) {
        std::vector<int> bands;
        for (const auto& b : CommandsSince(mark))
            if (b[0] == 0x64) bands.push_back(b[1] & 0x0F);
        return bands;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<int> sent;
        int stored;       // the settings' band
        int deviceBand;   // the band the receiver uses
    };
    // 5 and 5.5 MHz both lie in band 4, so the second step sends nothing. Turning the preselector
    // off sends 10, the same code 32 MHz sends. In file mode the settings take band 4 while the
    // receiver stays at 10. Back live, the board still counts 4 as sent, so nothing goes out.
    // After Stop, the next ApplyFrequency sends 4 again, which brings the receiver back in line
    // with the settings.
    const Step steps[] = {
        {"5 MHz", [&] { settings_.CenterFreq = 5000000; board_->ApplyFrequency(); }, {4}, 4, 4},
        {"5.5 MHz", [&] { settings_.CenterFreq = 5500000; board_->ApplyFrequency(); }, {}, 4, 4},
        {"off", [&] { board_->SetPreselector(0); }, {10}, 10, 10},
        {"on in file mode", [&] { settings_.FileMode = 1; board_->SetPreselector(1); }, {}, 4, 10},
        {"live, same band", [&] { settings_.FileMode = 0; board_->ApplyFrequency(); }, {}, 4, 10},
        {"after Stop", [&] { board_->Stop(); board_->ApplyFrequency(); }, {4}, 4, 4},
        {"32 MHz", [&] { settings_.CenterFreq = 32000000; board_->ApplyFrequency(); }, {10}, 10, 10},
    };
    for (const auto& s : steps) {
        const std::size_t mark = Commands().size();
        s.act();
        EXPECT_EQ(frontEnds(mark), s.sent) << s.what;
        EXPECT_EQ(settings_.PreselectorBand, s.stored) << s.what;
        EXPECT_EQ(sim_->State(0).preselectorBand, s.deviceBand) << s.what;
    }
}

TEST_F(SimBoardTest, InvertedAttenuatorSendsTheInvertedCodes) {
    board_->Init(notifier_, &settings_);
    struct Case {
        bool inverted;
        int index;
        int code;  // -1: nothing sent
    };
    // Indices 0 to 3 are sent as codes 0 to 3, or as 3 - index when inverted. Indices 4 and -1
    // send nothing, yet they are still stored in AttenuatorIdx.
    const Case cases[] = {
        {false, 0, 0}, {false, 1, 1}, {false, 3, 3}, {false, 4, -1},
        {true, 0, 3},  {true, 1, 2},  {true, 3, 0},  {true, -1, -1},
    };
    for (const auto& c : cases) {
        const std::uint8_t b4 = c.inverted ? 0xFF : 0x01, b5 = c.inverted ? 0xFF : 0x00;
        // Bytes 4 and 5 both 0xFF select the inverted attenuator. The first two bytes, read least
        // significant first, give 10000.
        const std::uint8_t identity[12] = {0x10, 0x27, 0, 0, b4, b5, 'T', 'o', 'l', 'v', 'a', 'n'};
        sim_->WriteEeprom(0, 8, identity);
        CDspInput::EepromBlock block{};
        ASSERT_EQ(board_->ReadEeprom(block), 1);
        EXPECT_EQ(block[0] | (block[1] << 8), 10000);
        EXPECT_EQ(board_->AttenuatorInverted(), c.inverted);
        const std::size_t mark = Commands().size();
        EXPECT_EQ(board_->SetAttenuator(c.index), 1);
        EXPECT_EQ(settings_.AttenuatorIdx, c.index);
        const auto sent = CommandsSince(mark);
        if (c.code < 0) {
            EXPECT_TRUE(sent.empty()) << c.index;
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.index;
            EXPECT_EQ(sent[0][1] >> 4, c.code) << c.index;
            // Each index step is 10 dB of loss at the receiver.
            EXPECT_EQ(sim_->State(0).attenuatorLossDb, 10 * c.index) << "the receiver undoes the inversion";
        }
    }
    settings_.FileMode = 1;
    const std::size_t mark = Commands().size();
    board_->SetAttenuator(2);
    EXPECT_EQ(settings_.AttenuatorIdx, 2);
    EXPECT_TRUE(CommandsSince(mark).empty()) << "file mode stores only";

    // A failed EEPROM status makes ReadEeprom return 0 and clears the inverted setting.
    sim_->Inject(0, platform::SimFault::kEepromStatus, 5);
    CDspInput::EepromBlock block{};
    EXPECT_EQ(board_->ReadEeprom(block), 0);
    EXPECT_FALSE(board_->AttenuatorInverted());
}

TEST_F(SimBoardTest, ConfiguresTheFpgaOfARateUnlessAFileHoldsTheFrontEnd) {
    board_->Init(notifier_, &settings_);
    const auto folder = std::filesystem::current_path();
    // ConfigureFpga returns 0 on success. Index 7 has no bitstream, because there are only
    // kAcqRateCount rates, and gives 1. Loading leaves the working directory as it was.
    EXPECT_EQ(board_->ConfigureFpga(2), 0);
    EXPECT_TRUE(sim_->State(0).fpgaConfigured);
    EXPECT_EQ(sim_->State(0).rateIndex, 2);
    EXPECT_EQ(std::filesystem::current_path(), folder);
    EXPECT_EQ(board_->ConfigureFpga(7), 1) << "no bitstream for that index";

    settings_.FileMode = 1;
    const std::size_t mark = Commands().size();
    // In file mode the call still returns 0, but it sends nothing, and the receiver keeps rate 2.
    EXPECT_EQ(board_->ConfigureFpga(3), 0);
    EXPECT_TRUE(CommandsSince(mark).empty());
    EXPECT_EQ(sim_->State(0).rateIndex, 2);
}

TEST_F(SimBoardTest, AdcClockOperationsKeepHertzInTheSettings) {
    board_->Init(notifier_, &settings_);
    EXPECT_EQ(board_->GetAdcClockKHz(), 80000.0);
    EXPECT_EQ(board_->GetAdcClockRatio(), 1.0);
    // The argument is in kHz and is stored in Hz truncated: 80001.2345 kHz becomes 80001234 Hz.
    // ResetAdcClock restores 80 MHz.
    EXPECT_EQ(board_->SetAdcClock(80001.2345), 1);
    EXPECT_EQ(settings_.AdcSamplingRate, 80001234);
    EXPECT_EQ(board_->ResetAdcClock(), 1);
    EXPECT_EQ(settings_.AdcSamplingRate, 80000000);
    EXPECT_EQ(board_->SetInputValue(7), 1);
    EXPECT_EQ(board_->GetInputValue(), 7);
}

// ---- Stream ----

TEST_F(SimBoardTest, StreamsTheReceiversSamplesInOrderAndCountsThem) {
    board_->Init(notifier_, &settings_);
    // Start returns 1 even before the FPGA is loaded.
    EXPECT_EQ(board_->Start(""), 1) << "started before the FPGA is loaded: nothing arrives yet";
    ASSERT_EQ(board_->ConfigureFpga(1), 0);  // stops the stream first
    EXPECT_EQ(board_->IsRunning(), 0);
    settings_.DdcSamplingRateIdx = 1;
    settings_.CurrentRateKsps = 250.0;
    ASSERT_EQ(board_->Start(""), 1);
    EXPECT_EQ(board_->IsRunning(), 1);
    // Start announces the current rate to the connected capture.
    EXPECT_EQ(capture_.GetSampleRate(), 250.0) << "the rate is announced down the chain";
    EXPECT_EQ(board_->GetControlBlock().flags & SioControlBlock::kStreaming, 1);
    ASSERT_TRUE(capture_.WaitFor(64));
    EXPECT_EQ(board_->Start(""), 1) << "already streaming";
    EXPECT_EQ(board_->Stop(), 1);
    EXPECT_EQ(board_->IsRunning(), 0);
    // Stop clears bit 0 of the simulator's flags.
    EXPECT_EQ(sim_->State(0).flags & 1, 0);

    const auto blocks = capture_.Blocks();
    const TolvaneStreamStatus status = board_->GetStreamStatus();
    // Two blocks per transfer at 250 kS/s; transfers that came while the stop began are
    // counted by the library and dropped by the board.
    EXPECT_GE(status.delivered * 2, blocks.size());
    EXPECT_EQ(status.fault, TOLVANE_STREAM_OK);
    EXPECT_EQ(status.streaming, 0);
    // The simulator's counter: I counts samples, Q is its negative.
    const std::int32_t first = Raw24(blocks[0][0].real());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (int f : {0, 511, 1023}) {
            // The expected count is masked to 23 bits, so a wrap of the simulator's counter is
            // allowed. Frames 0, 511 and 1023 of each block are sampled, and the count runs on
            // from block to block.
            const std::int32_t want = (first + static_cast<std::int32_t>(b * 1024) + f) & 0x7FFFFF;
            ASSERT_EQ(Raw24(blocks[b][f].real()), want) << b;
            ASSERT_EQ(Raw24(blocks[b][f].imag()), -want) << b;
        }
    }
}

// Rate index 2 makes one transfer 4 blocks, or 24576 bytes. The test builds the transfer itself
// from four counting blocks.
TEST_F(SimBoardTest, CutsATransferIntoBlocksAndDropsWholeTransfersWhileHeld) {
    board_->Init(notifier_, &settings_);
    settings_.DdcSamplingRateIdx = 2;
    ASSERT_EQ(board_->Start(""), 1);  // no FPGA: the receiver sends nothing of its own
    std::vector<std::uint8_t> transfer;
    for (int b = 0; b < 4; ++b) {
        const auto block = CountingBlock(b * 1024);
        transfer.insert(transfer.end(), block.begin(), block.end());
    }
    // The callback takes the board as its context argument and returns 1. Each block of the
    // transfer reaches the capture in order.
    EXPECT_EQ(CAcqBoard::OnUsbBlock(transfer.data(), board_.get()), 1);
    ASSERT_EQ(capture_.Count(), 4u);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(Raw24(capture_.Blocks()[b][0].real()), b * 1024);

    // Held: the callback returns at once (on another thread, so the recursive lock cannot
    // let it in) and the whole transfer is gone.
    board_->Lock();
    // The callback runs on a second thread because the board's lock is recursive: on the holding
    // thread it would get in.
    auto delivered = std::async(std::launch::async, [&] { return CAcqBoard::OnUsbBlock(transfer.data(), board_.get()); });
    const bool returned = delivered.wait_for(acq_test::kPatience) == std::future_status::ready;
    board_->Unlock();
    ASSERT_TRUE(returned) << "the callback waited for the hold";
    EXPECT_EQ(capture_.Count(), 4u);
    // The dropped transfer counts as one, however many blocks it held.
    EXPECT_EQ(board_->GetHeldDrops(), 1u);
    CAcqBoard::OnUsbBlock(transfer.data(), board_.get());
    EXPECT_EQ(capture_.Count(), 8u);

    board_->Stop();
    // After Stop, the callback pushes nothing.
    CAcqBoard::OnUsbBlock(transfer.data(), board_.get());
    EXPECT_EQ(capture_.Count(), 8u) << "nothing is pushed once stopped";
}

// Through a ring the stream thread only copies; the consumer thread pushes the blocks in
// order, and blocks the full ring cannot take are dropped (the newest) and counted.
TEST_F(SimBoardTest, ThroughARingKeepsTheOrderAndCountsOverruns) {
    // MakeBoard replaces the board with one that delivers through a ring.
    MakeBoard(CAcqBoard::Delivery::kThroughRing);
    board_->Init(notifier_, &settings_);
    settings_.DdcSamplingRateIdx = 4;
    ASSERT_EQ(board_->Start(""), 1);  // no FPGA: only the transfers below arrive
    std::vector<std::uint8_t> transfer;
    for (int b = 0; b < 16; ++b) {
        const auto block = CountingBlock(b * 1024);
        transfer.insert(transfer.end(), block.begin(), block.end());
    }
    CAcqBoard::OnUsbBlock(transfer.data(), board_.get());
    ASSERT_TRUE(capture_.WaitFor(16)) << "one 98304-byte transfer is 16 blocks";

    // The consumer cannot push while another thread has the chain: 33 transfers of 16
    // blocks meet a ring of 512.
    board_->GetLock()->lock();
    // 33 transfers of 16 blocks make 528 blocks against a ring of 512, so the last 16, one whole
    // transfer, are counted as overruns.
    for (int t = 0; t < 33; ++t) {
        // Only byte 0 of each block is tagged with the transfer number. Frame 1 keeps its counting
        // value, which is checked below.
        for (int b = 0; b < 16; ++b) transfer[6 * 1024 * b] = static_cast<std::uint8_t>(t);  // tag the first I
        CAcqBoard::OnUsbBlock(transfer.data(), board_.get());
    }
    EXPECT_EQ(board_->GetOverruns(), 16u);
    board_->GetLock()->unlock();
    ASSERT_TRUE(capture_.WaitFor(16 + 512));
    const auto blocks = capture_.Blocks();
    for (int k = 0; k < 512; ++k) {
        const std::int32_t first = Raw24(blocks[16 + k][0].real());
        // The tag gives the transfer number (k / 16), and frame 1 gives the block within it, (k %
        // 16) x 1024 + 1. Together they show the ring kept the order.
        EXPECT_EQ(first & 0xFF, k / 16) << k;
        EXPECT_EQ(Raw24(blocks[16 + k][1].real()), (k % 16) * 1024 + 1) << k;
    }

    board_->Lock();
    // With the board held, even the ring path drops the whole transfer and counts one held drop.
    CAcqBoard::OnUsbBlock(transfer.data(), board_.get());
    board_->Unlock();
    EXPECT_EQ(board_->GetHeldDrops(), 1u);
    EXPECT_EQ(board_->Stop(), 1) << "joins the consumer";
    EXPECT_EQ(capture_.Count(), 16u + 512u);
    ASSERT_EQ(board_->Start(""), 1);
    // Start sets the overrun count back to 0.
    EXPECT_EQ(board_->GetOverruns(), 0u) << "counted from each start";
}

TEST_F(SimBoardTest, AStreamTheLibraryRefusesLeavesTheBoardStopped) {
    // The library refuses every stream. With either delivery, Start returns 0 and leaves no
    // streaming flag. The receiver is not told to stream, and Stop still returns 1.
    LibTable().StartAsyncInput = [](int, TolvaneStreamCallback, void*) { return 0; };
    for (auto delivery : {CAcqBoard::Delivery::kOnStreamThread, CAcqBoard::Delivery::kThroughRing}) {
        MakeBoard(delivery);
        board_->Init(notifier_, &settings_);
        const std::size_t mark = Commands().size();
        EXPECT_EQ(board_->Start(""), 0);
        EXPECT_EQ(board_->IsRunning(), 0);
        EXPECT_EQ(board_->GetControlBlock().flags & SioControlBlock::kStreaming, 0);
        EXPECT_TRUE(CommandsSince(mark).empty()) << "the receiver is not told to stream";
        EXPECT_EQ(board_->Stop(), 1);
    }
}

TEST(AcqBoardWithoutInit, DoesNothingToTheReceiver) {
    CAcqBoard board;
    // A board that was never given Init still answers: Start and Stop return 1, it never runs, and
    // its output rate is 0.
    EXPECT_EQ(board.Start(""), 1);
    EXPECT_EQ(board.IsRunning(), 0);
    EXPECT_EQ(board.Stop(), 1);
    EXPECT_EQ(board.GetOutputSampleRate(), 0.0);
    EXPECT_STREQ(board.GetName(), "CAcqBoard");
}

}  // namespace
