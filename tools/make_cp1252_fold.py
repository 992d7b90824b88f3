#!/usr/bin/env python3
"""Writes engine/cp1252_fold_table.h: for every Unicode character that Windows-1252 lacks but
can stand in for, the bytes it becomes; and the canonical composition (NFC) the decoder applies
first, so that "U" and U+0308, as macOS writes "Ü", become "Ü": the pairs of a character and a
combining mark that compose, the characters that are canonically another one (U+212B, the
Angstrom sign, is "Å"), and the ranges of combining marks, which the decoder drops where they
compose with nothing. A character becomes its compatibility decomposition
(NFKD) without its combining marks where all that is left is in Windows-1252 ("ő" is "o",
"ﬁ" is "fi"); failing that, a short fixed table applies (Ł is L). Every other character is
left out, and the decoder writes "?" for it. The table is data, made once here, so that every
platform and compiler decodes alike; run this again only to move to a newer Unicode.

Usage: tools/make_cp1252_fold.py > engine/cp1252_fold_table.h
"""
import unicodedata

FIXED = {'Ł': 'L', 'ł': 'l', 'Đ': 'D', 'đ': 'd', 'Ħ': 'H', 'ħ': 'h', 'ı': 'i', 'Ŧ': 'T',
         'ŧ': 't', 'ĸ': 'k'}

cp1252 = {}
for byte in range(256):
    try:
        cp1252[ord(bytes([byte]).decode('cp1252'))] = byte
    except UnicodeDecodeError:
        pass

rows = []
for code in range(0x110000):
    if code in cp1252 or 0xD800 <= code <= 0xDFFF:
        continue
    char = chr(code)
    folded = ''.join(c for c in unicodedata.normalize('NFKD', char) if not unicodedata.combining(c))
    if not (folded and folded != char and all(ord(c) in cp1252 for c in folded)):
        folded = FIXED.get(char)
    if folded:
        rows.append((code, bytes(cp1252[ord(c)] for c in folded)))

longest = max(len(b) for _, b in rows)
print('// Made by tools/make_cp1252_fold.py from Unicode %s; do not edit.' % unicodedata.unidata_version)
print('#pragma once')
print()
print('#include <cstdint>')
print()
print('namespace kalvora {')
print()
print('// A character Windows-1252 lacks and the bytes that stand in for it, sorted by character.')
print('struct Cp1252Fold {')
print('  char32_t character;')
print('  char bytes[%d];  // Windows-1252, ended by NUL' % (longest + 1))
print('};')
print()
print('inline constexpr Cp1252Fold kCp1252Folds[] = {')
for code, folded in rows:
    text = ''.join('\\x%02X' % b for b in folded)
    print('    {0x%04X, "%s"},' % (code, text))
print('};')
print()
print()
compositions = []
singletons = []
for code in range(0x110000):
    if 0xD800 <= code <= 0xDFFF:
        continue
    char = chr(code)
    nfc = unicodedata.normalize('NFC', char)
    if nfc != char and len(nfc) == 1:
        singletons.append((code, ord(nfc)))
    decomposition = unicodedata.decomposition(char)
    if not decomposition or decomposition.startswith('<'):
        continue
    parts = [int(p, 16) for p in decomposition.split()]
    if len(parts) == 2 and unicodedata.normalize('NFC', chr(parts[0]) + chr(parts[1])) == char:
        compositions.append(((parts[0] << 21) | parts[1], code))
compositions.sort()
marks = []
for code in range(0x110000):
    if unicodedata.combining(chr(code)):
        if marks and marks[-1][1] == code - 1:
            marks[-1][1] = code
        else:
            marks.append([code, code])
print('// A character and a combining mark after it that compose, as (character << 21 | mark),')
print('// and what they compose to; sorted.')
print('struct Cp1252Composition {')
print('  std::uint64_t pair;')
print('  char32_t composed;')
print('};')
print()
print('inline constexpr Cp1252Composition kCompositions[] = {')
for pair, composed in compositions:
    print('    {0x%X, 0x%04X},' % (pair, composed))
print('};')
print()
print('// The characters that are canonically another one, and that one; sorted.')
print('struct Cp1252Singleton {')
print('  char32_t character;')
print('  char32_t canonical;')
print('};')
print()
print('inline constexpr Cp1252Singleton kCanonicalSingletons[] = {')
for code, canonical in singletons:
    print('    {0x%04X, 0x%04X},' % (code, canonical))
print('};')
print()
print('// The ranges of combining marks (canonical combining class above 0), first and last; sorted.')
print('inline constexpr char32_t kCombiningMarks[][2] = {')
for first, last in marks:
    print('    {0x%04X, 0x%04X},' % (first, last))
print('};')
print()
print('}  // namespace kalvora')
