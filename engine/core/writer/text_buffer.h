// SPDX-License-Identifier: MIT
// Growable byte buffer for the device text. It lives in malloc'd memory so
// the finished text can be handed across the C interface without a copy
// (tens of megabytes on large jobs), and large growth goes through realloc,
// which can remap pages instead of copying them. A buffer given a sink
// instead hands its text on in pieces of about a megabyte, so a text of any
// size is written through the same few cached pages.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vexplot {

// Where a buffer with a sink sends its text; write returns false to stop.
struct TextSink {
    bool (*write)(void* user, const char* data, std::size_t size) = nullptr;
    void* user = nullptr;
};

// Thrown out of the writer when the sink refused a piece.
class TextSinkStopped : public std::runtime_error {
public:
    TextSinkStopped() : std::runtime_error("output stopped by its receiver") {}
};

class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(TextSink sink) : sink_(sink) {}
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    TextBuffer(TextBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          sink_(std::exchange(other.sink_, TextSink{})) {}
    TextBuffer& operator=(TextBuffer&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            sink_ = std::exchange(other.sink_, TextSink{});
        }
        return *this;
    }
    ~TextBuffer() { std::free(data_); }

    std::size_t size() const { return size_; }
    // Whether the text goes to a sink rather than being held.
    bool streams() const { return sink_.write != nullptr; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return data_; }
    std::string_view view() const { return {data_, size_}; }
    std::string str() const { return std::string(view()); }

    void reserve(std::size_t n) {
        if (sink_.write != nullptr && n > kPiece) n = kPiece;
        if (n > capacity_) grow_to(n);
    }

    // Room for `n` more bytes; write them at the returned pointer and then
    // call commit with the end of what was written.
    char* room(std::size_t n) {
        if (capacity_ - size_ < n) make_room(n);
        return data_ + size_;
    }
    void commit(const char* end) { size_ = static_cast<std::size_t>(end - data_); }

    void append(const char* s, std::size_t n) {
        char* at = room(n);
        if (n != 0) std::memcpy(at, s, n);
        size_ += n;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    void append(std::size_t count, char c) {
        char* at = room(count);
        if (count != 0) std::memset(at, c, count);
        size_ += count;
    }
    void push_back(char c) {
        char* at = room(1);
        *at = c;
        ++size_;
    }
    TextBuffer& operator+=(std::string_view s) {
        append(s);
        return *this;
    }
    TextBuffer& operator+=(char c) {
        push_back(c);
        return *this;
    }

    // Hands what is held to the sink (none: nothing happens). Writers call
    // it once at the end; before, the buffer does it whenever it is full.
    void flush() {
        if (sink_.write == nullptr || size_ == 0) return;
        if (!sink_.write(sink_.user, data_, size_)) throw TextSinkStopped();
        size_ = 0;
    }

    // The text NUL-terminated in malloc'd memory trimmed to its size, for
    // the caller to free(); the buffer is empty afterwards. Null when memory
    // runs out (the buffer then keeps its text).
    char* release() noexcept {
        char* out = data_;
        if (capacity_ != size_ + 1) {
            char* resized = static_cast<char*>(std::realloc(data_, size_ + 1));
            if (resized != nullptr) {
                out = resized;
            } else if (capacity_ <= size_) {
                return nullptr;
            }
        }
        out[size_] = '\0';
        data_ = nullptr;
        size_ = capacity_ = 0;
        return out;
    }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    void make_room(std::size_t n) {
        if (sink_.write != nullptr) {
            flush();
            if (capacity_ >= n) return;
        }
        grow_to(size_ + (n > size_ ? n : size_));
    }

    void grow_to(std::size_t n) {
        void* p = std::realloc(data_, n);
        if (p == nullptr) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        capacity_ = n;
    }

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    TextSink sink_;
};

}  // namespace vexplot
