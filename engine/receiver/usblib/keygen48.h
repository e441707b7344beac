#pragma once

// The key stream that descrambles FPGA bitstream files, and the bit-order reversal applied
// to every bitstream byte on its way to the receiver.

#include <array>
#include <cstdint>
#include <span>

namespace tolvaneusb {

// A 48-bit Galois linear feedback shift register. One step: shift left by one bit; when
// the bit shifted out (bit 47) was 1, XOR the state with kFeedback. The key byte of each
// bitstream byte is the state's low 8 bits, after which the state advances 8 steps.
class CKeygen48 {
public:
    static constexpr std::uint64_t kFeedback = 0xFD90BF79F868ull;
    static constexpr std::uint64_t kMask = (std::uint64_t{1} << 48) - 1;

    explicit CKeygen48(std::uint64_t seed = 0) : state_(seed & kMask) {}
    virtual ~CKeygen48() = default;

    // Seed from a key record: bytes 0..5, byte 0 least significant; bytes 6..7 play no part.
    static std::uint64_t SeedOf(std::span<const std::uint8_t, 8> keyRecord);

    void Step() {
        const bool out = (state_ >> 47) & 1;
        state_ = (state_ << 1) & kMask;
        if (out) state_ ^= kFeedback;
    }
    // The next key byte, advancing the state by 8 steps.
    std::uint8_t NextByte() {
        const auto k = static_cast<std::uint8_t>(state_);
        for (int i = 0; i < 8; ++i) Step();
        return k;
    }
    std::uint64_t State() const { return state_; }

private:
    std::uint64_t state_;
};

// Entry i is i with its 8 bits in reverse order.
const std::array<std::uint8_t, 256>& BitReversalTable();

inline std::uint8_t ReverseBits(std::uint8_t b) { return BitReversalTable()[b]; }

}  // namespace tolvaneusb
