#pragma once

#include <cstdint>
#include <initializer_list>

// Where a captured QR code answer points: a web address, an image path or a data URI.
enum TQrCodeRet { TQR_Http, TQR_Img, TQR_Data };

inline const char *QrCodeRetName(TQrCodeRet value)
{
    switch (value) {
    case TQR_Http:
        return "TQR_Http";
    case TQR_Img:
        return "TQR_Img";
    case TQR_Data:
        break;
    }
    return "TQR_Data";
}

// A set of TQrCodeRet kept as bits (bit 0 TQR_Http, bit 1 TQR_Img, bit 2 TQR_Data).
class TQrCodeRets
{
public:
    constexpr TQrCodeRets() = default;
    constexpr TQrCodeRets(std::initializer_list<TQrCodeRet> values)
    {
        for (TQrCodeRet value : values)
            insert(value);
    }

    constexpr void insert(TQrCodeRet value) { m_bits |= bit(value); }
    constexpr bool contains(TQrCodeRet value) const { return (m_bits & bit(value)) != 0; }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr int count() const
    {
        return ((m_bits >> 0) & 1) + ((m_bits >> 1) & 1) + ((m_bits >> 2) & 1);
    }
    constexpr std::uint8_t bits() const { return m_bits; }
    static constexpr TQrCodeRets fromBits(std::uint8_t bits)
    {
        TQrCodeRets set;
        set.m_bits = bits & 0x07;
        return set;
    }
    constexpr bool operator==(const TQrCodeRets &) const = default;

private:
    static constexpr std::uint8_t bit(TQrCodeRet value) { return std::uint8_t(1u << value); }
    std::uint8_t m_bits = 0;
};
