// libFuzzer target for the sample reader. An input is a sample text: the reading must
// stay inside the store and agree with a plain reading of the same text by whole tokens.
// It reads in the smallest blocks, so that the short texts cross many block ends.
#include "sample_reader.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using romtext::reading_outcome;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An optional sign, an optional 0x or 0X, one or more hex digits: its low 16 bits.
bool token_sample(std::string_view token, std::uint16_t& sample)
{
    const bool negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '+' || token[0] == '-'))
        token.remove_prefix(1);
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
        token.remove_prefix(2);
    if (token.empty())
        return false;
    std::uint16_t value = 0;
    for (const char c : token) {
        if (digit_value(c) < 0)
            return false;
        value = static_cast<std::uint16_t>(value << 4 | digit_value(c));
    }
    sample = negative ? static_cast<std::uint16_t>(-value) : value;
    return true;
}

struct plain_reading {
    reading_outcome outcome = reading_outcome::samples_read;
    std::vector<std::uint16_t> samples;
    long line = 1;
    std::string excerpt;
    bool byte_order_mark = false;
};

plain_reading read_plainly(std::string_view text)
{
    plain_reading r;
    std::size_t i = 0;
    for (;;) {
        for (; i < text.size() && is_space(text[i]); ++i)
            r.line += text[i] == '\n';
        if (i == text.size())
            return r;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i]))
            ++i;
        const std::string_view token = text.substr(start, i - start);
        std::uint16_t sample = 0;
        if (!token_sample(token, sample)) {
            r.outcome = reading_outcome::not_a_number;
            r.excerpt = token.substr(0, romtext::excerpt_limit + 1);
            r.byte_order_mark = start == 0 && token.starts_with("\xef\xbb\xbf");
            return r;
        }
        if (r.samples.size() == static_cast<std::size_t>(romtext::rom_samples)) {
            r.outcome = reading_outcome::too_many_samples;
            return r;
        }
        r.samples.push_back(sample);
    }
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Exactly the store's size, so that AddressSanitizer sees any write past it. What
    // earlier inputs left in it is overwritten before it is compared.
    static const auto store = std::make_unique<romtext::sample_store>();
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (file == nullptr)
        return 0;  // fmemopen takes no empty text; the tests read one
    const romtext::sample_reading reading = romtext::read_samples(file, *store, romtext::smallest_text_block);
    std::fclose(file);

    check(reading.byte_count % 2 == 0);
    check(reading.byte_count >= 0 && static_cast<std::size_t>(reading.byte_count) <= store->size());
    const plain_reading expected = read_plainly(text);
    check(reading.outcome == expected.outcome);
    check(static_cast<std::size_t>(reading.byte_count) == 2 * expected.samples.size());
    for (std::size_t k = 0; k < expected.samples.size(); ++k)
        check(((*store)[2 * k] | (*store)[2 * k + 1] << 8) == expected.samples[k]);
    if (expected.outcome == reading_outcome::not_a_number) {
        check(reading.line == expected.line);
        check(std::string_view(reading.excerpt.data(), reading.excerpt_length) == expected.excerpt);
        check(reading.byte_order_mark == expected.byte_order_mark);
    }
    return 0;
}
