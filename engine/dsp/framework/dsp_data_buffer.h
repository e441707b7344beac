// The typed input buffer of a block: one block of new samples behind the history that a
// filter needs from the previous block.
#pragma once

#include <cstdint>

// Element types of the block buffers.
enum DspElementType : int {
    kDspType64f = 0,   // double; no block uses it
    kDspType64fc = 1,  // complex double: the input of every processing block
    kDspType32f = 2,   // float; no block uses it
    kDspType32fc = 3,  // complex float; no block uses it
    kDspType16s = 4,   // 16-bit integer; no block uses it
    kDspType32s = 5,   // a stereo pair of 16-bit samples: the input of the sound output
    kDspType8s = 6,    // 8-bit integer; no block uses it
};

// Bytes per element of a type, 0 for a type outside the table.
int DspElementSize(int type);

// Copies `count` elements of `elementSize` bytes between areas that do not overlap, with the
// vector library's copy of that size (16 bytes for any size it has no copy of).
void DspCopyElements(const void* src, void* dst, int count, int elementSize);

// Layout of the storage (one 64-byte-aligned allocation of history + capacity elements):
//
//   storage                data = storage + history
//   | history (h elements) | new block (block length <= capacity elements) |
//
// A transform that needs past input reads history + count contiguous elements from the read
// pointer, which stands at the oldest history element after Rewind. All counts are elements.
class CDspDataBuffer {
public:
    // capacity 0 leaves the buffer without storage (capacity, block length and history -1)
    // until Allocate.
    CDspDataBuffer(int type, int capacity, int historyLength);
    virtual ~CDspDataBuffer();
    CDspDataBuffer(const CDspDataBuffer&) = delete;
    CDspDataBuffer& operator=(const CDspDataBuffer&) = delete;

    // Storage for `capacity` new elements behind `historyLength` history elements; block
    // length = capacity, history zeroed, positions at the start. The same sizes keep the
    // storage. 0, or -1 with nothing changed for a capacity below 1, a negative history, a
    // type outside the table or an allocation that failed.
    int Allocate(int capacity, int historyLength);

    // 0 and positions back at the start with the history kept, or -1 with nothing changed
    // when n is below 1 or above the capacity.
    int SetBlockLength(int n);

    // How many of n elements fit before the block is full.
    int GetFreeCount(int n) const {
        return n < blockLength_ - filled_ ? n : blockLength_ - filled_;
    }

    // Each returns the position as it was, then moves it n elements on.
    void* AdvanceWrite(int n);
    void* AdvanceRead(int n);

    // Read position back to the oldest history element; returns the block length.
    int Rewind();
    // The history-length elements at the read position become the history; positions back
    // at the start, block empty.
    void Compact();
    // History zeroed; positions back at the start, block empty.
    void Reset();

    int GetType() const { return type_; }
    int GetElementSize() const { return elementSize_; }
    int GetCapacity() const { return capacity_; }
    int GetBlockLength() const { return blockLength_; }
    int GetHistoryLength() const { return historyLength_; }
    int GetFilled() const { return filled_; }
    bool IsFull() const { return filled_ == blockLength_; }
    void* GetStorage() const { return storage_; }
    void* GetData() const { return data_; }
    void* GetReadPointer() const { return read_; }
    void* GetWritePointer() const { return write_; }

private:
    void ZeroHistory();
    void Restart();  // read = storage, write = data, filled = 0

    int type_;
    int elementSize_;
    int capacity_ = -1;
    int blockLength_ = -1;
    int historyLength_ = -1;
    int filled_ = 0;
    uint8_t* write_ = nullptr;
    uint8_t* read_ = nullptr;
    uint8_t* storage_ = nullptr;
    uint8_t* data_ = nullptr;
};
