// Bit streams of the wavelet record's detail bands: bits least significant first within
// each byte, bytes in order. A coefficient is one 0 bit (value 0), or a 1 bit followed by
// the w low bits of its two's-complement code, least significant first.
#pragma once

#include <cassert>
#include <cstdint>

// A 16-bit register whose low byte collects the output byte. Each incoming bit enters at
// bit 7 of the low byte while the byte moves down by one; after eight the byte is complete
// and leaves. A code of w <= 8 bits is placed in the high byte and shifted in from there.
class WaveletBitWriter {
public:
    // Writes at most `capacity` bytes from `out`.
    WaveletBitWriter(uint8_t* out, int capacity) : out_(out), capacity_(capacity) {}

    void PutFlag(unsigned bit) {
        reg_ = static_cast<uint16_t>(((reg_ & 0xFFu) >> 1) | ((bit & 1u) << 7));
        Collected();
    }
    void PutCode(int code, int width) {
        reg_ = static_cast<uint16_t>(((static_cast<unsigned>(code) & ((1u << width) - 1)) << 8) |
                                     (reg_ & 0xFFu));
        for (int i = 0; i < width; ++i) {
            reg_ = static_cast<uint16_t>(reg_ >> 1);
            Collected();
        }
    }
    // Emits the last partial byte with its bits moved to the low end and the high bits 0;
    // returns the number of bytes written.
    int Flush() {
        if (count_ > 0) {
            Emit(static_cast<uint8_t>((reg_ & 0xFFu) >> (8 - count_)));
            count_ = 0;
        }
        return bytes_;
    }

private:
    void Collected() {
        if (++count_ == 8) {
            Emit(static_cast<uint8_t>(reg_));
            count_ = 0;
        }
    }
    void Emit(uint8_t byte) {
        assert(bytes_ < capacity_);
        out_[bytes_++] = byte;
    }

    uint8_t* out_;
    int capacity_;
    int bytes_ = 0;
    uint16_t reg_ = 0;
    int count_ = 0;  // bits collected in the low byte
};

// Reads the stream back; every read fails, rather than reading past the band, once its
// `bytes` are used up.
class WaveletBitReader {
public:
    WaveletBitReader(const uint8_t* data, int bytes)
        : data_(data), limit_(static_cast<int64_t>(bytes) * 8) {}

    bool GetBit(unsigned& bit) {
        if (pos_ >= limit_) return false;
        bit = (data_[pos_ >> 3] >> (pos_ & 7)) & 1u;
        ++pos_;
        return true;
    }
    // A w-bit two's-complement code, sign-extended.
    bool GetCode(int width, int& code) {
        if (pos_ + width > limit_) return false;
        unsigned raw = 0;
        for (int i = 0; i < width; ++i) {
            raw |= ((data_[pos_ >> 3] >> (pos_ & 7)) & 1u) << i;
            ++pos_;
        }
        code = static_cast<int>(raw) - ((raw >> (width - 1)) != 0 ? (1 << width) : 0);
        return true;
    }

private:
    const uint8_t* data_;
    int64_t limit_;
    int64_t pos_ = 0;
};
