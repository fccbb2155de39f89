#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

/** Strict readers for numbers written as text in files and states from outside.

    Both read the whole text and nothing else (no white space, no junk after the number, no hex or
    octal forms), and refuse rather than guess: a text they refuse is damaged, never 0. */
namespace NumberText
{
/** Digits an exponent may have at most ("1e308" has three); JUCE's number reader adds up longer
    exponents in an int, which overflows. */
inline constexpr int maxExponentDigits = 3;

/** Texts longer than this are no number the system writes. */
inline constexpr size_t maxNumberLength = 64;

/** An optional "+" or "-" and one or more decimal digits, the whole text, in the range of a
    32-bit signed int. */
bool readInt32 (std::string_view text, int& value) noexcept;
bool readInt32 (const juce::String& text, int& value);

/** A decimal number: an optional sign, digits with at most one decimal point (at least one digit
    in all), and an optional exponent ("e" or "E", an optional sign, 1 to maxExponentDigits
    digits); the whole text, at most maxNumberLength characters. The value may be infinite when
    the exponent is large ("1e999"); callers range-check it. */
bool readDouble (const juce::String& text, double& value);
} // namespace NumberText
