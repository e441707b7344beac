// The stream pipe of the simulated bus: when blocks are made, the 64 KiB FIFO they wait
// in, and how they fill the reads in flight. A block that finds the FIFO full is counted
// as dropped and skipped; the reads complete in the order they were submitted.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/usb/sim_bus.h"

namespace platform {

void SimBus::SyncStream(Device& dev, std::int64_t now) {
    const bool wanted = dev.model.StreamEnabled();
    // A new rate restarts the stream's timing as a stop and start would.
    if (wanted == dev.streaming && (!wanted || dev.streamRateIndex == dev.model.RateIndex())) return;
    dev.streamRateIndex = dev.model.RateIndex();
    dev.streaming = wanted;
    // Starting or stopping resets the FIFO and the sample count.
    dev.fifoHead = dev.fifoSize = 0;
    if (wanted) {
        dev.streamStartNs = now;
        dev.blocksProduced = 0;
        dev.droppedBlocks = 0;
        dev.source.Restart();
    }
}

bool SimBus::CatchUp(Device& dev, std::int64_t now) {
    // On the event thread a handler runs in the middle of the thread's own catching up, at
    // the time of the block that completed its read: making later blocks here would hand
    // them to the FIFO before the handler's new read is in flight.
    if (std::this_thread::get_id() == threadId_) return false;
    return Produce(dev, now, false);
}

bool SimBus::Produce(Device& dev, std::int64_t now, bool stopAtCompletion) {
    if (!dev.present || !dev.streaming) return false;
    bool completed = false;
    bool any = false;
    if (!options_.paced) {
        // Unpaced: only the event thread makes samples, and only for reads in flight.
        if (!stopAtCompletion || dev.halted) return false;
        while (!dev.pending.empty() && !completed) {
            ProduceBlock(dev, now, completed);
            any = true;
        }
        return any;
    }
    const std::int64_t blockNs = BlockNs(dev);
    const auto due = static_cast<std::uint64_t>(std::max<std::int64_t>(0, now - dev.streamStartNs) / blockNs);
    while (dev.blocksProduced < due && !(stopAtCompletion && completed)) {
        const std::int64_t at = dev.streamStartNs + static_cast<std::int64_t>(dev.blocksProduced + 1) * blockNs;
        ProduceBlock(dev, at, completed);
        any = true;
    }
    return any;
}

std::int64_t SimBus::ReadDueNs(const Device& dev) const {
    const Transfer& t = dev.pending.front();
    std::size_t target = t.target;
    // A short-transfer fault cuts the read when it starts filling (StartFilling).
    if (!t.started && dev.shortTransfers > 0 && !t.sync) target = std::max<std::size_t>(1, t.buffer.size() / 2);
    // Drain has moved what the FIFO held into the read, so every byte still missing comes
    // with a block yet to be made; at least one, so a wake-up always moves the stream on.
    const std::size_t missing = target - std::min(target, t.filled + dev.fifoSize);
    const std::uint64_t blocks = std::max<std::uint64_t>(1, (missing + kSimBlockBytes - 1) / kSimBlockBytes);
    return dev.streamStartNs + static_cast<std::int64_t>(dev.blocksProduced + blocks) * BlockNs(dev);
}

void SimBus::ProduceBlock(Device& dev, std::int64_t now, bool& completed) {
    const SimFrontEnd frontEnd{dev.model.SampleRateHz(), dev.model.LocalOscillatorHz(),
                               dev.model.AttenuatorLossDb(), dev.model.PreamplifierOn()};
    ++dev.blocksProduced;
    if (kFifoBytes - dev.fifoSize < kSimBlockBytes) {
        dev.source.SkipBlock(frontEnd);
        ++dev.droppedBlocks;
        return;
    }
    // With the FIFO empty, a block the oldest read has room for goes straight into it: the
    // same bytes, two copies fewer.
    if (dev.fifoSize == 0 && !dev.pending.empty() && !dev.halted) {
        Transfer& t = dev.pending.front();
        StartFilling(dev, t);
        if (t.target - t.filled >= kSimBlockBytes) {
            dev.source.WriteBlock(std::span<std::uint8_t, kSimBlockBytes>(t.buffer.data() + t.filled, kSimBlockBytes),
                                  frontEnd);
            t.filled += kSimBlockBytes;
            if (t.filled == t.target) {
                FinishOldest(dev, now);
                completed = true;
            }
            return;
        }
    }
    std::array<std::uint8_t, kSimBlockBytes> block;
    dev.source.WriteBlock(block, frontEnd);
    const std::size_t tail = (dev.fifoHead + dev.fifoSize) % kFifoBytes;
    const std::size_t first = std::min(kSimBlockBytes, kFifoBytes - tail);
    std::memcpy(dev.fifo.data() + tail, block.data(), first);
    std::memcpy(dev.fifo.data(), block.data() + first, kSimBlockBytes - first);
    dev.fifoSize += kSimBlockBytes;
    completed |= Drain(dev, now);
}

void SimBus::StartFilling(Device& dev, Transfer& t) {
    if (t.started) return;
    t.started = true;
    if (dev.shortTransfers > 0 && !t.sync) {
        --dev.shortTransfers;
        t.target = std::max<std::size_t>(1, t.buffer.size() / 2);
    }
}

void SimBus::FinishOldest(Device& dev, std::int64_t now) {
    Transfer done = std::move(dev.pending.front());
    dev.pending.pop_front();
    UsbStatus status = UsbStatus::kOk;
    std::size_t length = done.filled;
    if (dev.errorTransfers > 0 && !done.sync) {
        --dev.errorTransfers;
        status = UsbStatus::kError;
        length = 0;
    }
    std::int64_t due = now;
    if (dev.slowNs > 0 && !done.sync) {
        due += dev.slowNs;
        dev.slowNs = 0;
    }
    Complete(dev, std::move(done), status, length, due);
}

bool SimBus::Drain(Device& dev, std::int64_t now) {
    bool completed = false;
    while (dev.fifoSize > 0 && !dev.pending.empty() && !dev.halted) {
        Transfer& t = dev.pending.front();
        StartFilling(dev, t);
        std::size_t n = std::min(dev.fifoSize, t.target - t.filled);
        while (n > 0) {
            const std::size_t run = std::min(n, kFifoBytes - dev.fifoHead);
            std::memcpy(t.buffer.data() + t.filled, dev.fifo.data() + dev.fifoHead, run);
            t.filled += run;
            dev.fifoHead = (dev.fifoHead + run) % kFifoBytes;
            dev.fifoSize -= run;
            n -= run;
        }
        if (t.filled < t.target) break;
        FinishOldest(dev, now);
        completed = true;
    }
    return completed;
}

void SimBus::Complete(Device&, Transfer&& transfer, UsbStatus status, std::size_t length,
                      std::int64_t dueNs) {
    if (transfer.sync) {
        transfer.sync->done = true;
        transfer.sync->result = {transfer.tag, status, length};
        settled_.notify_all();
        return;
    }
    Delivery d;
    d.handle = std::move(transfer.handle);
    d.completion = {transfer.tag, status, length};
    d.dueNs = dueNs;
    deliveries_.push_back(std::move(d));
}

void SimBus::FailPending(Device& dev, UsbStatus status) {
    const std::int64_t now = NowNs();
    while (!dev.pending.empty()) {
        Transfer t = std::move(dev.pending.front());
        dev.pending.pop_front();
        const std::size_t filled = t.filled;
        Complete(dev, std::move(t), status, filled, now);
    }
}

}  // namespace platform
