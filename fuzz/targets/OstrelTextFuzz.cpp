// Outside bytes into the core library's text entry points: UTF-8 decoding, validation and
// re-encoding, the byte-order-mark reader, the number readers (integers, doubles, trailing
// integers, hexadecimal, big integers in every base) and wildcard matching.
// Invariants: no read outside the buffers, cursors always move forward and stop at the
// terminator, 32-bit text round-trips exactly, big-integer text round-trips in its base.

#include <ostrel/BigInteger.h>
#include <ostrel/String.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace ostrel;

    // The raw bytes without a terminator (exactly size bytes), and a terminated copy.
    const std::unique_ptr<char[]> raw (new char[size == 0 ? 1 : size]);
    std::memcpy (raw.get(), data, size);
    const std::unique_ptr<char[]> text (new char[size + 1]);
    std::memcpy (text.get(), data, size);
    text[size] = 0;
    const size_t textBytes = std::strlen (text.get());

    (void) CharPointer_UTF8::isValidString (raw.get(), static_cast<int> (size));

    size_t characters = 0;
    for (CharPointer_UTF8 p (text.get()); ! p.isEmpty(); ++characters)
    {
        const char* before = p.getAddress();
        const wchar_t c = p.getAndAdvance();
        if (p.getAddress() <= before || p.getAddress() > text.get() + textBytes || c != *CharPointer_UTF8 (before))
            std::abort();
    }
    if (CharPointer_UTF8 (text.get()).length() > characters)
        std::abort();

    const String copied { CharPointer_UTF8 (text.get()) };
    const String decoded (CharPointer_UTF8 (text.get()), characters);
    if (copied.getByteOffsetOfEnd() != textBytes || String (copied.toUTF32()) != decoded)
        std::abort();
    (void) String (copied.toUTF16());
    (void) String::fromUTF8 (raw.get(), static_cast<int> (size));
    (void) String::createStringFromData (raw.get(), static_cast<int> (size));
    (void) copied.lastIndexOf ("a");
    (void) copied.trim();
    (void) copied.getLastCharacter();

    (void) copied.getIntValue();
    (void) copied.getLargeIntValue();
    (void) copied.getTrailingIntValue();
    (void) copied.getHexValue64();
    CharPointer_UTF8 position (text.get());
    (void) CharacterFunctions::parseDouble (position);
    if (position.getAddress() < text.get() || position.getAddress() > text.get() + textBytes)
        std::abort();

    for (int base : { 2, 8, 10, 16 })
    {
        BigInteger value;
        value.parseString (copied, base);
        BigInteger again;
        again.parseString (value.toString (base, 1), base);
        if (again != value)
            std::abort();
    }

    // The text before the first 0x01 byte against the rest as a pattern.
    const int split = copied.indexOfChar (1);
    if (split >= 0)
    {
        const String subject = copied.substring (0, split), pattern = copied.substring (split + 1);
        (void) subject.matchesWildcard (pattern, false);
        (void) subject.matchesWildcard (pattern, true);
    }
    return 0;
}
