// The queue between the sound output's producer (the thread that pushes the chain) and the
// sound device's thread: a single-producer, single-consumer ring of 40 slots of stereo
// frames. The producer fills the slot at its write position and publishes it whole; the
// device reads any number of frames. Neither side waits for the other or takes a lock.
//
// A slot is "queued" from its publication until the device has read its last frame, like a
// sound buffer handed to a driver and not yet returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class CAudioRing {
public:
    static constexpr int kSlots = 40;

    // Storage for kSlots slots of `slotFrames` frames, emptied. Allocates: call it while no
    // one reads or writes. False for a slot length below 1 or memory that ran out.
    bool Allocate(int slotFrames);
    // Empties the ring. Only while the reader is stopped.
    void Clear();

    int GetSlotFrames() const { return slotFrames_; }

    // Producer. The slot at the write position when the device has read all of its frames
    // from the previous round, else null (the ring is full). Stays the same until Publish.
    int16_t* FreeSlot();
    // Hands the slot at the write position to the reader. Only after FreeSlot gave it.
    void Publish();

    // Slots published and not yet read to their end (0..kSlots). Any thread.
    int Queued() const;

    struct ReadResult {
        int frames;  // frames copied
        int slots;   // slots read to their end by this call
    };
    // Reader: copies up to `frames` frames to `out`.
    ReadResult Read(int16_t* out, int frames);

private:
    std::vector<int16_t> frames_;  // kSlots x slotFrames_ stereo frames
    int slotFrames_ = 0;
    uint64_t capacityFrames_ = 0;
    // Frames written and read since Clear; they never wrap (2^64 frames). The write position
    // is always a whole number of slots. Only the producer stores writePos_, only the reader
    // readPos_; each release store publishes the frames moved before it.
    std::atomic<uint64_t> writePos_{0};
    std::atomic<uint64_t> readPos_{0};
};
