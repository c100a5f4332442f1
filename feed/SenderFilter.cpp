/*
 * Turns a text list of IP addresses and networks into a filter and decides whether it takes a
 * given sender. Both families are reduced to 16 bytes, IPv4 in its mapped form, so one bitwise
 * prefix comparison serves for all. Parse splits the list and keeps the entries that ParseEntry
 * accepts; Takes then compares a sender with these until one matches. ParseSetting runs the same
 * parse but turns the refused entries into an Exception.
 */
#include "feed/SenderFilter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstring>
#include <utility>

#include "core/Errors.h"

namespace quorvel {

namespace {

constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

TIpAddress Mapped(const in_addr& address) {
    TIpAddress result;
    std::memcpy(result.Bytes.data(), kMappedPrefix.data(), kMappedPrefix.size());
    std::memcpy(result.Bytes.data() + 12, &address, 4);
    return result;
}

// Whether the first `bits` bits of the two addresses agree.
bool SamePrefix(const TIpAddress& a, const TIpAddress& b, int bits) {
    // At most 128 bits may be asked for, or the index leaves the array; 0 bits match everything.
    // For 108 bits, 13 bytes are compared whole and the next under the mask F0.
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        const auto mask = static_cast<std::uint8_t>(bits >= 8 ? 0xFF : 0xFF << (8 - bits));
        if (((a.Bytes[i] ^ b.Bytes[i]) & mask) != 0)
            return false;
    }
    return true;
}

bool IsSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t';
}

}  // namespace

bool TIpAddress::IsIpv4() const {
    return std::memcmp(Bytes.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0;
}

std::string TIpAddress::ToString() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (IsIpv4())
        inet_ntop(AF_INET, Bytes.data() + 12, text, sizeof text);
    else
        inet_ntop(AF_INET6, Bytes.data(), text, sizeof text);
    return text;
}

std::optional<TIpAddress> TIpAddress::Parse(std::string_view text) {
    // inet_pton needs a terminating NUL, which a slice of a longer list does not have.
    const std::string terminated(text);
    in_addr v4{};
    if (inet_pton(AF_INET, terminated.c_str(), &v4) == 1)
        return Mapped(v4);
    TIpAddress result;
    if (inet_pton(AF_INET6, terminated.c_str(), result.Bytes.data()) == 1)
        return result;
    return std::nullopt;
}

std::optional<TIpAddress> TIpAddress::FromSocketAddress(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return Mapped(reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    if (address->sa_family != AF_INET6)
        return std::nullopt;
    TIpAddress result;
    std::memcpy(result.Bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
    return result;
}

namespace {

// The address or network of one entry; nothing when it is neither.
std::optional<std::pair<TIpAddress, int>> ParseEntry(std::string_view entry) {
    const std::size_t slash = entry.find('/');
    const std::string_view text = entry.substr(0, slash);
    const std::optional<TIpAddress> address = TIpAddress::Parse(text);
    if (!address)
        return std::nullopt;
    // Without a slash the entry is one address, so all 128 bits must agree, in either family.
    if (slash == std::string_view::npos)
        return std::pair{*address, 128};
    // The prefix counts the bits of the address as written: an IPv4 one's are the last 32.
    const bool ipv4 = text.find(':') == std::string_view::npos;
    // Three digits at most keep the sum below 1000, so it cannot overflow before the range check.
    const std::string_view digits = entry.substr(slash + 1);
    if (digits.empty() || digits.size() > 3)
        return std::nullopt;
    int bits = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        bits = bits * 10 + (c - '0');
    }
    if (bits > (ipv4 ? 32 : 128))
        return std::nullopt;
    const int prefix = bits + (ipv4 ? 96 : 0);
    // Bits set after the prefix are a slip, for another network or for one address: not guessed at.
    for (int i = prefix; i < 128; ++i) {
        if (((address->Bytes[i / 8] >> (7 - i % 8)) & 1) != 0)
            return std::nullopt;
    }
    return std::pair{*address, prefix};
}

}  // namespace

TSenderFilter TSenderFilter::Parse(std::string_view list, std::vector<std::string>* malformed) {
    TSenderFilter filter;
    std::size_t at = 0;
    while (at < list.size()) {
        if (IsSeparator(list[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < list.size() && !IsSeparator(list[end]))
            ++end;
        const std::string_view entry = list.substr(at, end - at);
        at = end;
        // Any entry, well-formed or not, ends "everyone": a slip must narrow the list, never widen it.
        filter.FEveryone = false;
        if (const auto network = ParseEntry(entry))
            filter.FNetworks.push_back({network->first, network->second});
        else if (malformed != nullptr)
            malformed->emplace_back(entry);
    }
    return filter;
}

void TSenderFilter::ParseSetting(std::string_view list, const char* setting, const char* who, TSenderFilter& filter) {
    std::vector<std::string> malformed;
    // The filter is assigned before anything is thrown, so the caller holds a usable one even when
    // the Exception arrives.
    filter = Parse(list, &malformed);
    if (malformed.empty())
        return;
    std::string quoted;
    for (std::size_t i = 0; i < malformed.size(); ++i) {
        // Three entries read as 'a', 'b' and 'c'.
        if (i > 0)
            quoted += i + 1 == malformed.size() ? " and " : ", ";
        quoted += "'" + malformed[i] + "'";
    }
    const bool one = malformed.size() == 1;
    throw Exception(
        quoted + " in " + setting +
        (one ? " is not an IPv4 or IPv6 address or network" : " are not IPv4 or IPv6 addresses or networks") + "; " +
        who + (filter.FNetworks.empty() ? " no one" : " only the other entries"));
}

bool TSenderFilter::ListsIpv6() const {
    for (const TNetwork& network : FNetworks) {
        if (!network.Address.IsIpv4())
            return true;
    }
    return false;
}

bool TSenderFilter::Takes(const TIpAddress& sender) const {
    if (FEveryone)
        return true;
    for (const TNetwork& network : FNetworks) {
        if (SamePrefix(sender, network.Address, network.PrefixBits))
            return true;
    }
    return false;
}

}  // namespace quorvel
