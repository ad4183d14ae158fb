#pragma once
// Mutated versions of a valid file, for sweeping a reader with damaged input: truncations, single-byte
// changes at a spread of offsets, and 32-bit fields (counts, sizes, offsets) or text numbers set to the
// values a reader must not trust. Deterministic: a fixed seed, a bounded number of cases.

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

class CorruptionSweep {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Visit = std::function<void(const Bytes& bytes, const std::string& what)>;

    explicit CorruptionSweep(Bytes valid) : valid_(std::move(valid)) {}

    // Every length below the full size, or about maxCases lengths spread over it for a big file.
    void Truncations(const Visit& visit, std::size_t maxCases = 400) const
    {
        const std::size_t n = valid_.size();
        const std::size_t stride = n <= maxCases ? 1 : (n + maxCases - 1) / maxCases;
        for (std::size_t length = 0; length < n; length += stride)
            visit(Bytes(valid_.begin(), valid_.begin() + static_cast<std::ptrdiff_t>(length)),
                  "cut to " + std::to_string(length) + " bytes");
        if (n > 0 && stride > 1)
            visit(Bytes(valid_.begin(), valid_.end() - 1), "one byte short");
    }

    // One byte changed at `offsets` spread over the file (every offset for a small file), each to a few
    // values: its complement, 0, 0xFF, 0x80 and a random one.
    void ByteChanges(const Visit& visit, std::size_t offsets = 160, std::uint32_t seed = 12345) const
    {
        const std::size_t n = valid_.size();
        if (n == 0)
            return;
        std::mt19937 random(seed);
        const std::size_t stride = n <= offsets ? 1 : n / offsets;
        for (std::size_t at = 0; at < n; at += stride) {
            const std::uint8_t was = valid_[at];
            const std::uint8_t values[] = {static_cast<std::uint8_t>(~was), 0x00, 0xFF, 0x80,
                                           static_cast<std::uint8_t>(random())};
            for (std::uint8_t v : values) {
                if (v == was)
                    continue;
                Bytes bytes = valid_;
                bytes[at] = v;
                visit(bytes, "byte " + std::to_string(at) + " := " + std::to_string(v));
            }
        }
    }

    // The little-endian 32-bit field at `at` set to 0, -1, huge, off by one either way, and its sign flipped.
    void Field32(std::size_t at, const Visit& visit) const
    {
        if (at + 4 > valid_.size())
            return;
        std::uint32_t was;
        std::memcpy(&was, &valid_[at], 4);
        const std::uint32_t values[] = {0u,         0xFFFFFFFFu,   0x7FFFFFFFu, 0x80000000u, 0x40000000u,
                                        0x00010000u, was + 1,      was - 1,     was * 2 + 1, was | 0x80000000u};
        for (std::uint32_t v : values) {
            if (v == was)
                continue;
            Bytes bytes = valid_;
            std::memcpy(&bytes[at], &v, 4);
            visit(bytes, "field at " + std::to_string(at) + " := " + std::to_string(static_cast<std::int32_t>(v)));
        }
    }

    // Every decimal number in a text file replaced, one at a time, by the values a count must not take.
    // At most maxNumbers numbers, spread over the file.
    void TextNumbers(const Visit& visit, std::size_t maxNumbers = 60) const
    {
        struct Span {
            std::size_t at, length;
        };
        std::vector<Span> numbers;
        for (std::size_t i = 0; i < valid_.size();) {
            if (valid_[i] >= '0' && valid_[i] <= '9') {
                std::size_t j = i;
                while (j < valid_.size() && valid_[j] >= '0' && valid_[j] <= '9')
                    ++j;
                numbers.push_back({i, j - i});
                i = j;
            } else {
                ++i;
            }
        }
        const std::size_t stride = numbers.size() <= maxNumbers ? 1 : numbers.size() / maxNumbers;
        const char* const values[] = {"0", "-1", "-2147483648", "2147483647", "4294967296", "99999999999999999999",
                                      "1e30", "nan", "", "7x"};
        for (std::size_t k = 0; k < numbers.size(); k += stride) {
            const Span s = numbers[k];
            for (const char* v : values) {
                Bytes bytes(valid_.begin(), valid_.begin() + static_cast<std::ptrdiff_t>(s.at));
                bytes.insert(bytes.end(), v, v + std::strlen(v));
                bytes.insert(bytes.end(), valid_.begin() + static_cast<std::ptrdiff_t>(s.at + s.length), valid_.end());
                visit(bytes, "number at " + std::to_string(s.at) + " := '" + v + "'");
            }
        }
    }

    // Text-specific damage: lines dropped, a line repeated, line ends removed, a very long line.
    void TextLines(const Visit& visit, std::size_t maxLines = 80) const
    {
        std::vector<std::size_t> starts = {0};
        for (std::size_t i = 0; i < valid_.size(); ++i)
            if (valid_[i] == '\n' && i + 1 < valid_.size())
                starts.push_back(i + 1);
        const std::size_t stride = starts.size() <= maxLines ? 1 : starts.size() / maxLines;
        for (std::size_t k = 0; k < starts.size(); k += stride) {
            const std::size_t begin = starts[k];
            const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : valid_.size();
            Bytes dropped(valid_.begin(), valid_.begin() + static_cast<std::ptrdiff_t>(begin));
            dropped.insert(dropped.end(), valid_.begin() + static_cast<std::ptrdiff_t>(end), valid_.end());
            visit(dropped, "line " + std::to_string(k) + " dropped");
            Bytes repeated(valid_.begin(), valid_.begin() + static_cast<std::ptrdiff_t>(end));
            repeated.insert(repeated.end(), valid_.begin() + static_cast<std::ptrdiff_t>(begin), valid_.end());
            visit(repeated, "line " + std::to_string(k) + " repeated");
            Bytes longLine(valid_.begin(), valid_.begin() + static_cast<std::ptrdiff_t>(begin));
            longLine.insert(longLine.end(), 5000, 'A');
            longLine.insert(longLine.end(), valid_.begin() + static_cast<std::ptrdiff_t>(begin), valid_.end());
            visit(longLine, "long line before line " + std::to_string(k));
        }
        Bytes flat;
        for (std::uint8_t b : valid_)
            flat.push_back(b == '\n' || b == '\r' ? ' ' : b);
        visit(flat, "no line ends");
    }

    // Truncations, byte changes and every given 32-bit field.
    void Binary(const std::vector<std::size_t>& fields, const Visit& visit, std::size_t maxTruncations = 400,
                std::size_t byteOffsets = 160) const
    {
        Truncations(visit, maxTruncations);
        ByteChanges(visit, byteOffsets);
        for (std::size_t at : fields)
            Field32(at, visit);
    }

    // Truncations, byte changes, numbers and line damage.
    void Text(const Visit& visit, std::size_t maxTruncations = 200, std::size_t byteOffsets = 80) const
    {
        Truncations(visit, maxTruncations);
        ByteChanges(visit, byteOffsets);
        TextNumbers(visit);
        TextLines(visit);
    }

    const Bytes& valid() const { return valid_; }

private:
    Bytes valid_;
};
