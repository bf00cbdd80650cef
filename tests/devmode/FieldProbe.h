#pragma once
// Checks the fields of a packed record one at a time: a field is written through its
// member into a record that lies on zero bytes, and must change exactly its own bytes, to
// the little-endian image that its offset, width and kind in the test's table call for.
// Every byte written is non-zero and the two bytes of a word differ, so a wrong offset,
// width or element type shows.
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

enum FieldKind
{
    fkI16,     // signed 16-bit
    fkU16,     // unsigned 16-bit
    fkU8,      // unsigned byte
    fkU32,     // unsigned 32-bit
    fk32,      // 32-bit, sign not used
    fkWchar,   // WCHAR[n]
    fkWords,   // u16[n]
    fkBytes,   // BYTE[n]
};

inline unsigned long long ProbeValue(size_t width)
{
    return width == 1 ? 0xA5ull : width == 2 ? 0xB7C6ull : width == 4 ? 0xF1E2D3C4ull : 0x8877665544332211ull;
}

inline unsigned ProbeElement(size_t width, size_t i)
{
    unsigned low = 0x80u | static_cast<unsigned>(i & 0x7F);
    return width == 1 ? low : 0xC300u | low;
}

template <class R>
struct FieldRow
{
    const char* name;
    size_t offset;
    size_t width;
    FieldKind kind;
    long long (*write)(R*);   // writes the probe through the member; a scalar reads back
};

// The writer of one row: generic so that only the branch for the member's type is built.
#define ZEP_FIELD_WRITER(field)                                                        \
    [](auto* p) -> long long {                                                         \
        using T = std::remove_cv_t<std::remove_reference_t<decltype(p->field)>>;       \
        if constexpr (std::is_array_v<T>) {                                            \
            using E = std::remove_extent_t<T>;                                         \
            for (size_t i = 0; i < std::extent_v<T>; ++i)                              \
                p->field[i] = static_cast<E>(ProbeElement(sizeof(E), i));              \
            return 0;                                                                  \
        } else {                                                                       \
            p->field = static_cast<T>(ProbeValue(sizeof(T)));                          \
            return static_cast<long long>(p->field);                                   \
        }                                                                              \
    }
#define ZEP_FIELD(field, offset, width, kind) { #field, offset, width, kind, ZEP_FIELD_WRITER(field) }

// The image that the table's row expects at its offset.
inline std::vector<BYTE> ExpectedImage(size_t width, FieldKind kind)
{
    std::vector<BYTE> image(width);
    if (kind == fkWchar || kind == fkWords || kind == fkBytes) {
        size_t elem = kind == fkBytes ? 1 : 2;
        for (size_t i = 0; i < width / elem; ++i) {
            unsigned v = ProbeElement(elem, i);
            for (size_t k = 0; k < elem; ++k)
                image[i * elem + k] = static_cast<BYTE>(v >> (8 * k));
        }
    } else {
        unsigned long long v = ProbeValue(width);
        for (size_t k = 0; k < width; ++k)
            image[k] = static_cast<BYTE>(v >> (8 * k));
    }
    return image;
}

// Writes the row's field into a record that starts base bytes into a zeroed buffer with
// room on both sides; an empty result means the field is where and what the row says.
template <class R>
std::string ProbeField(const FieldRow<R>& row, size_t base)
{
    const size_t margin = 8;
    std::vector<BYTE> buf(base + sizeof(R) + margin, 0);
    long long back = row.write(reinterpret_cast<R*>(buf.data() + base));

    std::vector<BYTE> want(buf.size(), 0);
    std::vector<BYTE> image = ExpectedImage(row.width, row.kind);
    for (size_t k = 0; k < image.size(); ++k)
        want[base + row.offset + k] = image[k];

    char line[160];
    for (size_t i = 0; i < buf.size(); ++i) {
        if (buf[i] != want[i]) {
            long rel = static_cast<long>(i) - static_cast<long>(base);
            std::snprintf(line, sizeof line, "%s: byte %ld of the record is 0x%02x, expected 0x%02x",
                          row.name, rel, buf[i], want[i]);
            return line;
        }
    }
    bool negative = back < 0;
    if ((row.kind == fkI16 && !negative) || ((row.kind == fkU16 || row.kind == fkU8 || row.kind == fkU32) && negative))
        return std::string(row.name) + ": wrong signedness";
    return std::string();
}
