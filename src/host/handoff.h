// A queue from one producing thread to one consumer on which neither ever
// waits (Handoff): a full queue refuses the entry (the producer drops it or
// keeps it itself), an empty one is empty.
// In: entries pushed in order
// Out: the same entries, oldest first
// Called by: the sound lines (host/sound_line.h), which hand the receiver's
//   level changes and the program's register writes on through it; the
//   hearing (host/hearing.cpp), which takes the line's levels and the
//   system thread's events through it
#pragma once
#include <array>
#include <atomic>
#include <cstddef>

namespace host {

template <class T, std::size_t N>
class Handoff {
public:
    // The producer's side: false, with nothing stored, when the queue is full.
    bool push(const T& v) {
        const std::size_t h = head_.load(std::memory_order_relaxed);
        if (h - tail_.load(std::memory_order_acquire) == N) return false;
        buf_[h % N] = v;
        head_.store(h + 1, std::memory_order_release);
        return true;
    }

    // The consumer's side. The oldest entry, nullptr when there is none;
    // pop() takes it.
    const T* peek() const {
        const std::size_t t = tail_.load(std::memory_order_relaxed);
        return t == head_.load(std::memory_order_acquire) ? nullptr : &buf_[t % N];
    }
    void pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    // Every entry there now, oldest first, to f; then they are gone.
    template <class F>
    void drain(F&& f) {
        std::size_t t = tail_.load(std::memory_order_relaxed);
        const std::size_t h = head_.load(std::memory_order_acquire);
        for (; t != h; ++t) f(buf_[t % N]);
        tail_.store(t, std::memory_order_release);
    }

private:
    std::array<T, N> buf_{};
    std::atomic<std::size_t> head_{0}, tail_{0};
};

}  // namespace host
